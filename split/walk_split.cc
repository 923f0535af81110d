/*
 * Turns a source's map into the few facts the walk needs, then counts the audio's frames or runs
 * the split from them. WalkStreamOf is the shared gate: MapWalkStream and RunWalkedSplit both go
 * through it, and CountWalkFrames works on a stream so filled. The cutting itself is left to
 * FrameLoop.
 */
#include "split/walk_split.h"

#include <cstring>

#include "base/reasons.h"
#include "mp3/frame_header.h"
#include "mp3/frame_walk.h"
#include "mp3/gapless_timeline.h"
#include "mp3/stream_map.h"
#include "split/frame_loop.h"

bool WalkStreamOf(const StreamMap& map, WalkStream* stream) {
  *stream = WalkStream();
  const FrameHeader& h = map.audio_header;
  if (map.audio_begin >= map.audio_end || !IsListedLayer3(h)) return false;
  stream->audio_begin = map.audio_begin;
  stream->audio_end = map.audio_end;
  stream->id3v1_offset = map.id3v1_offset;
  const HeaderFrame& header = map.header_frame;
  stream->vbr = header.variable() || map.bit_rates_vary;
  // A negative quality leaves the field at 0; cast, -1 would become 4294967295.
  if (header.quality >= 0)
    stream->quality = static_cast<uint32_t>(header.quality);
  if (header.lame) {
    memcpy(stream->lame_extension, header.lame_bytes, kLameExtensionSize);
    stream->lame = true;
    stream->delay = header.encoder_delay;
    stream->padding = header.encoder_padding;
  }
  return true;
}

bool MapWalkStream(ByteSource& src, WalkStream* stream) {
  StreamMap map;
  *stream = WalkStream();
  // When mapping fails the map is not looked at, and `stream` stays at its defaults.
  return MapStream(src, &map) == MapStatus::kOk && WalkStreamOf(map, stream);
}

bool CountWalkFrames(ByteSource& src, const WalkStream& stream,
                     WalkCount* count) {
  *count = WalkCount();
  uint8_t head[4];
  FrameHeader first;
  if (src.ReadAt(stream.audio_begin, head, 4) != 4 ||
      !ParseFrameHeader(head, &first) || !IsListedLayer3(first)) {
    return false;
  }
  const int64_t frames =
      CountFrames(src, stream.audio_begin, stream.audio_end, first);
  if (frames <= 0) return false;
  count->frames = frames;
  count->sample_rate_hz = SampleRateHz(first);
  count->samples = count->frames * SamplesPerFrame(first);
  // Multiplied before dividing, and rounded down: 100 frames of 1152 samples at 44100 Hz give
  // 11520000 / 44100 = 261.
  count->hundredths = count->samples * 100 / count->sample_rate_hz;
  return true;
}

SplitResult RunWalkedSplit(const SplitJob& job, SplitSource& source,
                           const std::string& pattern, RunControl& control) {
  WalkStream stream;
  if (source.map.audio_begin >= source.map.audio_end ||
      !WalkStreamOf(source.map, &stream)) {
    SplitResult r;
    r.outcome = SplitOutcome::kSourceRefused;
    r.refusal = kProbeInvalid;
    return r;
  }
  // Run ends within this statement, so the local `stream` outlives the loop.
  return FrameLoop(job, source, stream, pattern, control).Run();
}
