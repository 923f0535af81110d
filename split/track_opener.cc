#include "split/track_opener.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "mp3/gapless_timeline.h"
#include "mp3/header_frame_writer.h"

namespace {

using Note = WalkTracks::Note;

}  // namespace

void TrackOpener::Start(const FrameHeader& first,
                        const uint8_t first_bytes[4]) {
  first_ = first;
  memcpy(first_bytes_, first_bytes, sizeof first_bytes_);
  spf_ = SamplesPerFrame(first);
  sample_rate_ = SampleRateHz(first);
  delay_ = TimelineDelay(stream_);
  placer_ = std::make_unique<StartPlacer>(
      source_.file, first,
      stream_.lame ? Mpg123FirstFrame(stream_.delay + kDecoderDelay, spf_) : 0);
  plan_ = std::make_unique<StartPlan>(job_, spf_, sample_rate_, delay_);
  PlanNext();
}

void TrackOpener::PlanNext() {
  PlannedStart start;
  next_exists_ = !tracks_.stopping() && plan_->Next(&start);
  // With names made first, there are no more tracks than names.
  if (tracks_.names() > 0 &&
      static_cast<size_t>(next_number_) >= tracks_.names()) {
    next_exists_ = false;
  }
  next_start_ = start.hundredths;
  next_first_sample_ = start.first_sample;
  next_opening_frame_ = start.opening_frame;
  if (tracks_.open().empty()) return;
  OpenTrack& before = *tracks_.open().back();
  if (next_exists_) {
    before.end_frame = job_.gapless ? FramesBefore(next_first_sample_, spf_)
                                    : next_opening_frame_;
    before.q_end = next_first_sample_;
    // ffprobe takes a stream of fewer than 7 frames for some other format
    // as readily as for MP3: a short gapless track takes in the frames
    // after its end, which its padding drops, as far as the field reaches
    // (and frames before its start, or silent ones: StartPlacer::Place; a
    // last track, silent ones after its end: WalkTracks::Finish).
    const int64_t fewest =
        before.first_frame + kFewestFrames - 1 - before.lead_frames;
    while (job_.gapless && before.end_frame < fewest &&
           (before.end_frame + 1) * spf_ - next_first_sample_ <=
               kLameFieldMax) {
      ++before.end_frame;
    }
  }
  EndWhereGiven(before);
}

void TrackOpener::EndWhereGiven(OpenTrack& t) {
  const std::vector<PlannedTrack>& tracks = job_.tracks.tracks;
  if (static_cast<size_t>(t.number) >= tracks.size() ||
      tracks[t.number].end_micros < 0)
    return;
  const int64_t micros = tracks[t.number].end_micros;
  if (job_.gapless) {
    const int64_t q = (micros * sample_rate_ + 500000) / 1000000 + delay_;
    if (t.end_frame != kNoFrame && q >= t.q_end) return;
    t.q_end = std::max(q, t.q_start);
    t.end_frame = FramesBefore(t.q_end, spf_);
  } else {
    // Every frame that holds a sample before the end.
    const int64_t frame =
        (micros * sample_rate_ + 1000000LL * spf_ - 1) / (1000000LL * spf_);
    if (frame >= t.end_frame) return;
    t.end_frame = frame;
  }
  // The track opens at this frame: it holds one at least, so that the
  // walk meets its end.
  t.end_frame = std::max(t.end_frame, at_ + 1);
  t.trimmed = true;
}

int64_t TrackOpener::PaddingReach() const {
  StartPlan peek = *plan_;
  PlannedStart after;
  const int64_t end = EndNear();
  if (!peek.Next(&after)) {
    return end == kNoFrame
               ? kNoFrame
               : end + (kLameFieldMax - TimelinePadding(stream_)) / spf_;
  }
  return std::min(end, std::max(FramesBefore(after.first_sample, spf_),
                                (after.first_sample + kLameFieldMax) / spf_));
}

int64_t TrackOpener::EndNear() const {
  // A stream that goes on for that many of its largest frames goes on for
  // that many frames at least.
  FrameHeader largest = first_;
  largest.bitrate_index = 14;
  largest.padding = true;
  const int64_t from = placer_->Frame(at_).offset;
  if (stream_.audio_end - from >= kFewestFrames * FrameLength(largest))
    return kNoFrame;
  const int64_t rest =
      CountFrames(source_.file, from, stream_.audio_end, first_);
  return rest < 0 ? kNoFrame : at_ + rest;
}

