#ifndef QUARNEL_MP3_STREAM_MAP_H_
#define QUARNEL_MP3_STREAM_MAP_H_

#include <cstdint>
#include <vector>

#include "mp3/frame_header.h"
#include "mp3/header_frame.h"
#include "mp3/tags.h"
#include "platform/byte_source.h"

// One file mapped once, front to back:
//
//   [0, leading_end)                 leading ID3v2 blocks
//   [leading_end, stream_begin)      junk: bytes that are no confirmed frame
//   [stream_begin, audio_begin)      the header frame, when there is one
//   [audio_begin, audio_end)         the audio frames
//   [audio_end, size)                trailing tags (`trailing`, in file order)
//
// Zero bytes between the last frame and the trailing tags (a download
// padded out, a file grown in advance) lie in [frames_end, audio_end): they
// are no audio, but a split keeps them as bytes of its last track.
//
// A frame header counts only when it is confirmed: a chain of it and at
// least kChainFollowers more headers of the same stream, each where the
// frame before ends. A shorter chain counts only when its last frame ends
// exactly at the end of the audio, so that a real file of a few frames is
// still read; a header whose frame merely runs into the end proves nothing.
// The stream begins at the first such header after which MPEG audio runs on
// through the file: confirmed headers are found at a good share of a few
// dozen places sampled across the audio (audio that repeats itself, such as
// a synthesised tone in a WAV file, holds chains too). It must begin within
// kMostJunk bytes after the leading tags: a file that holds no stream there
// is no MPEG audio file, and is not read further.
//
// An APE tag without a header, whose size no header confirms, is checked
// against its items; when they do not fill it (the size lies), the tag
// begins where the audio frames before its footer end.

constexpr int kChainFollowers = 3;
constexpr int64_t kMostJunk = 16 << 20;

enum class MapStatus {
  kOk,
  kNoStream,   // empty, or no confirmed frame header between the tags
  kReadError,  // the size or the bytes could not be read
};

// What the search for the stream saw of the letters "Xing" on its way, so
// that a test for them needs no second pass over those bytes.
struct XingSeen {
  int64_t first = -1;   // where the first of them begin, -1 when none
  int64_t scanned = 0;  // the search looked at every position before this
};

struct StreamMap {
  int64_t size = 0;
  int64_t leading_end = 0;
  int64_t stream_begin = 0;     // the first confirmed header
  FrameHeader stream_header{};  // its header
  HeaderFrame header_frame;     // kind kNone without one
  int64_t audio_begin = 0;
  FrameHeader audio_header{};  // of the frame at audio_begin; the header
                               // frame's when no audio frame follows it
  int64_t audio_end = 0;       // where the trailing tags begin; set also
                               // when no stream was found
  int64_t frames_end = 0;      // where the last audio frame ends: audio_end,
                               // or less when zero bytes follow that frame
  std::vector<TagSpan> trailing;
  int64_t id3v1_offset = -1;  // of the trailing ID3v1 tag, -1 without
  // Frames sampled across the audio have different bit rates (the header
  // frame's does not count, nor the first header of a sampled chain: see
  // PlaceSample).
  bool bit_rates_vary = false;
  XingSeen xing_seen;

  bool has_id3v1() const { return id3v1_offset >= 0; }
  bool has_header_frame() const {
    return header_frame.kind != HeaderFrameKind::kNone;
  }
};

// Whether the mapped stream is free format: its first header, or the first
// audio frame's, has bitrate index 0. Such frames name no bit rate and so
// no length: a walk cannot step from frame to frame, and every job that
// cuts or joins frames refuses the stream.
bool FreeFormatStream(const StreamMap& map);

// Maps the tags of `src` only: size, leading_end, audio_end (the trailing
// tags' begin), trailing and id3v1_offset; the stream is not looked for
// (stream_begin == audio_begin == audio_end). kOk or kReadError.
MapStatus MapTags(ByteSource& src, StreamMap* map);

// Maps `src`. On kOk every field is set; on kNoStream the size, the leading
// and the trailing tags are (audio_begin == audio_end == frames_end == the
// trailing tags' begin). Besides the search, a few dozen small reads spread
// over the file: a bounded part of it is read, whatever its size.
MapStatus MapStream(ByteSource& src, StreamMap* map);

// The first position in [from, limit) (limit -1: `end`) that holds a
// confirmed frame header within [from, end). With `bitrate_index` >= 0 every
// header of the chain must have that bitrate index. Fills `h` when given. -1
// when there is none, kSearchReadFailed when a read fails. Reads in blocks that
// grow from 4 KiB.
constexpr int64_t kSearchReadFailed = -2;
int64_t FindConfirmedHeader(ByteSource& src, int64_t from, int64_t end,
                            int bitrate_index, FrameHeader* h = nullptr,
                            int64_t limit = -1);

// What the sampling of MapStream sees at one place of the audio.
struct PlaceSample {
  int64_t at = -1;          // the first confirmed header within kSampleReach
  FrameHeader header{};     // that header
  int64_t free_length = 0;  // its frame length, when it is free format
  // The frames that its chain steps to, past that first header, are of
  // `stream`'s stream and one has a bit rate other than `stream`'s. The
  // first header's own bit rate does not count: a header-like pattern
  // inside a frame can begin a chain that lands on the real frames.
  bool other_bit_rate = false;
};
constexpr int64_t kSampleReach = 4096;

// Samples `place` for a chain of the stream of `stream` before `end`:
// 1 found, 0 none within reach, -1 read error.
int SamplePlace(ByteSource& src, const FrameHeader& stream, int64_t place,
                int64_t end, PlaceSample* sample);

#endif  // QUARNEL_MP3_STREAM_MAP_H_
