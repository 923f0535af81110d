#ifndef QUARNEL_MP3_AUDIO_LENGTH_H_
#define QUARNEL_MP3_AUDIO_LENGTH_H_

#include <cstdint>

#include "mp3/stream_map.h"
#include "platform/byte_source.h"

// The length of a mapped stream's audio, from a bounded part of the file:
// the frame count of its header frame (Xing or VBRI) when it gives one that
// the audio's bytes can hold, else an estimate from the frames per byte at
// up to 1024 places spread evenly over the audio's bytes, 8 KiB read at
// each: at most 8 MiB of any file. Walking every frame, as a split does, is
// the exact count; this is for showing a length.

enum class LengthKind {
  kHeaderFrame,  // the header frame's frame count
  kEstimate,     // audio bytes times the mean of sampled frames per byte
};

struct AudioLength {
  LengthKind kind = LengthKind::kEstimate;
  int64_t frames = 0;
  int64_t samples = 0;  // frames times the samples of one
  int sample_rate_hz = 0;
  int64_t hundredths = 0;  // the samples' duration, rounded down
};

// False when the map holds no audio frame, no sampled place holds a frame
// of its stream, or a read fails.
bool AudioLengthOf(ByteSource& src, const StreamMap& map, AudioLength* length);

#endif  // QUARNEL_MP3_AUDIO_LENGTH_H_
