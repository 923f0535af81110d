#include "join/join_engine.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/reasons.h"
#include "mp3/crc16.h"
#include "mp3/frame_rebuild.h"
#include "mp3/frame_walk.h"
#include "mp3/gapless_timeline.h"
#include "mp3/header_frame_writer.h"
#include "mp3/id3v2.h"
#include "mp3/reservoir.h"
#include "mp3/stream_map.h"
#include "mp3/tags.h"
#include "mp3/whole_file_frames.h"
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

enum CopyStatus {
  kCopied,
  kReadFailed,
  kSourceShrank,
  kWriteFailed,
  kAbortedCopy
};

// Each input takes an equal share of the progress bar, as if the sizes of
// the inputs were unknown: the bar moves alike on every kind of list.
constexpr int64_t kInputShare = 1 << 20;

struct InputProgress {
  RunControl* control;
  int64_t first;         // where this input's share begins
  int64_t total;         // the whole run
  int64_t length;        // bytes this input gives
  int64_t bytes_before;  // that the inputs before it give
  int64_t bytes_total;   // that all the inputs give
  int64_t done = 0;      // of those, copied so far

  void Add(int64_t bytes) {
    done += bytes;
    control->BytesDone(bytes_before + done, bytes_total);
    control->Progress(first + (length > 0 ? kInputShare * done / length : 0),
                      total);
  }
};

int64_t InputBytes(const JoinSegments& seg) {
  return seg.tags_end + (seg.audio_end - seg.audio_begin);
}

CopyStatus CopyRange(File& src, int64_t begin, int64_t end, File& dst,
                     InputProgress* progress) {
  for (int64_t at = begin; at < end;) {
    if (progress->control->ShouldAbort()) return kAbortedCopy;
    int64_t length = std::min(kCopyBlock, end - at);
    File::CopyResult copy = dst.AppendFrom(src, at, length);
    if (copy == File::kWriteError) return kWriteFailed;
    if (copy == File::kShortSource) return kSourceShrank;
    if (copy != File::kCopied) return kReadFailed;
    at += length;
    progress->Add(length);
  }
  return kCopied;
}

// Writes the leading tags [0, end) of `src` without the frames that
// describe it alone: as one ID3v2.4 tag when they are one tag that
// ParseId3v2 reads and it has such frames, else as they are. `written`
// tells how many bytes.
CopyStatus CopyTagForJoin(File& src, int64_t end, File& dst,
                          InputProgress* progress, int64_t* written) {
  *written = end;
  // Read frame by frame and written with its frames borrowed: a large tag
  // is held once.
  Id3v2Tag tag;
  if (end == 0 || Id3v2BlockSize(src, 0) != end ||
      ReadId3v2(src, 0, end, &tag) != Id3v2Read::kRead) {
    return CopyRange(src, 0, end, dst, progress);
  }
  const size_t frames = tag.frames.size();
  KeepFramesForJoin(&tag);
  // A tag that loses nothing stays byte for byte.
  if (tag.frames.size() == frames) return CopyRange(src, 0, end, dst, progress);
  Id3v2Bytes kept;
  for (const Id3v2Frame& frame : tag.frames) kept.Add(frame, true);
  if (!kept.WriteTo(
          [&dst](const char* b, size_t n) { return dst.Write(b, n); })) {
    return kWriteFailed;
  }
  progress->Add(end);
  *written = static_cast<int64_t>(kept.size());
  return kCopied;
}

// The last frames of the joined stream so far, each one's bytes; a short
// track's successor may repeat frames of the tracks before it too. As many
// are kept as a gapless start can repeat, its first frame's reservoir
// included (FramesBehind).
struct Tail {
  size_t most = 0;
  std::deque<std::pair<int64_t, int>> copied;  // this input's: offset, length
  std::deque<std::string> frames;

  // Takes the frames that `input` gave into `frames`: the bytes it holds
  // before `end`, where a last frame that was cut short ends.
  bool Keep(File& input, int64_t end) {
    for (const auto& f : copied) {
      const int64_t length = std::min<int64_t>(f.second, end - f.first);
      std::string bytes(static_cast<size_t>(std::max<int64_t>(length, 0)),
                        '\0');
      if (input.ReadAt(f.first, &bytes[0], bytes.size()) !=
          static_cast<int64_t>(bytes.size())) {
        return false;
      }
      frames.push_back(std::move(bytes));
      if (frames.size() > most) frames.pop_front();
    }
    copied.clear();
    return true;
  }
};

