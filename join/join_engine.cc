#include "join/join_engine.h"

#include <algorithm>

#include "app/message_format.h"
#include "app/messages.h"
#include "mp3/stream_map.h"
#include "platform/file.h"
#include "platform/output_file.h"
#include "platform/paths.h"

namespace {

JoinResult Ended(JoinOutcome outcome, int inputs,
                 const std::string& path = std::string(),
                 const std::string& reason = std::string()) {
  JoinResult r;
  r.outcome = outcome;
  r.inputs_done = inputs;
  r.failed_path = path;
  r.failed_reason = reason;
  return r;
}

enum CopyStatus { kCopied, kReadFailed, kWriteFailed, kAbortedCopy };

// Each input takes an equal share of the progress bar, as if the sizes of
// the inputs were unknown: the bar moves alike on every kind of list.
constexpr int64_t kInputShare = 1 << 20;

struct InputProgress {
  RunControl* control;
  int64_t first;     // where this input's share begins
  int64_t total;     // the whole run
  int64_t length;    // bytes this input gives
  int64_t done = 0;  // of those, copied so far

  void Add(int64_t bytes) {
    done += bytes;
    control->Progress(first + (length > 0 ? kInputShare * done / length : 0),
                      total);
  }
};

CopyStatus CopyRange(File& src, int64_t begin, int64_t end, File& dst,
                     InputProgress* progress) {
  for (int64_t at = begin; at < end;) {
    if (progress->control->ShouldAbort()) return kAbortedCopy;
    int64_t length = std::min(kCopyBlock, end - at);
    File::CopyResult copy = dst.AppendFrom(src, at, length);
    if (copy == File::kWriteError) return kWriteFailed;
    if (copy != File::kCopied) return kReadFailed;
    at += length;
    progress->Add(length);
  }
  return kCopied;
}

// A run that stops at a failure: an old destination stays as it was, a new
// one keeps the inputs copied so far.
JoinResult Failed(OutputFile* out, JoinOutcome outcome, int inputs,
                  const std::string& path, const std::string& reason) {
  JoinResult r = Ended(outcome, inputs, path, reason);
  r.destination_kept = out->replacing();
  r.destination_written = !out->replacing();
  if (out->replacing()) {
    out->Discard();
  } else {
    out->Leave();
  }
  return r;
}

}  // namespace

JoinInputStatus PlanJoinInput(ByteSource& src, bool first,
                              JoinSegments* segments) {
  *segments = JoinSegments();
  StreamMap map;
  switch (MapStream(src, &map, BitRateSampling::kSkip)) {
    case MapStatus::kOk: break;
    case MapStatus::kNoStream: return JoinInputStatus::kNoStream;
    case MapStatus::kReadError: return JoinInputStatus::kReadError;
  }
  segments->tags_end = first ? map.leading_end : 0;
  segments->audio_begin = map.audio_begin;
  segments->audio_end = map.audio_end;
  segments->header = map.audio_header;
  return JoinInputStatus::kOk;
}

JoinResult RunJoin(const JoinJob& job, RunControl* control) {
  RunControl no_control;
  if (control == nullptr) control = &no_control;
  if (job.destination.empty() || job.inputs.size() < 2) {
    return Ended(JoinOutcome::kMissingInput, 0);
  }
  // Creating the destination would empty that input before it is read.
  FileIdentity dest_id;
  const bool dest_exists = PathIdentity(job.destination, &dest_id);
  if (dest_exists) {
    for (const std::string& input : job.inputs) {
      FileIdentity id;
      if (PathIdentity(input, &id) && id == dest_id) {
        return Ended(JoinOutcome::kDestinationIsInput, 0, input);
      }
    }
  }

  // Every input is judged before anything is written.
  const int count = static_cast<int>(job.inputs.size());
  std::vector<JoinSegments> plans(count);
  for (int i = 0; i < count; ++i) {
    const std::string& path = job.inputs[i];
    File input;
    std::string reason;
    if (!input.OpenForRead(path, &reason)) {
      return Ended(JoinOutcome::kInputError, 0, path, reason);
    }
    switch (PlanJoinInput(input, i == 0, &plans[i])) {
      case JoinInputStatus::kOk: break;
      case JoinInputStatus::kNoStream:
        return Ended(JoinOutcome::kNotMpegAudio, 0, path);
      case JoinInputStatus::kReadError:
        return Ended(JoinOutcome::kInputError, 0, path, LastFileError());
    }
    if (!SameStream(plans[i].header, plans[0].header)) {
      return Ended(JoinOutcome::kFormatDiffers, 0, path);
    }
  }

  OutputFile out;
  std::string reason;
  if (job.make_folder && !CreateFolders(ParentFolder(job.destination), &reason)) {
    return Ended(JoinOutcome::kCreateError, 0, job.destination, reason);
  }
  if (!out.Open(job.destination, dest_exists, &reason)) {
    return Ended(JoinOutcome::kCreateError, 0, job.destination, reason);
  }
  File& dest = out.file();
  control->Started();

  for (int i = 0; i < count; ++i) {
    if (!control->ShouldContinue()) {
      if (!out.Commit(&reason)) {
        JoinResult r =
            Ended(JoinOutcome::kWriteError, i, job.destination, reason);
        r.destination_kept = dest_exists;
        return r;
      }
      return Ended(JoinOutcome::kCancelled, i);
    }
    const std::string& path = job.inputs[i];
    File input;
    if (!input.OpenForRead(path, &reason)) {
      return Failed(&out, JoinOutcome::kInputError, i, path, reason);
    }
    control->UnitStarted(i, path);
    const JoinSegments& seg = plans[i];
    InputProgress progress{control, i * kInputShare, count * kInputShare,
                           seg.tags_end + (seg.audio_end - seg.audio_begin)};
    CopyStatus status = CopyRange(input, 0, seg.tags_end, dest, &progress);
    if (status == kCopied) {
      status = CopyRange(input, seg.audio_begin, seg.audio_end, dest, &progress);
    }
    switch (status) {
      case kCopied: break;
      case kAbortedCopy: return Ended(JoinOutcome::kAborted, i, path);
      case kReadFailed:
        return Failed(&out, JoinOutcome::kInputError, i, path, LastFileError());
      case kWriteFailed:
        return Failed(&out, JoinOutcome::kWriteError, i, job.destination,
                      LastFileError());
    }
    control->UnitDone(i, path);
  }
  if (!out.Commit(&reason)) {
    JoinResult r =
        Ended(JoinOutcome::kWriteError, count, job.destination, reason);
    r.destination_kept = dest_exists;
    return r;
  }
  return Ended(JoinOutcome::kCompleted, count);
}

std::string JoinOutcomeMessage(const JoinResult& result) {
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
    case JoinOutcome::kFormatDiffers: format = kMsgJoinFormatDiffers; break;
    case JoinOutcome::kCreateError: format = kMsgJoinCreateError; break;
    case JoinOutcome::kInputError:
      format = result.destination_kept ? kMsgJoinInputErrorKept
               : result.destination_written ? kMsgJoinInputError
                                        : kMsgJoinInputUnreadable;
      break;
    case JoinOutcome::kWriteError:
      format = result.destination_kept ? kMsgJoinWriteErrorKept
                                       : kMsgJoinWriteError;
      break;
  }
  if (format == nullptr) return "";
  return MessageWith(format, result.failed_path);
}

bool JoinOutcomeIsWarning(JoinOutcome outcome) {
  return outcome != JoinOutcome::kCompleted;
}
