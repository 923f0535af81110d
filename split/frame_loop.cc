#include "split/frame_loop.h"

#include <algorithm>
#include <vector>

#include "base/reasons.h"
#include "mp3/gapless_timeline.h"
#include "mp3/stream_map.h"
#include "split/start_plan.h"
#include "split/track_preparation.h"

namespace {

// The first audio frame's header; false when the walk cannot start there.
bool FirstWalkHeader(ByteSource& src, const WalkStream& stream,
                     FrameHeader* first, uint8_t bytes[4]) {
  return stream.audio_begin >= 0 &&
         stream.audio_begin + 4 <= stream.audio_end &&
         src.ReadAt(stream.audio_begin, bytes, 4) == 4 &&
         ParseFrameHeader(bytes, first) && IsListedLayer3(*first);
}

}  // namespace

bool FrameLoop::PrepareFirst(SplitOutcome* refusal, std::string* failed,
                             std::string* reason) {
  std::vector<uint64_t> starts;
  const bool named_first = job_.track_texts || job_.tags;
  if (named_first) {
    starts = TrackStartTimes(job_, stream_, first_, MostFrames());
  }
  PreparedTracks prepared;
  if (!PrepareTracks(job_, source_, pattern_, named_first ? &starts : nullptr,
                     &prepared, refusal, failed, reason)) {
    return false;
  }
  tracks_.Prepared(std::move(prepared));
  return true;
}

int64_t FrameLoop::MostFrames() const {
  FrameHeader lowest = first_;
  lowest.bitrate_index = 1;
  lowest.padding = false;
  return (stream_.audio_end - stream_.audio_begin) /
             std::max(FrameLength(lowest), 1) +
         1;
}

int64_t FrameLoop::ExpectedFrames() const {
  // A header frame may count more frames than the bytes hold: a track per
  // hundredth of those would be billions.
  const HeaderFrame& h = source_.map.header_frame;
  if (h.frames > 0) return std::min<int64_t>(h.frames, MostFrames());
  if (source_.map.bit_rates_vary) return -1;
  const int64_t bits_per_frame =
      static_cast<int64_t>(BitRateKbps(first_)) * 1000 * spf_;
  if (bits_per_frame <= 0) return -1;
  return ((stream_.audio_end - stream_.audio_begin) * 8 * sample_rate_ +
          bits_per_frame / 2) /
         bits_per_frame;
}

int64_t FrameLoop::CountFrames() {
  // A walk is the same from any frame on, so the count goes on from the
  // frame after the last one walked: the bytes before it are not read again.
  int64_t from = stream_.audio_begin;
  if (frame_index_ > 0) {
    const WalkedFrame& last = opener_.Frame(frame_index_ - 1);
    from = last.offset + last.length;
  }
  const int64_t rest =
      ::CountFrames(source_.file, from, stream_.audio_end, first_);
  return rest < 0 ? -1 : frame_index_ + rest;
}

int FrameLoop::CountTracks() {
  const int64_t frames = tracks_.walked_all() ? frame_index_ : CountFrames();
  if (frames <= 0) return -1;
  return static_cast<int>(
      TrackStartTimes(job_, stream_, first_, frames).size());
}

SplitResult FrameLoop::Ended(SplitOutcome outcome, std::string path,
                             std::string reason) {
  SplitResult r = tracks_.End(outcome, std::move(path), std::move(reason));
  r.frames = frame_index_;
  if (r.outcome == SplitOutcome::kCompleted && sample_rate_ > 0) {
    // The times' timeline: the decoded one with --gapless, else the frames'.
    const int64_t samples =
        frame_index_ * spf_ - (job_.gapless ? delay_ + padding_ : 0);
    // A gapless time before the last sample starts a track: the length is
    // rounded up, so that such a time lies before it.
    const int64_t up = job_.gapless ? sample_rate_ - 1 : 0;
    r.length_hundredths =
        (std::max<int64_t>(samples, 0) * 100 + up) / sample_rate_;
  }
  return r;
}

bool FrameLoop::OnFrame(const WalkFrame& frame, SplitOutcome* outcome,
                        std::string* failed, std::string* reason) {
  for (size_t i = 0; i < tracks_.open().size();) {
    OpenTrack& t = *tracks_.open()[i];
    if (t.end_frame != frame_index_) {
      ++i;
      continue;
    }
    const int padding =
        job_.gapless ? static_cast<int>(t.end_frame * spf_ - t.q_end) : 0;
    tracks_.Finish(i, frame.offset, padding);
    if (!tracks_.CatchUp(kMostClosing, outcome, failed, reason)) return false;
  }
  if (tracks_.StopDone()) return true;
  opener_.Walked(frame_index_, frame);
  while (opener_.Due()) {
    // A stop before a track opens keeps it from opening.
    if (!control_.ShouldContinue()) {
      tracks_.Stop();
      if (tracks_.StopDone()) return true;
      break;
    }
    if (!opener_.OpenNext(outcome, failed, reason)) return false;
  }
  for (const auto& t : tracks_.open()) {
    if (frame_index_ < t->first_frame) continue;
    t->table->Add(t->header.size() + t->lead.size() +
                  static_cast<uint64_t>(frame.offset - t->first_offset));
  }
  ++frame_index_;
  return true;
}