// The walked copy of a join: every frame's place goes into the seek table
// and its bytes into the music CRC of the header frame written first.
class WalkedJoin {
 public:
  WalkedJoin(File& dest, int64_t header_at, std::vector<uint8_t> header)
      : dest_(dest), header_at_(header_at), header_(std::move(header)) {}

  bool WritePlaceholder() {
    return dest_.Write(header_.data(), header_.size());
  }

  // Copies the frames of [seg.audio_begin, seg.audio_end) but the first
  // `skip` ones, keeping the last frames in `tail`.
  CopyStatus Copy(File& input, const JoinSegments& seg, int skip, Tail* tail,
                  InputProgress* progress) {
    FrameWalk walk(input, seg.audio_begin, seg.audio_end, seg.header);
    int64_t from = seg.audio_begin;  // the first byte that is copied
    int skipped = 0;
    tail->copied.clear();
    while (walk.Read()) {
      if (progress->control->ShouldAbort()) return kAbortedCopy;
      WalkFrame f;
      while (walk.Next(&f)) {
        if (skipped < skip) {
          ++skipped;
          from = f.offset + f.length;
          continue;
        }
        table_.Add(written_ + static_cast<uint64_t>(f.offset - from) +
                   header_.size());
        tail->copied.emplace_back(f.offset, f.length);
        if (tail->copied.size() > tail->most) tail->copied.pop_front();
      }
      const int64_t begin = std::max(walk.base(), from);
      const int64_t end = walk.walked_end();
      if (end > begin) {
        const uint8_t* p = walk.data() + (begin - walk.base());
        const size_t n = static_cast<size_t>(end - begin);
        if (!dest_.Write(p, n)) return kWriteFailed;
        crc_ = Crc16(crc_, p, n);
        progress->Add(static_cast<int64_t>(n));
      }
    }
    // A read that delivers nothing is one past the input's new end.
    if (walk.failed())
      return input.Size() < seg.audio_end ? kSourceShrank : kReadFailed;
    if (walk.end() < seg.audio_end) return kSourceShrank;
    written_ += static_cast<uint64_t>(std::max<int64_t>(walk.end() - from, 0));
    return kCopied;
  }

  // Fills the header frame in.
  bool Finish(HeaderFrameFields fields) {
    fields.frames = static_cast<uint32_t>(table_.frames());
    fields.bytes = header_.size() + written_;
    table_.Write(fields.bytes, fields.toc);
    fields.music_crc = crc_;
    return FillHeaderFrame(fields, &header_) &&
           dest_.WriteAt(header_at_, header_.data(), header_.size());
  }

 private:
  File& dest_;
  int64_t header_at_;
  std::vector<uint8_t> header_;
  SeekTable table_;
  uint64_t written_ = 0;  // audio bytes after the header frame
  uint16_t crc_ = 0;
};

// Whether input `next`, from `at` on, holds tail frame `first` rebuilt to
// hold its own main data (mp3/frame_rebuild.h), as a gapless split opens a
// track, and then the tail's frames after it, byte for byte.
bool RepeatsRebuilt(const Tail& tail, size_t first, int64_t at, File& input) {
  uint8_t head[kFrameHeaderSize];
  FrameHeader h;
  if (input.ReadAt(at, head, sizeof head) !=
          static_cast<int64_t>(sizeof head) ||
      !ParseFrameHeader(head, &h) || FrameLength(h) == 0) {
    return false;
  }
  std::string after;
  for (size_t k = first + 1; k < tail.frames.size(); ++k)
    after += tail.frames[k];
  // The rebuilt frame and the frames after it.
  const size_t rebuilt = static_cast<size_t>(FrameLength(h));
  std::string bytes(
      rebuilt + after.size() + kFrameHeaderSize + kFrameCrcSize + 2, '\0');
  const int64_t got = input.ReadAt(at, &bytes[0], bytes.size());
  if (got < static_cast<int64_t>(rebuilt + after.size()) ||
      bytes.compare(rebuilt, after.size(), after) != 0) {
    return false;
  }
  const auto* u = reinterpret_cast<const uint8_t*>(bytes.data());
  // The frame after the rebuilt one, the tail's or the input's own.
  int next_begin = -1;
  FrameHeader n;
  if (got >= static_cast<int64_t>(rebuilt + kFrameHeaderSize + kFrameCrcSize +
                                  2) &&
      ParseFrameHeader(u + rebuilt, &n) && SameStream(n, h)) {
    next_begin =
        ReadMainDataBegin(u + rebuilt, static_cast<size_t>(got) - rebuilt, n);
  }
  std::vector<FrameBytes> frames;
  for (size_t k = 0; k <= first; ++k) {
    frames.push_back({reinterpret_cast<const uint8_t*>(tail.frames[k].data()),
                      static_cast<int>(tail.frames[k].size())});
  }
  const std::vector<uint8_t> made = RebuildWithOwnMainData(
      frames.data(), static_cast<int>(frames.size()), next_begin);
  return made.size() == rebuilt && memcmp(made.data(), u, rebuilt) == 0;
}

