#include "mp3/audio_length.h"

#include <algorithm>

#include "mp3/gapless_timeline.h"

namespace {

// Places sampled across the audio, and frames walked from each: enough for
// an estimate within a few percent on VBR music, a few hundred KB read.
constexpr int kPlaces = 64;
constexpr int kFramesPerPlace = 16;
constexpr int64_t kPlaceReach = 4096;

// The frame length of the stream of `h` at bitrate index `index`.
int LengthAt(FrameHeader h, int index, bool padding) {
  h.bitrate_index = index;
  h.padding = padding;
  return FrameLength(h);
}

// Sums the lengths of up to kFramesPerPlace frames of the stream of
// `first` from the first confirmed header at or after `place`. False on a
// read error.
bool SamplePlace(ByteSource& src, int64_t place, int64_t end,
                 const FrameHeader& first, int64_t* bytes, int64_t* frames) {
  FrameHeader h;
  int64_t at = FindConfirmedHeader(src, place, end, -1, &h,
                                   std::min(end, place + kPlaceReach));
  if (at == kSearchReadFailed) return false;
  for (int k = 0; at >= 0 && k < kFramesPerPlace && at + 4 <= end; ++k) {
    uint8_t b[4];
    const int64_t got = src.ReadAt(at, b, 4);
    if (got < 0) return false;
    if (got < 4 || !ParseFrameHeader(b, &h) || !SameStream(h, first)) break;
    const int length = FrameLength(h);
    if (length == 0 || at + length > end) break;
    *bytes += length;
    ++*frames;
    at += length;
  }
  return true;
}

}  // namespace

bool AudioLengthOf(ByteSource& src, const StreamMap& map, AudioLength* out) {
  const FrameHeader& first = map.audio_header;
  const int64_t audio = map.frames_end - map.audio_begin;
  const int spf = SamplesPerFrame(first);
  const int rate = SampleRateHz(first);
  if (audio <= 0 || spf <= 0 || rate <= 0 || FrameLength(first) == 0) return false;
  AudioLength length;
  length.sample_rate_hz = rate;
  // A header frame's count counts when the audio's bytes could be that many
  // frames, and are the bytes it gives (with itself) where it gives them: a
  // file cut short, or grown, keeps the counts of the whole.
  const HeaderFrame& h = map.header_frame;
  const int64_t given = h.frames;
  const int64_t smallest = LengthAt(first, 1, false);
  const int64_t largest = LengthAt(first, 14, true);
  const int64_t stream = map.frames_end - map.stream_begin;
  const bool bytes_agree = h.bytes <= 0 || (h.bytes >= stream - largest &&
                                            h.bytes <= stream + largest);
  if (given > 0 && bytes_agree && given * smallest <= audio && audio <= given * largest) {
    length.kind = LengthKind::kHeaderFrame;
    length.frames = given;
  } else {
    int64_t bytes = 0, frames = 0;
    for (int i = 0; i < kPlaces; ++i) {
      const int64_t place = map.audio_begin + audio * i / kPlaces;
      if (!SamplePlace(src, place, map.frames_end, first, &bytes, &frames)) return false;
    }
    if (frames == 0) return false;
    length.kind = LengthKind::kEstimate;
    length.frames = std::max<int64_t>(1, (audio * frames + bytes / 2) / bytes);
  }
  length.samples = length.frames * spf;
  length.hundredths = length.samples * 100 / rate;
  *out = length;
  return true;
}
