#ifndef QUARNEL_SPLIT_STREAM_PROBE_H_
#define QUARNEL_SPLIT_STREAM_PROBE_H_

#include <cstdint>

#include "mp3/frame_header.h"
#include "mp3/stream_map.h"
#include "platform/byte_source.h"

// Examines a source before a split: is it a constant-bit-rate MPEG audio
// Layer III stream, where does its audio start and end, what is its bit rate.

enum ProbeStatus {
  kProbeOk,
  kProbeVbr,         // "Xing" seen before or in the window of the first
                     // frame, a Xing or VBRI header frame, or audio frames
                     // of different bit rates
  kProbeNotLayer3,   // the first frame header is Layer I or II
  kProbeFreeFormat,  // the first frame has bitrate index 0
  kProbeInvalid,     // empty, unreadable, or no confirmed frame header
};

struct StreamInfo {
  int64_t size = 0;           // bytes in the source
  int64_t id3v2_size = 0;     // bytes of leading ID3v2 blocks, 0 without
  int64_t header_offset = 0;  // offset of the first confirmed frame header
  bool info_frame = false;    // that frame is an "Info" header frame
  int64_t first_frame = 0;    // where the audio starts: the header, or the
                              // frame after the header frame
  bool has_id3v1 = false;
  int64_t audio_end = 0;   // where the trailing tags begin
  int64_t frames_end = 0;  // where the audio frames end: zero bytes
                           // after them are no audio
  FrameHeader header{};    // of the frame at first_frame
  int bit_rate_kbps = 0;   // Layer III table of the header's version
  int bit_rate_index = 0;
  int sample_rate_hz = 0;
  StreamMap map;  // the whole map of the source
};

// Maps `src` (see MapStream) and judges it. On kProbeOk every field of
// `info` is set; otherwise `info` is partly filled.
ProbeStatus ProbeStream(ByteSource& src, StreamInfo* info);

#endif  // QUARNEL_SPLIT_STREAM_PROBE_H_