// Whether input `next`, from `at` on, holds the last `count` frames of the
// tail: whole, or the first of them rebuilt.
bool RepeatsTail(const Tail& tail, size_t count, int64_t at, File& input) {
  if (count == 0) return true;
  if (count > tail.frames.size()) return false;
  const size_t first = tail.frames.size() - count;
  std::string last;
  for (size_t k = first; k < tail.frames.size(); ++k) last += tail.frames[k];
  std::string repeated(last.size(), '\0');
  const int64_t got = input.ReadAt(at, &repeated[0], repeated.size());
  // The bytes are the tail's whole frames, so they are those frames.
  if (got == static_cast<int64_t>(repeated.size()) && repeated == last)
    return true;
  return RepeatsRebuilt(tail, first, at, input);
}

// How many frames input `next` repeats of the end of `previous` (a gapless
// split's tracks: the previous one's padding and this one's delay add up
// to whole frames that both hold), or -1 when it does not. A track too
// short for players to take it for MP3 opens with silent frames before
// those it repeats; they are left out with them.
int RepeatedFrames(const JoinSegments& previous, const Tail& tail,
                   const JoinSegments& next, File& input) {
  const HeaderFrame& a = previous.header_frame;
  const HeaderFrame& b = next.header_frame;
  if (!a.lame || !b.lame) return -1;
  const int spf = SamplesPerFrame(next.header);
  const int overlap = a.encoder_padding + b.encoder_delay;
  if (overlap % spf != 0) return -1;
  const int count = overlap / spf;
  int64_t at = next.audio_begin;
  for (int silent = 0; silent <= count; ++silent) {
    if (RepeatsTail(tail, static_cast<size_t>(count - silent), at, input))
      return count;
    uint8_t head[kFrameHeaderSize];
    FrameHeader h;
    if (silent == count || at + kFrameHeaderSize > next.audio_end ||
        input.ReadAt(at, head, sizeof head) !=
            static_cast<int64_t>(sizeof head) ||
        !ParseFrameHeader(head, &h)) {
      break;
    }
    std::vector<uint8_t> frame(static_cast<size_t>(FrameLength(h)));
    if (input.ReadAt(at, frame.data(), frame.size()) !=
            static_cast<int64_t>(frame.size()) ||
        !IsSilentFrame(frame.data(), frame.size())) {
      break;
    }
    at += static_cast<int64_t>(frame.size());
  }
  return -1;
}

}  // namespace

void KeepFramesForJoin(Id3v2Tag* first) {
  const bool track = FindFrame(*first, "TRCK") != nullptr;
  // In place: a copy would cost the tag's size again.
  auto& frames = first->frames;
  frames.erase(std::remove_if(frames.begin(), frames.end(),
                              [track](const Id3v2Frame& frame) {
                                return DescribesWholeFile(frame) ||
                                       frame.id == "TRCK" ||
                                       (track && frame.id == "TIT2");
                              }),
               frames.end());
}