void TrackOpener::PlaceStart(OpenTrack* t) {
  int64_t first = next_opening_frame_;
  // A first track that starts after the source does (--trim) needs its
  // reservoir too.
  if (job_.gapless && (t->number > 0 || (!job_.tracks.tracks.empty() &&
                                         job_.tracks.tracks[0].micros > 0))) {
    int silent = 0;  // frames before `first` on the track's timeline
    GaplessStart start;
    if (placer_->Place(next_first_sample_, PaddingReach(), &start)) {
      first = start.frame;
      if (!start.rebuilt.empty()) {
        // It holds its own main data now: the source's bytes follow from
        // the frame after it.
        const WalkedFrame& opening = placer_->Frame(first);
        t->lead.swap(start.rebuilt);
        t->first_frame = first + 1;
        t->first_offset = opening.offset + opening.length;
        t->lead_frames = 1;
        t->lead_frame = static_cast<int>(t->lead.size());
      }
      if (start.silent > 0) {
        // As long as the rebuilt frame after them: the lead's frames are
        // of one length.
        const std::vector<uint8_t> frame =
            t->lead.empty() ? SilentFrameFor(first_bytes_)
                            : SilentFrameFor(t->lead.data(), true);
        for (int i = 0; i < start.silent; ++i) {
          t->lead.insert(t->lead.begin(), frame.begin(), frame.end());
        }
        t->lead_frames += start.silent;
        t->lead_frame = static_cast<int>(frame.size());
      }
      silent = start.silent;
      if (start.kind == GaplessStart::Kind::kRounded)
        tracks_.Name(Note::kRounded, t->number);
      if (start.kind == GaplessStart::Kind::kUnrebuilt)
        tracks_.Name(Note::kUnrebuilt, t->number);
    } else {
      // Its main data reaches back further than the delay field can skip.
      first = placer_->Reach(&t->inexact);
      while (next_first_sample_ - first * spf_ > kLameFieldMax) {
        ++first;
        t->inexact = true;
      }
    }
    t->delay = static_cast<int>(next_first_sample_ - (first - silent) * spf_);
    if (t->inexact) tracks_.Name(Note::kInexact, t->number);
  } else if (job_.gapless) {
    t->delay = delay_;
  } else {
    t->delay = t->number == 0 && next_opening_frame_ == 0 ? stream_.delay : 0;
  }
  const bool short_first = t->number == 0 && first == 0;
  const int silent_frames =
      job_.gapless && t->lead.empty()
          ? placer_->SilentFrames(t->delay, short_first,
                                  short_first ? PaddingReach() : kNoFrame)
          : 0;
  if (silent_frames > 0) {
    const std::vector<uint8_t> silent = SilentFrameFor(first_bytes_);
    t->lead_frames = silent_frames;
    t->lead_frame = static_cast<int>(silent.size());
    for (int i = 0; i < t->lead_frames; ++i) {
      t->lead.insert(t->lead.end(), silent.begin(), silent.end());
    }
    t->delay += t->lead_frames * spf_;
  }
  if (t->first_frame == 0) {
    t->first_frame = first;
    t->first_offset = placer_->Frame(first).offset;
  }
}

bool TrackOpener::OpenNext(SplitOutcome* outcome, std::string* failed,
                           std::string* reason) {
  std::unique_ptr<OpenTrack> t =
      tracks_.Named(next_number_++, next_start_, outcome, failed);
  if (!t) return false;
  PlaceStart(t.get());
  t->q_start = next_first_sample_;
  t->walked_to = t->first_offset;
  std::vector<int64_t> walked;
  for (int64_t k = t->first_frame; k < next_opening_frame_; ++k) {
    walked.push_back(placer_->Frame(k).offset);
  }
  if (!tracks_.Open(std::move(t), walked, outcome, failed, reason))
    return false;
  // Only a stop while it waited for the tracks behind the walk keeps the
  // track from opening; no track is planned after that.
  if (tracks_.stopping()) return true;
  PlanNext();
  return true;
}
