/*
 * Stateless integer arithmetic that turns sample positions into frame numbers and counts, with
 * results that would fall before the stream's start held at 0.
 */
#include "mp3/gapless_timeline.h"

#include <algorithm>

#include "mp3/header_frame.h"
#include "mp3/reservoir.h"

int EffectivePadding(int padding) { return std::max(padding, kDecoderDelay); }

int64_t DecodedSamples(int64_t frames, int samples_per_frame, int delay,
                       int padding) {
  return std::max<int64_t>(
      frames * samples_per_frame - delay - EffectivePadding(padding), 0);
}

int SamplesPerFrame(const FrameHeader& h) {
  return h.version == kVersionMpeg1 ? 2 * kGranuleSamples : kGranuleSamples;
}

int FramesBehind(const FrameHeader& h) {
  return kLameFieldMax / SamplesPerFrame(h) + 2 + FramesReservoirCanReach(h);
}

int64_t Mpg123FirstFrame(int64_t skip, int samples_per_frame) {
  return std::max<int64_t>(skip / samples_per_frame - kMpg123LeadIn, 0);
}

int SynthesisPeriod(const FrameHeader& h, bool sse) {
  const int period =
      (h.version == kVersionMpeg1 ? 1 : 2) * (h.channel_mode == 3 ? 2 : 1);
  return sse ? (h.version == kVersionMpeg1 ? 2 : 4) : period;
}

// Rounds down to a whole frame, so it may start a granule early: q = 5000 at 1152 gives granule 9,
// less two is 7, and 4032 / 1152 is frame 3.
int64_t SettleFrame(int64_t q, int samples_per_frame) {
  const int64_t granule = (q + kDecoderDelay) / kGranuleSamples;
  const int64_t first = granule - kSettleGranules;
  if (first <= 0) return 0;
  return first * kGranuleSamples / samples_per_frame;
}

int64_t FramesBefore(int64_t q_end, int samples_per_frame) {
  // Division truncates towards zero, so a negative sum below would still count one frame.
  if (q_end <= -kDecoderDelay) return 0;
  return (q_end + kDecoderDelay - 1) / samples_per_frame + 1;
}
