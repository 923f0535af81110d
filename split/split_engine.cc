/*
 * Checks a job, opens its source and hands both to the walked or the byte-range split, as the
 * opening decided; a failed check or open returns before either begins.
 */
#include "split/split_engine.h"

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
  // A copy, because opening the source may write the probe's bit rate fields into it.
  SplitJob job = given;
  SplitSource source;
  if (!OpenSplitSource(&job, &source, &result)) return result;
  if (source.walked) return RunWalkedSplit(job, source, pattern, *control);
  return RunByteRangeSplit(job, source, pattern, *control);
}

RunEnd SplitRunEnd(SplitOutcome outcome) {
  switch (outcome) {
    case SplitOutcome::kCompleted: return RunEnd::kCompleted;
    case SplitOutcome::kCancelled: return RunEnd::kCancelled;
    case SplitOutcome::kAborted: return RunEnd::kAborted;
    default: return RunEnd::kFailed;
  }
}
