/*
 * Works out, in integer arithmetic on the decoder's output positions, which frames a sample range
 * needs and how many samples a stream decodes to.
 */
#include "mp3/gapless_timeline.h"

#include <algorithm>

int EffectivePadding(int padding) { return std::max(padding, kDecoderDelay); }

int64_t DecodedSamples(int64_t frames, int samples_per_frame, int delay, int padding) {
  return std::max<int64_t>(frames * samples_per_frame - delay - EffectivePadding(padding), 0);
}

int SamplesPerFrame(const FrameHeader& h) {
  return h.version == kVersionMpeg1 ? 2 * kGranuleSamples : kGranuleSamples;
}

int64_t SettleFrame(int64_t q, int samples_per_frame) {
  const int64_t granule = (q + kDecoderDelay) / kGranuleSamples;
  const int64_t first = granule - kSettleGranules;
  if (first <= 0) return 0;
  return first * kGranuleSamples / samples_per_frame;
}

int64_t FramesBefore(int64_t q_end, int samples_per_frame) {
  // Without this guard the division, which truncates toward zero, would make q_end = -529 need one
  // frame.
  if (q_end <= -kDecoderDelay) return 0;
  return (q_end + kDecoderDelay - 1) / samples_per_frame + 1;
}