JoinInputStatus PlanJoinInput(ByteSource& src, bool first,
                              JoinSegments* segments) {
  *segments = JoinSegments();
  StreamMap map;
  switch (MapStream(src, &map)) {
    case MapStatus::kOk: break;
    case MapStatus::kNoStream: return JoinInputStatus::kNoStream;
    case MapStatus::kReadError: return JoinInputStatus::kReadError;
  }
  // A header frame with no audio frame after it holds no audio to join.
  if (map.audio_begin >= map.audio_end) return JoinInputStatus::kNoStream;
  if (FreeFormatStream(map)) return JoinInputStatus::kFreeFormat;
  segments->tags_end = first ? map.leading_end : 0;
  segments->audio_begin = map.audio_begin;
  segments->audio_end = map.audio_end;
  segments->header = map.audio_header;
  segments->stream_begin = map.stream_begin;
  segments->header_frame = map.header_frame;
  segments->bit_rates_vary = map.bit_rates_vary;
  return JoinInputStatus::kOk;
}

namespace {

// Checks of the job itself, before any input is opened: a job that lacks
// inputs, or whose destination is one of them (creating it would empty
// that input before it is read). kCompleted when it may run.
JoinResult CheckJob(const JoinJob& job, bool dest_exists) {
  if (job.destination.empty() || job.inputs.size() < 2) {
    return Ended(JoinOutcome::kMissingInput, 0);
  }
  FileIdentity dest_id;
  if (dest_exists && PathIdentity(job.destination, &dest_id)) {
    for (const std::string& input : job.inputs) {
      FileIdentity id;
      if (PathIdentity(input, &id) && id == dest_id) {
        return Ended(JoinOutcome::kDestinationIsInput, 0, input);
      }
    }
  }
  return Ended(JoinOutcome::kCompleted, 0);
}

// Maps every input, so that each is judged before anything is written.
JoinResult PlanInputs(const JoinJob& job, std::vector<JoinSegments>* plans) {
  plans->assign(job.inputs.size(), JoinSegments());
  for (size_t i = 0; i < job.inputs.size(); ++i) {
    const std::string& path = job.inputs[i];
    File input;
    std::string reason;
    if (!input.OpenForRead(path, &reason)) {
      return Ended(JoinOutcome::kInputError, 0, path, reason);
    }
    switch (PlanJoinInput(input, i == 0, &(*plans)[i])) {
      case JoinInputStatus::kOk: break;
      case JoinInputStatus::kNoStream:
        return Ended(JoinOutcome::kNotMpegAudio, 0, path);
      case JoinInputStatus::kFreeFormat:
        return Ended(JoinOutcome::kFreeFormat, 0, path);
      case JoinInputStatus::kReadError:
        return Ended(JoinOutcome::kInputError, 0, path, LastFileError());
    }
    if (!SameStream((*plans)[i].header, (*plans)[0].header)) {
      JoinResult differs = Ended(JoinOutcome::kFormatDiffers, 0, path);
      differs.first_header = (*plans)[0].header;
      differs.differing_header = (*plans)[i].header;
      return differs;
    }
  }
  return Ended(JoinOutcome::kCompleted, 0);
}

// One run over planned inputs, from the open destination to its end. A
// failure, an abort or a cancellation removes what was written, so that no
// new destination is left and an old one stays as it was; only a
// cancellation of a job that keeps what it joined, making a new
// destination, puts the inputs joined so far in place, whole.
class JoinRun {
 public:
  JoinRun(const JoinJob& job, const std::vector<JoinSegments>& plans,
          RunControl* control, OutputFile* out)
      : job_(job),
        plans_(plans),
        control_(control),
        out_(out),
        vbr_(VariableBitRate(plans)) {}

  JoinResult Run() {
    const int count = static_cast<int>(job_.inputs.size());
    for (int i = 0; i < count; ++i) {
      if (!control_->ShouldContinue()) {
        if (job_.keep_joined_when_cancelled && !out_->replacing()) {
          return Commit(JoinOutcome::kCancelled, i);
        }
        return Failed(JoinOutcome::kCancelled, i, "", "");
      }
      JoinResult failed = CopyInput(i);
      if (failed.outcome != JoinOutcome::kCompleted) return failed;
      control_->UnitDone(i, job_.inputs[i]);
    }
    JoinResult done = Commit(JoinOutcome::kCompleted, count);
    done.header_frame = walked_ != nullptr;
    if (done.outcome == JoinOutcome::kCompleted)
      done.not_gapless = not_gapless_;
    return done;
  }

