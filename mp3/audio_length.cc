#include "mp3/audio_length.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mp3/gapless_timeline.h"

namespace {

// The estimate reads blocks of this size at places spread evenly over the
// audio's bytes, at most kMostPlaces of them: at most 8 MiB, and the whole
// audio, once, when it is shorter. Many small places guess closer than a
// few large ones: the error comes mostly from where the places fall
// against the stretches of the music.
constexpr int64_t kBlock = 4096;
constexpr int64_t kMostPlaces = 2048;

// The frame length of the stream of `h` at bitrate index `index`.
int LengthAt(FrameHeader h, int index, bool padding) {
  h.bitrate_index = index;
  h.padding = padding;
  return FrameLength(h);
}

// How many frames of the stream of `first` begin in [at, window) when a
// frame begins at `at`, walked in `block` (of `got` bytes); -1 when a
// header on the way is none of that stream.
int64_t FramesWalked(const uint8_t* block, int64_t got, int64_t at,
                     int64_t window, const FrameHeader& first) {
  int64_t frames = 0;
  for (FrameHeader h; at < window; ++frames) {
    if (at + 4 > got || !ParseFrameHeader(block + at, &h) ||
        !SameStream(h, first) || FrameLength(h) == 0) {
      return -1;
    }
    at += FrameLength(h);
  }
  return frames;
}

// The frames per byte at `place`: the frames of the stream of `first` that
// begin in the window of kBlock - 4 bytes from `place` (less at `end`),
// over the window's length. They are walked from the first header from
// which frames run through the window's end, its proof of being one: the
// walk holds a chain of several frames, and a header-like pattern inside a
// frame that lands on the next one adds one frame in thousands of places.
// A window fixed at its place counts frames without regard to their
// length; one that took in whole frames only would leave out the long ones
// that cross its end. 0 when the window holds no such frames, -1 on a read
// error.
double DensityAt(ByteSource& src, int64_t place, int64_t end,
                 const FrameHeader& first, std::vector<uint8_t>* block) {
  const int64_t got = src.ReadAt(
      place, block->data(), static_cast<size_t>(std::min(kBlock, end - place)));
  if (got < 0) return -1;
  const int64_t window = got == end - place ? got : got - 4;
  const uint8_t* b = block->data();
  for (int64_t at = 0; at < window; ++at) {
    if (b[at] != 0xFF) continue;
    const int64_t frames = FramesWalked(b, got, at, window, first);
    if (frames > 0)
      return static_cast<double>(frames) / static_cast<double>(window);
  }
  return 0;
}

}  // namespace

bool AudioLengthOf(ByteSource& src, const StreamMap& map, AudioLength* out) {
  const FrameHeader& first = map.audio_header;
  const int64_t audio = map.frames_end - map.audio_begin;
  const int spf = SamplesPerFrame(first);
  const int rate = SampleRateHz(first);
  if (audio <= 0 || spf <= 0 || rate <= 0 || FrameLength(first) == 0)
    return false;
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
  if (given > 0 && bytes_agree && given * smallest <= audio &&
      audio <= given * largest) {
    length.kind = LengthKind::kHeaderFrame;
    length.frames = given;
  } else {
    // Places spread evenly over the bytes meet a stretch of high bit rate
    // in proportion to its bytes, not its duration: the mean of the frame
    // lengths they see would weigh the loud stretches by their bytes, and
    // guess short. Each place gives the frames per byte of its stretch;
    // their mean, times the bytes, counts the frames.
    const int64_t places = std::clamp<int64_t>(audio / kBlock, 1, kMostPlaces);
    std::vector<uint8_t> block(kBlock);
    double densities = 0;
    int64_t seen = 0;
    for (int64_t i = 0; i < places; ++i) {
      const int64_t place = map.audio_begin + audio * i / places;
      const double d = DensityAt(src, place, map.frames_end, first, &block);
      if (d < 0) return false;
      if (d > 0) {
        densities += d;
        ++seen;
      }
    }
    if (seen == 0) return false;
    length.kind = LengthKind::kEstimate;
    length.frames = std::max<int64_t>(
        1, std::llround(static_cast<double>(audio) * densities /
                        static_cast<double>(seen)));
  }
  length.samples = length.frames * spf;
  length.hundredths = length.samples * 100 / rate;
  *out = length;
  return true;
}
