#ifndef QUARNEL_SPLIT_STREAM_PROBE_H_
#define QUARNEL_SPLIT_STREAM_PROBE_H_

#include <cstdint>

#include "app/property_list.h"
#include "platform/byte_source.h"
#include "split/frame_header.h"

// Examines a source before a split: is it a constant-bit-rate MPEG audio
// Layer III stream, where does its audio start and end, what is its bit rate.

enum ProbeStatus {
  kProbeOk,
  kProbeVbr,          // "Xing" seen before or in the window of the first frame
  kProbeNotLayer3,    // the first frame header is Layer I or II
  kProbeFreeFormat,   // the first frame has bitrate index 0
  kProbeInvalid,      // empty, unreadable, or no frame header at all
};

struct StreamInfo {
  int64_t size = 0;           // bytes in the source
  int64_t id3v2_size = 0;     // bytes of leading ID3v2 blocks, 0 without
  int64_t header_offset = 0;  // offset of the first confirmed frame header
  bool info_frame = false;    // that frame carries a Xing/LAME "Info" tag
  int64_t first_frame = 0;    // where the audio starts: the header, or the
                              // frame after an "Info" frame
  bool has_id3v1 = false;
  int64_t audio_end = 0;      // size, less 128 with an ID3v1 tag
  FrameHeader header{};       // of the frame at first_frame
  int bit_rate_kbps = 0;      // Layer III table of the header's version
  int bit_rate_index = 0;
  int sample_rate_hz = 0;
};

// Scans `src` for its first frame. Leading ID3v2 blocks are passed over by
// their declared size. A position counts as a frame header only when the
// header test passes and the frame it begins is followed by another header
// of the same version and layer (or there is no room left for one). The
// search for headers ends where an ID3v1 tag begins. On kProbeOk every field
// of `info` is set; otherwise `info` is partly filled.
ProbeStatus ProbeStream(ByteSource& src, StreamInfo* info);

// ProbeStream, then, on success, records the bitrate index, the bit rate and
// the first-frame offset in `list` (keys 2, 1, 3, in this order), replacing
// the values of an earlier source. On a refusal the list is unchanged.
ProbeStatus ProbeMp3Stream(ByteSource& src, PropertyList list,
                           StreamInfo* info = nullptr);

// The message that the user sees for a refusal ("" for kProbeOk), and
// whether it is shown with the warning icon (else the information icon).
const char* ProbeMessage(ProbeStatus status);
bool ProbeMessageIsWarning(ProbeStatus status);

// The first position in [from, end) that holds a confirmed frame header: the
// header test passes and, at the frame's length, another header of the same
// version and layer follows (with `bitrate_index` >= 0: both headers have that
// bitrate index), or there is no room for one before `end`. Fills `h` when
// given. -1 when there is none or a read fails. Reads in large blocks.
int64_t FindConfirmedHeader(ByteSource& src, int64_t from, int64_t end,
                            int bitrate_index, FrameHeader* h = nullptr);

// Total bytes of the ID3v2 block at `offset` (header, body and footer), or 0
// when none starts there.
int64_t Id3v2BlockSize(ByteSource& src, int64_t offset);

// Reads the last 128 bytes of `src` into `tag`. False when the source is
// shorter than 128 bytes (`tag` untouched). Otherwise true, and tag[0] is 0
// unless the 128 bytes were read and begin with "TAG".
bool ReadId3v1Tag(ByteSource& src, uint8_t tag[128]);

// True when the frame at `offset` (whose header is `h`) carries a Xing or
// LAME "Info" tag: the letters "Xing" or "Info" right after its side
// information. Sets `*is_vbr` to true for "Xing".
bool HasXingFrame(ByteSource& src, int64_t offset, const FrameHeader& h,
                  bool* is_vbr = nullptr);

#endif  // QUARNEL_SPLIT_STREAM_PROBE_H_