 private:
  // Copies input `i`; kCompleted when it went into the destination whole.
  JoinResult CopyInput(int i) {
    const std::string& path = job_.inputs[i];
    File input;
    std::string reason;
    if (!input.OpenForRead(path, &reason)) {
      return Failed(JoinOutcome::kInputError, i, path, reason);
    }
    control_->UnitStarted(i, path);
    const JoinSegments& seg = plans_[i];
    const int count = static_cast<int>(job_.inputs.size());
    int64_t before = 0, all = 0;
    for (int k = 0; k < count; ++k) {
      if (k < i) before += InputBytes(plans_[k]);
      all += InputBytes(plans_[k]);
    }
    InputProgress progress{
        control_,        i * kInputShare, count * kInputShare,
        InputBytes(seg), before,          all};
    int64_t tags_written = seg.tags_end;
    CopyStatus status = kCopied;
    if (i == 0 && job_.leading_tag) {
      // The job's own tag stands for the first input's.
      Id3v2Bytes tag;
      for (const Id3v2Frame& frame : job_.leading_tag->frames)
        tag.Add(frame, true);
      File& dst = out_->file();
      if (!tag.WriteTo(
              [&dst](const char* b, size_t n) { return dst.Write(b, n); })) {
        status = kWriteFailed;
      }
      tags_written = static_cast<int64_t>(tag.size());
    } else if (i == 0 && job_.drop_whole_file_frames) {
      status = CopyTagForJoin(input, seg.tags_end, out_->file(), &progress,
                              &tags_written);
    } else {
      status = CopyRange(input, 0, seg.tags_end, out_->file(), &progress);
    }
    if (status == kCopied && i == 0 && (vbr_ || job_.gapless) &&
        !StartHeaderFrame(input, seg, tags_written)) {
      status = kWriteFailed;
    }
    if (status == kCopied) status = CopyAudio(i, input, &progress);
    switch (status) {
      case kCopied: return Ended(JoinOutcome::kCompleted, i);
      case kAbortedCopy: return Failed(JoinOutcome::kAborted, i, "", "");
      case kReadFailed:
        return Failed(JoinOutcome::kInputError, i, path, LastFileError());
      case kSourceShrank:
        return Failed(JoinOutcome::kInputError, i, path, kReasonFileShrank);
      case kWriteFailed:
        return Failed(JoinOutcome::kWriteError, i, job_.destination,
                      LastFileError());
    }
    return Failed(JoinOutcome::kInputError, i, path, LastFileError());
  }

  // The header frame that opens a variable-bit-rate or gapless join, after
  // the first input's tags (`tags` bytes): its placeholder written, its
  // fields taken from the first input. False when writing fails.
  bool StartHeaderFrame(File& input, const JoinSegments& seg, int64_t tags) {
    uint8_t first[4];
    std::vector<uint8_t> header;
    if (input.ReadAt(seg.audio_begin, first, 4) == 4) {
      header = HeaderFrameFor(first, !vbr_);
    }
    const HeaderFrame& h = seg.header_frame;
    fields_.vbr = vbr_;
    fields_.quality = h.quality > 0 ? static_cast<uint32_t>(h.quality) : 0;
    fields_.lame_extension = job_.gapless || h.lame;
    fields_.delay = h.lame ? h.encoder_delay : 0;
    if (h.lame) memcpy(fields_.lame, h.lame_bytes, kLameExtensionSize);
    if (job_.gapless && !h.lame) not_gapless_.push_back(1);
    if (header.empty()) return true;
    walked_ =
        std::make_unique<WalkedJoin>(out_->file(), tags, std::move(header));
    return walked_->WritePlaceholder();
  }

  // The audio of input `i`: walked frame by frame behind a header frame
  // (less the frames a gapless input repeats), else copied as it is.
  CopyStatus CopyAudio(int i, File& input, InputProgress* progress) {
    const JoinSegments& seg = plans_[i];
    JoinedInput joined;
    joined.offset = out_->file().Size();
    if (!walked_) {
      joined_.push_back(joined);
      return CopyRange(input, seg.audio_begin, seg.audio_end, out_->file(),
                       progress);
    }
    int skip = 0;
    if (job_.gapless && i > 0) {
      skip = RepeatedFrames(plans_[i - 1], tail_, seg, input);
      if (skip < 0) {
        not_gapless_.push_back(i + 1);
        joined.as_is = true;
        skip = 0;
      }
    }
    joined.repeated_frames = skip;
    joined_.push_back(joined);
    tail_.most = static_cast<size_t>(FramesBehind(seg.header));
    CopyStatus status = walked_->Copy(input, seg, skip, &tail_, progress);
    // The frames the next input may repeat.
    if (status == kCopied && job_.gapless &&
        !tail_.Keep(input, seg.audio_end)) {
      status = kSourceShrank;
    }
    return status;
  }

