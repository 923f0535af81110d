/*
 * Turns the results of the probe, the split, the join and the CUE functions into texts for the
 * user. Each mapping is a switch without a default, so a compiler can warn about an enumerator
 * that has no case, and the return after it covers a value outside the enumeration. The last group
 * of functions wraps overloads of the same names that report a structured fault; they write
 * `error` only on failure and leave it alone on success.
 */
#include "gui/outcome_messages.h"

#include "base/message_format.h"
#include "gui/messages.h"
#include "platform/file.h"

// The result points to a constant array or a literal, so it stays valid and the caller frees
// nothing.
const char* ProbeMessage(ProbeStatus status) {
  switch (status) {
    case kProbeOk: return "";
    case kProbeVbr: return kMsgVbr;
    case kProbeNotLayer3: return kMsgNotLayer3;
    case kProbeFreeFormat: return kMsgFreeFormat;
    case kProbeInvalid: return kMsgInvalidFile;
  }
  return kMsgInvalidFile;
}

// False for kProbeInvalid as well as kProbeOk, so an unreadable file is reported with the
// information icon.
bool ProbeMessageIsWarning(ProbeStatus status) {
  return status == kProbeVbr || status == kProbeNotLayer3 ||
         status == kProbeFreeFormat;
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
    // A general text, because the outcome alone does not tell why the source was refused;
    // SplitResultMessage has the reason and does not get here for it.
    case SplitOutcome::kSourceRefused: return kMsgInvalidFile;
  }
  return kMsgSplitFileError;
}

const char* SplitResultMessage(const SplitResult& result) {
  // With refusal kProbeVbr this gives kMsgVbr, where the outcome alone would give kMsgInvalidFile.
  if (result.outcome == SplitOutcome::kSourceRefused)
    return ProbeMessage(result.refusal);
  return SplitOutcomeMessage(result.outcome);
}

std::string JoinOutcomeMessage(const JoinResult& result) {
  // Set only by the cases whose text needs just the path. Fixed texts and those with a reason
  // return from inside the switch, so null after it means that no case matched.
  const char* format = nullptr;
  switch (result.outcome) {
    case JoinOutcome::kCompleted: return kMsgJoinCompleted;
    case JoinOutcome::kCancelled: return "";
    case JoinOutcome::kAborted: return "";
    case JoinOutcome::kMissingInput: return kMsgJoinMissingInput;
    case JoinOutcome::kDestinationIsInput:
      format = kMsgJoinDestinationIsInput;
      break;
    case JoinOutcome::kNotMpegAudio: format = kMsgJoinNotMpegAudio; break;
    case JoinOutcome::kFreeFormat: format = kMsgJoinFreeFormat; break;
    case JoinOutcome::kFormatDiffers: format = kMsgJoinFormatDiffers; break;
    case JoinOutcome::kCreateError:
      return MessageWith(kMsgJoinCreateError, result.failed_path,
                         result.failed_reason);
    case JoinOutcome::kInputError:
      return MessageWith(kMsgJoinInputError, result.failed_path,
                         result.failed_reason);
    case JoinOutcome::kWriteError:
      return MessageWith(kMsgJoinWriteError, result.failed_path,
                         result.failed_reason);
  }
  if (format == nullptr) return "";
  return MessageWith(format, result.failed_path);
}

// Also true for kCancelled and kAborted, whose text is empty.
bool JoinOutcomeIsWarning(JoinOutcome outcome) {
  return outcome != JoinOutcome::kCompleted;
}

bool ParseCueSheet(const std::string& bytes, CueImport* out,
                   std::string* error) {
  CueRefusal refusal;
  // The type of the last argument picks the overload: a CueRefusal* reaches the parser, while
  // passing `error` would call this function again without end. Only bytes are known here, so the
  // refusal text gets an empty path.
  if (ParseCueSheet(bytes, out, &refusal)) return true;
  *error = CueRefusalMessage(refusal, "");
  return false;
}

// `path` appears only in the unreadable and too-large texts and in the fallback; the texts about a
// bad time use refusal.line instead.
std::string CueRefusalMessage(const CueRefusal& refusal,
                              const std::string& path) {
  switch (refusal.fault) {
    case CueFault::kUnreadable: return MessageWith(kMsgCueReadError, path);
    case CueFault::kTooLarge: return MessageWith(kMsgCueTooLarge, path);
    case CueFault::kBadIndex: return MessageWith(kMsgCueBadIndex, refusal.line);
    case CueFault::kSecondsAbove59:
      return MessageWith(kMsgCueSecondsAbove59, refusal.line);
    case CueFault::kFramesAbove74:
      return MessageWith(kMsgCueFramesAbove74, refusal.line);
    case CueFault::kTimeTooLarge:
      return MessageWith(kMsgCueTimeTooLarge, refusal.line);
    case CueFault::kNoTrackStart: return kMsgCueNoTrackStart;
    case CueFault::kNoTrackStartFirstFile: return kMsgCueNoTrackStartFirstFile;
  }
  return MessageWith(kMsgCueReadError, path);
}

std::string CueSeveralFilesMessage(const CueImport& sheet) {
  if (!sheet.several_files) return "";
  // The name is converted because the texts are shown through MessageBoxA, which takes the native
  // encoding and not UTF-8.
  return MessageWith(kMsgCueSeveralFiles, Utf8ToNative(sheet.file_name));
}

std::string CueWriteMessage(CueWriteFault fault, const std::string& path) {
  switch (fault) {
    case CueWriteFault::kNoTimes: return kMsgCueExportEmpty;
    case CueWriteFault::kIsSource:
      return MessageWith(kMsgCueReplacesSource, path);
    case CueWriteFault::kUnwritable:
      return MessageWith(kMsgCueWriteError, path);
  }
  return MessageWith(kMsgCueWriteError, path);
}

bool ReadCueFile(const std::string& path, CueImport* out, std::string* error) {
  CueRefusal refusal;
  if (ReadCueFile(path, out, &refusal)) return true;
  *error = CueRefusalMessage(refusal, path);
  return false;
}

bool WriteCueFile(const std::string& path, const std::string& source_path,
                  const std::vector<uint32_t>& times, std::string* error) {
  // Has no initial value, so the overload called next must set it whenever it returns false.
  CueWriteFault fault;
  if (WriteCueFile(path, source_path, times, &fault)) return true;
  *error = CueWriteMessage(fault, path);
  return false;
}
