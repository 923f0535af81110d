#include "split/split_engine.h"

#include "base/messages.h"
#include "split/byte_range_split.h"
#include "split/split_source.h"
#include "split/track_preparation.h"
#include "split/walk_split.h"

SplitResult RunSplit(const SplitJob& given, RunControl* control) {
  RunControl no_control;
  if (control == nullptr) control = &no_control;
  SplitResult result;
  std::string pattern;
  if (!CheckSplitJob(given, &pattern, &result.outcome)) return result;
  SplitJob job = given;
  SplitSource source;
  if (!OpenSplitSource(&job, &source, &result)) return result;
  if (source.walked) return RunWalkedSplit(job, source, pattern, *control);
  return RunByteRangeSplit(job, source, pattern, *control);
}

const char* SplitOutcomeMessage(SplitOutcome outcome) {
  switch (outcome) {
    case SplitOutcome::kCompleted: return kMsgSplitCompleted;
    case SplitOutcome::kCancelled: return kMsgSplitCancelled;
    case SplitOutcome::kAborted: return "";
    case SplitOutcome::kMissingInput: return kMsgSplitMissingInput;
    case SplitOutcome::kInvalidName: return kMsgInvalidName;
    case SplitOutcome::kNameTooLong: return kMsgNameTooLong;
    case SplitOutcome::kNameOfDots: return kMsgNameOfDots;
    case SplitOutcome::kSameNames: return kMsgSameTrackNames;
    case SplitOutcome::kExists: return kMsgSplitFileError;
    case SplitOutcome::kFileError: return kMsgSplitFileError;
    case SplitOutcome::kSourceRefused: return kMsgInvalidFile;
  }
  return kMsgSplitFileError;
}

const char* SplitResultMessage(const SplitResult& result) {
  if (result.outcome == SplitOutcome::kSourceRefused) return ProbeMessage(result.refusal);
  return SplitOutcomeMessage(result.outcome);
}

RunEnd SplitRunEnd(SplitOutcome outcome) {
  switch (outcome) {
    case SplitOutcome::kCompleted: return RunEnd::kCompleted;
    case SplitOutcome::kCancelled: return RunEnd::kCancelled;
    case SplitOutcome::kAborted: return RunEnd::kAborted;
    default: return RunEnd::kFailed;
  }
}
