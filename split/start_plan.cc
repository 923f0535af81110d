#include "split/start_plan.h"

#include "mp3/gapless_timeline.h"

bool TrackStarts::Next(int64_t* hundredths, int64_t* micros) {
  if (count_++ == 0) {
    *hundredths = last_ = 0;
    *micros = job_.first_start_us;
    return true;
  }
  if (job_.split_equal) {
    if (job_.times.empty() || job_.times[0] == 0) return false;
    *hundredths = last_ = last_ + job_.times[0];
    *micros = -1;
    return true;
  }
  while (next_ < job_.times.size()) {
    const size_t at = next_++;
    const int64_t t = job_.times[at];
    if (t > last_) {
      *hundredths = last_ = t;
      *micros = at < job_.exact_times_us.size() ? job_.exact_times_us[at] : -1;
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
      s->first_sample = (micros >= 0 ? (micros * rate_ + 500000) / 1000000 : SampleOf(hundredths)) +
             delay_;
      s->opening_frame = first && micros == 0 ? 0 : SettleFrame(s->first_sample, spf_);
      return true;
    }
    // The first frame that starts at or after the time; a time in the
    // frame of the track before makes no cut.
    const int64_t at = micros >= 0 ? micros : hundredths * 10000;
    s->opening_frame = (at * rate_ + 1000000LL * spf_ - 1) / (1000000LL * spf_);
    if (first || s->opening_frame > last_opening_frame_) {
      last_opening_frame_ = s->opening_frame;
      return true;
    }
  }
  return false;
}

int64_t StartPlan::SampleOf(int64_t hundredths) const {
  for (const CueTrack& t : job_.sheet_tracks) {
    if (t.start == hundredths && t.index_frames >= 0) {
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

std::vector<uint64_t> TrackStartTimes(const SplitJob& job, const WalkStream& stream,
                                      const FrameHeader& first, int64_t frames) {
  const int spf = SamplesPerFrame(first);
  const int64_t decoded_end = frames * spf - TimelinePadding(stream);
  StartPlan plan(job, spf, SampleRateHz(first), TimelineDelay(stream));
  std::vector<uint64_t> starts;
  PlannedStart s;
  while (plan.Next(&s)) {
    const bool made = s.opening_frame < frames && (!job.gapless || s.first_sample < decoded_end);
    if (!starts.empty() && !made) break;
    starts.push_back(static_cast<uint64_t>(s.hundredths));
  }
  return starts;
}