  // Fills the header frame in for the first `joined` inputs (the padding
  // of the last of them) and puts the destination in place.
  JoinResult Commit(JoinOutcome outcome, int joined) {
    if (walked_) {
      if (joined > 0) {
        const HeaderFrame& last = plans_[joined - 1].header_frame;
        fields_.padding = last.lame ? last.encoder_padding : 0;
      }
      if (!walked_->Finish(fields_)) {
        return Failed(JoinOutcome::kWriteError, joined, job_.destination,
                      LastFileError());
      }
    }
    if (job_.leading_tag && job_.final_chapters && !WriteFinalTag(joined)) {
      return Failed(JoinOutcome::kWriteError, joined, job_.destination,
                    LastFileError());
    }
    std::string reason;
    if (!out_->Commit(&reason)) {
      return Ended(JoinOutcome::kWriteError, joined, job_.destination, reason);
    }
    return Ended(outcome, joined);
  }

  // The job's leading tag again, its chapters where the first `joined`
  // inputs landed; false when they do not fit its room or cannot be
  // written.
  bool WriteFinalTag(int joined) {
    joined_.resize(static_cast<size_t>(joined));
    const std::vector<Id3v2Frame> chapters =
        job_.final_chapters(joined_, out_->file().Size());
    Id3v2Bytes first, tag;
    size_t next = 0;
    for (const Id3v2Frame& frame : job_.leading_tag->frames) {
      first.Add(frame, true);
      const bool chapter = frame.id == "CHAP" && next < chapters.size();
      tag.Add(chapter ? chapters[next++] : frame, true);
    }
    if (next != chapters.size() || tag.size() != first.size()) return false;
    int64_t at = 0;
    File& dst = out_->file();
    return tag.WriteTo([&dst, &at](const char* b, size_t n) {
      const bool written = dst.WriteAt(at, b, n);
      at += static_cast<int64_t>(n);
      return written;
    });
  }

  JoinResult Failed(JoinOutcome outcome, int joined, const std::string& path,
                    const std::string& reason) {
    out_->Discard();
    return Ended(outcome, joined, path, reason);
  }

  const JoinJob& job_;
  const std::vector<JoinSegments>& plans_;
  RunControl* control_;
  OutputFile* out_;
  const bool vbr_;
  std::unique_ptr<WalkedJoin> walked_;
  HeaderFrameFields fields_;
  std::vector<int> not_gapless_;
  std::vector<JoinedInput> joined_;  // by input, as each is copied
  Tail tail_;
};

}  // namespace

JoinResult RunJoin(const JoinJob& job, RunControl* control) {
  RunControl no_control;
  if (control == nullptr) control = &no_control;
  FileIdentity dest_id;
  const bool dest_exists = PathIdentity(job.destination, &dest_id);
  JoinResult refused = CheckJob(job, dest_exists);
  if (refused.outcome != JoinOutcome::kCompleted) return refused;
  std::vector<JoinSegments> plans;
  refused = PlanInputs(job, &plans);
  if (refused.outcome != JoinOutcome::kCompleted || job.check_only)
    return refused;

  std::string reason;
  if (job.make_folder &&
      !CreateFolders(ParentFolder(job.destination), &reason)) {
    return Ended(JoinOutcome::kCreateError, 0, job.destination, reason);
  }
  OutputFile out;
  if (!out.Open(job.destination, dest_exists, &reason)) {
    return Ended(JoinOutcome::kCreateError, 0, job.destination, reason);
  }
  control->Started();
  return JoinRun(job, plans, control, &out).Run();
}

// One of them is, or their bit rates differ.
bool VariableBitRate(const std::vector<JoinSegments>& plans) {
  for (const JoinSegments& p : plans) {
    if (p.header_frame.variable() || p.bit_rates_vary ||
        p.header.bitrate_index != plans[0].header.bitrate_index) {
      return true;
    }
  }
  return false;
}
