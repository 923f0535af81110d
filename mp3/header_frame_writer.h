#ifndef QUARNEL_MP3_HEADER_FRAME_WRITER_H_
#define QUARNEL_MP3_HEADER_FRAME_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mp3/header_frame.h"

// Writes the header frame (read by mp3/header_frame.h) that opens a stream:
// a Layer III frame without audio whose body, right after its side
// information, holds a Xing tag ("Xing"
// for a variable bit rate, "Info" for a constant one) with the stream's
// frame and byte counts, a 100-entry seek table and a quality, then the
// 36-byte LAME extension with the encoder string, the encoder delay and
// padding, the music length and two CRC-16s. Laid out as lame writes it:
//
//   Xing tag   "Xing"/"Info", flags (15: all four fields), frames, bytes,
//              seek table, quality: 4 + 4 + 4 + 4 + 100 + 4 bytes
//   LAME ext.  encoder string (9), revision and VBR method, lowpass, peak
//              (4), two replay gains (2 + 2), flags and ATH, bit rate,
//              delay and padding (12 bits each), misc, MP3 gain, preset
//              (2), music length (4), music CRC (2), tag CRC (2)
//
// The frame count leaves out the header frame; the byte count and the
// music length run from the header frame's first byte to the end of the
// audio; the seek table gives, for each hundredth of the frames, where
// that frame begins in 256ths of the byte count; the music CRC covers the
// audio frames after the header frame; the tag CRC the header frame's
// bytes before it.

constexpr size_t kXingTagSize = 120;
// A source without a known encoder name gets this one, so that decoders
// read the delay and padding.
constexpr const char* kLameDefaultEncoder = "LAME3.100";

struct HeaderFrameFields {
  bool vbr = false;
  uint32_t frames = 0;  // audio frames after the header frame
  uint64_t bytes = 0;   // header frame and audio frames
  uint8_t toc[kXingTocEntries] = {};
  uint32_t quality = 0;
  // Without the LAME extension its 36 bytes stay zero: no decoder reads a
  // delay or padding there.
  bool lame_extension = true;
  // The LAME extension as the source has it (its encoder string and
  // settings), or all zero; the writer sets its delay, padding, music
  // length and both CRCs, and puts kLameDefaultEncoder in place of an
  // encoder string that decoders would not know.
  uint8_t lame[kLameExtensionSize] = {};
  int delay = 0;    // 0 to 4095
  int padding = 0;  // 0 to 4095
  uint16_t music_crc = 0;
};

// The header frame for a stream whose audio frames begin with the header
// `audio`: the same version, sampling frequency, channel mode, copyright,
// original and emphasis, no CRC and no padding; the bitrate index of
// `audio` when the frame holds the tags at that rate and `keep_bitrate`
// (a constant-bit-rate stream stays one), otherwise the lowest index that
// holds them. Empty when `audio` is no Layer III header.
std::vector<uint8_t> HeaderFrameFor(const uint8_t audio[4], bool keep_bitrate);

// A frame of the stream whose audio frames begin with `audio` (with its
// bitrate index, no CRC, no padding; with `as_long`, its padding too, so
// that it is as long as that frame) whose side information and main data
// are all zero: it decodes to silence and leaves the decoder as it was at
// the start of the stream. Empty when `audio` is no Layer III header of a
// tabled bit rate.
std::vector<uint8_t> SilentFrameFor(const uint8_t audio[4],
                                    bool as_long = false);

// Whether the `length` bytes at `frame` are a frame that SilentFrameFor
// makes: a Layer III header without CRC, that long, and zeros after it.
bool IsSilentFrame(const uint8_t* frame, size_t length);

// Writes `fields` into `frame`, a frame from HeaderFrameFor (its header and
// length tell where the tags go). False when `frame` is too short.
bool FillHeaderFrame(const HeaderFrameFields& fields,
                     std::vector<uint8_t>* frame);

// Collects where the frames of a stream begin while it is walked once, in
// bounded memory, and gives the seek table when the stream is complete.
class SeekTable {
 public:
  // The next frame begins `offset` bytes after the header frame's start.
  void Add(uint64_t offset);
  uint64_t frames() const { return frames_; }
  // The table for a stream of `bytes` bytes (the header frame included).
  void Write(uint64_t bytes, uint8_t toc[kXingTocEntries]) const;

 private:
  static constexpr size_t kKept = 512;
  uint64_t kept_[kKept];  // where frames 0, step, 2 step ... begin
  size_t count_ = 0;
  uint64_t step_ = 1;  // a power of two
  uint64_t frames_ = 0;
};

#endif  // QUARNEL_MP3_HEADER_FRAME_WRITER_H_