bool FrameLoop::WalkAudio(SplitOutcome* outcome, std::string* failed,
                          std::string* reason) {
  FrameWalk walk(source_.file, stream_.audio_begin, stream_.audio_end, first_);
  tracks_.Walking(&walk);
  struct Forget {
    WalkTracks& tracks;
    ~Forget() { tracks.Walking(nullptr); }
  } forget{tracks_};
  while (!tracks_.StopDone() && walk.Read()) {
    if (tracks_.Poll()) {
      *outcome = SplitOutcome::kAborted;
      return false;
    }
    WalkFrame frame;
    while (!tracks_.StopDone() && walk.Next(&frame)) {
      if (!OnFrame(frame, outcome, failed, reason)) return false;
    }
    tracks_.Flush(walk.walked_end());
    if (!tracks_.CopiesHold(failed, reason)) {
      *outcome = SplitOutcome::kFileError;
      return false;
    }
    if (!tracks_.CatchUp(kMostClosing, outcome, failed, reason)) return false;
    tracks_.ReportProgress();
  }
  // Audio is left after the track the stop kept: a track that is not made.
  if (tracks_.StopDone()) {
    tracks_.CutShort();
    return true;
  }
  if (walk.failed() || walk.end() < stream_.audio_end) {
    *outcome = SplitOutcome::kFileError;
    *failed = job_.source;
    *reason =
        walk.failed() ? WalkReadFailure(source_, stream_) : kReasonSourceShrank;
    return false;
  }
  EndAudio(walk.end());
  return true;
}

void FrameLoop::EndAudio(int64_t end) {
  // A gapless track that starts at or past the last decoded sample holds
  // none of them and is no track; the one before it is the last, and ends
  // where the source does.
  tracks_.WalkedAll();
  const int64_t decoded_end = frame_index_ * spf_ - padding_;
  const std::vector<std::unique_ptr<OpenTrack>>& open = tracks_.open();
  while (job_.gapless && open.size() > 1 &&
         open.back()->q_start >= decoded_end) {
    tracks_.DropLast();
  }
  while (!open.empty()) {
    OpenTrack& t = *open.front();
    int padding = 0;
    if (t.trimmed) {
      padding = job_.gapless
                    ? static_cast<int>(
                          std::min(t.end_frame, frame_index_) * spf_ - t.q_end)
                    : 0;
    } else if (open.size() == 1) {
      padding = job_.gapless ? padding_ : stream_.padding;
    } else if (job_.gapless) {
      padding = static_cast<int>(std::min(t.end_frame, frame_index_) * spf_ -
                                 t.q_end);
    }
    tracks_.Finish(0, end, padding);
  }
}

SplitResult FrameLoop::Run() {
  if (!FirstWalkHeader(source_.file, stream_, &first_, first_bytes_)) {
    return Ended(SplitOutcome::kFileError, job_.source);
  }
  spf_ = SamplesPerFrame(first_);
  sample_rate_ = SampleRateHz(first_);
  delay_ = TimelineDelay(stream_);
  padding_ = TimelinePadding(stream_);
  std::string failed;
  std::string reason;
  SplitOutcome refusal;
  if (!PrepareFirst(&refusal, &failed, &reason))
    return Ended(refusal, failed, reason);
  // What the display counts until the frames are counted: the tracks of the
  // frames that the header frame, or a constant bit rate, gives; else the
  // planned names.
  const int64_t expected = ExpectedFrames();
  if (expected > 0) {
    control_.UnitsPlanned(static_cast<int>(
        TrackStartTimes(job_, stream_, first_, expected).size()));
  } else if (tracks_.names() > 0) {
    control_.UnitsPlanned(static_cast<int>(tracks_.names()));
  }
  control_.Started();
  tracks_.Start(first_bytes_, spf_);
  opener_.Start(first_, first_bytes_);
  SplitOutcome outcome = SplitOutcome::kCompleted;
  if (!WalkAudio(&outcome, &failed, &reason) ||
      !tracks_.CatchUp(0, &outcome, &failed, &reason)) {
    return Ended(outcome, failed, reason);
  }
  // A stop during the last track is not honoured: the split is complete.
  if (tracks_.cut_short()) return Ended(SplitOutcome::kCancelled);
  tracks_.ReportProgress();
  // Each tag counts the tracks that the frames, counted beside the walk,
  // give: the walk made as many, or the source changed under it.
  if (job_.tags && tracks_.written() != tracks_.track_count()) {
    return Ended(SplitOutcome::kFileError, job_.source, kReasonSourceShrank);
  }
  return Ended(SplitOutcome::kCompleted);
}
