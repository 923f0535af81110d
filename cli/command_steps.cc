/*
 * Turns command-line words, cue sheets and audio files into the sources, times and stream facts a
 * command works on, and reports what cannot be used. The functions share no state: results go out
 * through pointers and failure comes back as false or an exit status. Times from sheets and typed
 * words end up in vectors of hundredths, while SourcesAndTimes keeps its times as typed text.
 * AudioHundredths gives the length that WarnTimesPastTheEnd can measure a finished plan against.
 */
#include "cli/command_steps.h"

#include <utility>

#include "base/message_format.h"
#include "cli/cli_messages.h"
#include "cli/report.h"
#include "cli/time_argument.h"
#include "mp3/frame_header.h"
#include "platform/file.h"

namespace {

int SheetFailure(const std::string& path, const CueRefusal& refusal) {
  switch (refusal.fault) {
    case CueFault::kUnreadable:
      return Fail(path, kCliCannotRead, refusal.reason);
    case CueFault::kTooLarge: return Fail(path, kCliSheetTooLarge);
    case CueFault::kBadIndex:
      return Fail(path, MessageWith(kCliSheetBadIndex, refusal.line));
    case CueFault::kSecondsAbove59:
      return Fail(path, MessageWith(kCliSheetSeconds, refusal.line));
    case CueFault::kFramesAbove74:
      return Fail(path, MessageWith(kCliSheetFrames, refusal.line));
    case CueFault::kTimeTooLarge:
      return Fail(path, MessageWith(kCliSheetTimeTooLarge, refusal.line));
    case CueFault::kNoTrackStart: return Fail(path, kCliSheetNoTrackStart);
    case CueFault::kNoTrackStartFirstFile:
      return Fail(path, kCliSheetNoTrackStartFirstFile);
  }
  // Reached only by a value that no case names; the switch has no default.
  return Fail(path, kCliCannotRead);
}

}  // namespace

std::string NumberList(const std::vector<int>& numbers) {
  std::string list;
  for (int n : numbers) list += (list.empty() ? "" : ", ") + std::to_string(n);
  return list;
}

int ProbeFailure(const std::string& path, ProbeStatus status) {
  switch (status) {
    case kProbeNotLayer3: return Fail(path, kCliNotLayer3);
    case kProbeFreeFormat: return Fail(path, kCliFreeFormat);
    default: return Fail(path, kCliNoAudio);
  }
}

// True means only that the file opened: a stream the probe refused also gives true, so callers
// must look at `status`, which ProbeFailure can put into words. When opening fails, `status` stays
// unset.
bool OpenAndProbe(const std::string& path, StreamInfo* info,
                  ProbeStatus* status, File* kept) {
  File file;
  std::string reason;
  if (!file.OpenForRead(path, &reason)) {
    Fail(path, kCliCannotOpen, reason);
    return false;
  }
  *status = ProbeStream(file, info);
  // Moved only after the probe, which still reads through `file`.
  if (kept != nullptr) *kept = std::move(file);
  return true;
}

bool AddCueTimes(const std::string& path, std::vector<uint32_t>* times,
                 CueImport* sheet) {
  CueRefusal refusal;
  if (!ReadCueFile(path, sheet, &refusal)) {
    SheetFailure(path, refusal);
    return false;
  }
  if (sheet->several_files) {
    Say(path + ": warning: " +
        MessageWith(kCliSheetSeveralFiles, Utf8ToNative(sheet->file_name)));
  }
  // Appended unsorted, after whatever times the caller already holds; a refused sheet adds none.
  times->insert(times->end(), sheet->times.begin(), sheet->times.end());
  return true;
}

// Times read before a bad argument stay in `times`, and `status` is written only on failure.
bool TypedTimes(const std::vector<std::string>& positional,
                std::vector<uint32_t>* times, int* status) {
  for (size_t i = 0; i < positional.size(); ++i) {
    uint32_t value = 0;
    switch (ParseTimeArgument(positional[i], &value)) {
      case TimeArgument::kTime: times->push_back(value); break;
      case TimeArgument::kAmbiguous:
        *status = UsageError(MessageWith(kCliAmbiguousTime, positional[i]));
        return false;
      case TimeArgument::kRefused:
        *status = UsageError(MessageWith(kCliRefusedTime, positional[i]));
        return false;
    }
  }
  return true;
}

bool SourcesAndTimes(const std::vector<std::string>& positional,
                     std::vector<std::string>* sources,
                     std::vector<std::string>* times, int* status) {
  for (const std::string& arg : positional) {
    uint32_t value = 0;
    const TimeArgument read = ParseTimeArgument(arg, &value);
    FileIdentity file;
    // What is written like a time and names no file was meant for one.
    const bool time_like =
        !arg.empty() &&
        arg.find_first_not_of("0123456789:.") == std::string::npos;
    // A TIME wins over a file of the same name, since the path is looked up only for words that
    // are no TIME. `value` serves the test alone.
    if (read == TimeArgument::kTime) {
      times->push_back(arg);
    } else if (time_like && !PathIdentity(arg, &file)) {
      *status = UsageError(MessageWith(read == TimeArgument::kAmbiguous
                                           ? kCliAmbiguousTime
                                           : kCliRefusedTime,
                                       arg));
      return false;
    } else {
      // Existence is not checked here: "a.mp3" has letters, so it lands here even when no such
      // file exists.
      sources->push_back(arg);
    }
  }
  return true;
}

int64_t AudioHundredths(const StreamInfo& info) {
  int64_t hundredth = BytesPerHundredth(info.bit_rate_kbps);
  int64_t audio = info.frames_end - info.first_frame;
  // Rounds down: at 160 bytes a hundredth, 16100 bytes give 100. A rate of zero gives 0 instead of
  // a division by zero.
  return hundredth > 0 ? audio / hundredth : 0;
}
void WarnTimesPastTheEnd(const std::string& source, const TrackPlan& plan,
                         int64_t length) {
  const std::string shown = FormatTimeArgument(static_cast<uint64_t>(length));
  for (size_t k = 1; k < plan.tracks.size(); ++k) {
    const uint32_t t = plan.tracks[k].hundredths;
    // With a length of 6000, a track at 6000 is warned of and one at 5999 is not; the plan itself
    // stays unchanged.
    if (t >= length) {
      Say(source + ": " +
          MessageWith(kCliTimePastEnd, FormatTimeArgument(t), shown));
    }
  }
}
