#ifndef QUARNEL_MP3_HEADER_FRAME_H_
#define QUARNEL_MP3_HEADER_FRAME_H_

#include <cstddef>
#include <cstdint>

#include "mp3/frame_header.h"
#include "platform/byte_source.h"

// The header frame: a frame at the start of a stream that holds no audio but
// a description of the stream, written by the encoder.
//
//   Xing / Info  the letters right after the side information (and, when
//                the frame has a CRC, two bytes later, where the side
//                information then ends: encoders write either), then a
//                big-endian flag word and the fields it names: frames (1),
//                bytes (2), a 100-byte seek table (4), a quality (8).
//                "Xing" marks a variable bit rate, "Info" a constant one.
//   LAME         36 bytes after those fields: a 9-character encoder name
//                ("LAME3.100", "Lavc60.31"), then among others the encoder
//                delay and padding in samples (12 bits each) and the
//                music length in bytes.
//   VBRI         the letters 32 bytes after the header, then version, delay,
//                quality, bytes, frames and a seek table.

// The Xing tag's flag bits, its seek table, and the LAME extension's size
// and the offsets of its fields (from its first byte).
constexpr uint32_t kXingHasFrames = 1;
constexpr uint32_t kXingHasBytes = 2;
constexpr uint32_t kXingHasToc = 4;
constexpr uint32_t kXingHasQuality = 8;
constexpr size_t kXingTocEntries = 100;
constexpr size_t kLameExtensionSize = 36;
constexpr size_t kLameEncoderSize = 9;
constexpr size_t kLameDelayPaddingAt = 21;
// The delay and padding fields there have 12 bits each.
constexpr int kLameFieldMax = 4095;
constexpr size_t kLameMusicLengthAt = 28;
constexpr size_t kLameMusicCrcAt = 32;
constexpr size_t kLameTagCrcAt = 34;

// Decoders read a LAME extension's delay and padding only after one of the
// encoder names they know: "LAME", "Lavf" or "Lavc" (ffmpeg's test).
bool IsKnownLameEncoder(const uint8_t name[kLameEncoderSize]);

enum class HeaderFrameKind { kNone, kXing, kInfo, kVbri };

struct HeaderFrame {
  HeaderFrameKind kind = HeaderFrameKind::kNone;
  int marker_offset = 0;  // of the letters, from the frame's first byte
  int64_t frames = -1;    // -1 when not given
  int64_t bytes = -1;
  int quality = -1;
  bool has_toc = false;
  bool lame = false;      // the LAME extension follows
  char encoder[10] = {};  // its encoder name, NUL-terminated
  uint8_t lame_bytes[kLameExtensionSize] = {};  // the extension as it is
  int encoder_delay = -1;  // samples; -1 without the LAME extension
  int encoder_padding = -1;
  int64_t music_length = -1;  // bytes, as the LAME extension says

  bool variable() const {
    return kind == HeaderFrameKind::kXing || kind == HeaderFrameKind::kVbri;
  }
};

// Reads the header frame at `offset`, whose header is `h`. False when the
// frame there is no header frame (or cannot be read); `frame` is then
// reset.
bool ReadHeaderFrame(ByteSource& src, int64_t offset, const FrameHeader& h,
                     HeaderFrame* frame);

#endif  // QUARNEL_MP3_HEADER_FRAME_H_
