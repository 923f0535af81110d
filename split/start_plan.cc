/*
 * Turns planned tracks into start times and opening frames. StartPlan::Next draws each start from
 * TrackStarts and converts it, and TrackStartTimes runs a plan through to list the tracks that the
 * audio's frames allow. Both Next methods advance their object, so each object serves a single
 * pass.
 */
#include "split/start_plan.h"

#include <algorithm>

#include "mp3/gapless_timeline.h"

bool TrackStarts::Next(int64_t* hundredths, int64_t* micros) {
  const std::vector<PlannedTrack>& tracks = job_.tracks.tracks;
  if (next_ == 0) {
    next_ = 1;
    *hundredths = last_ = 0;
    *micros = tracks.empty() ? 0 : std::max<int64_t>(tracks[0].micros, 0);
    return true;
  }
  // Only an accepted start moves last_: after 500, another 500 or a 400 is skipped and 501 is
  // taken.
  while (next_ < tracks.size()) {
    const PlannedTrack& t = tracks[next_++];
    if (t.hundredths > last_) {
      *hundredths = last_ = t.hundredths;
      *micros = t.micros;
      return true;
    }
  }
  return false;
}

bool StartPlan::Next(PlannedStart* s) {
  int64_t hundredths = 0;
  int64_t micros = 0;
  while (starts_.Next(&hundredths, &micros)) {
    const bool first = count_++ == 0;
    s->hundredths = hundredths;
    if (job_.gapless) {
      // The first track starts where the source does, with its delay.
      s->first_sample = (micros >= 0 ? (micros * rate_ + 500000) / 1000000
                                     : SampleOf(hundredths)) +
                        delay_;
      // A first track trimmed to a later start needs a settle frame like the others.
      s->opening_frame =
          first && micros == 0 ? 0 : SettleFrame(s->first_sample, spf_);
      return true;
    }
    // The first frame that starts at or after the time; a time in the
    // frame of the track before makes no cut.
    const int64_t at = micros >= 0 ? micros : hundredths * 10000;
    // Rounds up: 1 second at 44100 Hz with 1152 samples a frame lies 38.28 frames in, so frame 39
    // opens the track.
    s->opening_frame = (at * rate_ + 1000000LL * spf_ - 1) / (1000000LL * spf_);
    if (first || s->opening_frame > last_opening_frame_) {
      last_opening_frame_ = s->opening_frame;
      return true;
    }
  }
  return false;
}

int64_t StartPlan::SampleOf(int64_t hundredths) const {
  for (const PlannedTrack& t : job_.tracks.tracks) {
    if ((t.has_texts || job_.tracks.numbered) && t.hundredths == hundredths &&
        t.index_frames >= 0) {
      // Index frames count 75 to the second, finer than hundredths; the added 75 rounds to the
      // nearest sample. At 44100 Hz frame 1 gives 588, where 1 hundredth would give 441.
      return (t.index_frames * rate_ * 2 + 75) / 150;
    }
  }
  return (hundredths * rate_ + 50) / 100;
}

int TimelineDelay(const WalkStream& stream) {
  // A source without a LAME header plays from the decoder's first sample.
  return stream.lame ? stream.delay : -kDecoderDelay;
}

int TimelinePadding(const WalkStream& stream) {
  // Decoders stop where the frames' output does (mp3/gapless_timeline.h).
  return stream.lame ? EffectivePadding(stream.padding) : kDecoderDelay;
}

std::vector<uint64_t> TrackStartTimes(const SplitJob& job,
                                      const WalkStream& stream,
                                      const FrameHeader& first,
                                      int64_t frames) {
  const int spf = SamplesPerFrame(first);
  const int64_t decoded_end = frames * spf - TimelinePadding(stream);
  StartPlan plan(job, spf, SampleRateHz(first), TimelineDelay(stream));
  std::vector<uint64_t> starts;
  PlannedStart s;
  while (plan.Next(&s)) {
    const bool made = s.opening_frame < frames &&
                      (!job.gapless || s.first_sample < decoded_end);
    // The first start is kept even when it lies past the end, so the list has at least one entry.
    if (!starts.empty() && !made) break;
    starts.push_back(static_cast<uint64_t>(s.hundredths));
  }
  return starts;
}
