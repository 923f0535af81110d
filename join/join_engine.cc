#include "join/join_engine.h"

#include <algorithm>
#include <cstring>

#include "app/messages.h"
#include "platform/file.h"
#include "split/frame_header.h"
#include "split/stream_probe.h"

namespace {

constexpr int64_t kCopyBlock = 8 << 20;
constexpr int64_t kTagSize = 128;
// How far past its ID3v2 blocks an input's first frame is looked for, and
// the extra room that lets a header near that limit be confirmed by the
// header that follows it (longer than any frame).
constexpr int64_t kFirstFrameReach = 64 << 10;
constexpr int64_t kConfirmRoom = 8 << 10;

JoinResult Ended(JoinOutcome outcome, int inputs,
                 const std::string& path = std::string()) {
  JoinResult r;
  r.outcome = outcome;
  r.inputs_done = inputs;
  r.failed_path = path;
  return r;
}

enum CopyStatus { kCopied, kReadFailed, kWriteFailed, kAbortedCopy };

// Each input takes an equal share of the progress bar: the sizes of the
// inputs still to come are not known without opening them all first.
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

}  // namespace

bool PlanJoinInput(ByteSource& src, JoinSegments* segments) {
  const int64_t size = src.Size();
  if (size < 0) return false;
  // A file of exactly 128 bytes is no tag with nothing before it: it is
  // copied whole, like anything shorter.
  int64_t tag_offset = size;
  if (size > kTagSize) {
    char letters[3];
    if (src.ReadAt(size - kTagSize, letters, 3) != 3) return false;
    if (memcmp(letters, "TAG", 3) == 0) tag_offset = size - kTagSize;
  }
  segments->head_end = tag_offset;
  segments->tail_begin = tag_offset;
  segments->tail_end = tag_offset;

  int64_t audio = 0;
  while (audio < tag_offset) {
    int64_t block = Id3v2BlockSize(src, audio);
    if (block <= 0) break;
    audio += block;
  }
  if (audio >= tag_offset) return true;
  const int64_t reach = std::min(tag_offset, audio + kFirstFrameReach);
  const int64_t end = std::min(tag_offset, reach + kConfirmRoom);
  FrameHeader h;
  const int64_t frame = FindConfirmedHeader(src, audio, end, -1, &h);
  if (frame < 0 || frame >= reach) return true;
  const int64_t length = FrameLength(h);
  if (length <= 0 || !HasXingFrame(src, frame, h)) return true;
  segments->head_end = frame;
  segments->tail_begin = std::min(frame + length, tag_offset);
  return true;
}

JoinResult RunJoin(const JoinJob& job, RunControl* control) {
  RunControl no_control;
  if (control == nullptr) control = &no_control;
  if (job.destination.empty() || job.inputs.size() < 2) {
    return Ended(JoinOutcome::kMissingInput, 0);
  }
  // Creating the destination would empty that input before it is read.
  FileIdentity dest_id;
  if (PathIdentity(job.destination, &dest_id)) {
    for (const std::string& input : job.inputs) {
      FileIdentity id;
      if (PathIdentity(input, &id) && id == dest_id) {
        return Ended(JoinOutcome::kDestinationIsInput, 0, input);
      }
    }
  }
  File dest;
  if (!dest.CreateOrReplace(job.destination)) {
    return Ended(JoinOutcome::kCreateError, 0, job.destination);
  }
  control->Started();

  const int count = static_cast<int>(job.inputs.size());
  for (int i = 0; i < count; ++i) {
    if (!control->ShouldContinue()) {
      if (!dest.Close()) {
        return Ended(JoinOutcome::kWriteError, i, job.destination);
      }
      return Ended(JoinOutcome::kCancelled, i);
    }
    const std::string& path = job.inputs[i];
    File input;
    if (!input.OpenForRead(path)) return Ended(JoinOutcome::kInputError, i, path);
    control->UnitStarted(i, path);
    JoinSegments seg;
    if (!PlanJoinInput(input, &seg)) return Ended(JoinOutcome::kInputError, i, path);
    InputProgress progress{control, i * kInputShare, count * kInputShare,
                           seg.head_end + (seg.tail_end - seg.tail_begin)};
    CopyStatus status = CopyRange(input, 0, seg.head_end, dest, &progress);
    if (status == kCopied) {
      status = CopyRange(input, seg.tail_begin, seg.tail_end, dest, &progress);
    }
    switch (status) {
      case kCopied: break;
      case kAbortedCopy: return Ended(JoinOutcome::kAborted, i, path);
      case kReadFailed: return Ended(JoinOutcome::kInputError, i, path);
      case kWriteFailed:
        return Ended(JoinOutcome::kWriteError, i, job.destination);
    }
    control->UnitDone(i, path);
  }
  if (!dest.Close()) {
    return Ended(JoinOutcome::kWriteError, count, job.destination);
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
    case JoinOutcome::kCreateError: format = kMsgJoinCreateError; break;
    case JoinOutcome::kInputError: format = kMsgJoinInputError; break;
    case JoinOutcome::kWriteError: format = kMsgJoinWriteError; break;
  }
  if (format == nullptr) return "";
  std::string text = format;
  size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, result.failed_path);
  return text;
}

bool JoinOutcomeIsWarning(JoinOutcome outcome) {
  return outcome != JoinOutcome::kCompleted;
}
