/*
 * Recognises a stream's header frame and reads its counts, encoder delay and padding into a
 * HeaderFrame. ReadHeaderFrame fetches the frame in one read, then tries the Xing letters at their
 * one or two possible places and the VBRI letters last; the first match wins. The parsers work on
 * that buffer alone and take its length as their limit, so no field is read past the bytes that
 * arrived.
 */
#include "mp3/header_frame.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kVbriOffset = 4 + 32;
constexpr int kVbriFields = 26;  // letters to the seek table's frame count
// Larger than any Layer III frame (1441 bytes at 320 kbps and 32 kHz, 2881 at
// 160 kbps and 8 kHz).
constexpr int kLargestFrame = 2881 + 1;

uint32_t BigEndian32(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
         static_cast<uint32_t>(b[2]) << 8 | static_cast<uint32_t>(b[3]);
}

uint32_t BigEndian16(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) << 8 | b[1];
}

// The LAME extension at `b` (kLameExtensionSize bytes), when its encoder name
// says it is one.
void ReadLameExtension(const uint8_t* b, HeaderFrame* frame) {
  if (!IsKnownLameEncoder(b)) return;
  frame->lame = true;
  memcpy(frame->encoder, b, 9);
  frame->encoder[9] = '\0';
  memcpy(frame->lame_bytes, b, kLameExtensionSize);
  const uint8_t* delay = b + kLameDelayPaddingAt;
  // Two 12-bit values share three bytes: 24 04 5C gives 0x240 = 576 for the delay and 0x45C = 1116
  // for the padding.
  frame->encoder_delay = static_cast<int>(delay[0] << 4 | delay[1] >> 4);
  frame->encoder_padding = static_cast<int>((delay[1] & 0x0F) << 8 | delay[2]);
  frame->music_length = BigEndian32(b + kLameMusicLengthAt);
}

bool ReadXing(const uint8_t* b, int length, int at, HeaderFrame* frame) {
  if (at + 8 > length) return false;
  const bool xing = memcmp(b + at, "Xing", 4) == 0;
  if (!xing && memcmp(b + at, "Info", 4) != 0) return false;
  frame->kind = xing ? HeaderFrameKind::kXing : HeaderFrameKind::kInfo;
  frame->marker_offset = at;
  const uint32_t flags = BigEndian32(b + at + 4);
  // The fields lie packed in flag order, so an absent one moves the later ones up; the cursor has
  // to advance for each flag that is set, even for the seek table, whose bytes are not kept.
  int field = at + 8;
  if (flags & kXingHasFrames) {
    // The letters have matched by now, so a tag cut short still counts as a header frame, with the
    // remaining fields left at their defaults.
    if (field + 4 > length) return true;
    frame->frames = BigEndian32(b + field);
    field += 4;
  }
  if (flags & kXingHasBytes) {
    if (field + 4 > length) return true;
    frame->bytes = BigEndian32(b + field);
    field += 4;
  }
  if (flags & kXingHasToc) {
    if (field + static_cast<int>(kXingTocEntries) > length) return true;
    frame->has_toc = true;
    field += static_cast<int>(kXingTocEntries);
  }
  if (flags & kXingHasQuality) {
    if (field + 4 > length) return true;
    frame->quality = static_cast<int>(BigEndian32(b + field));
    field += 4;
  }
  if (field + static_cast<int>(kLameExtensionSize) <= length) {
    ReadLameExtension(b + field, frame);
  }
  return true;
}

bool ReadVbri(const uint8_t* b, int length, HeaderFrame* frame) {
  if (kVbriOffset + kVbriFields > length ||
      memcmp(b + kVbriOffset, "VBRI", 4) != 0) {
    return false;
  }
  const uint8_t* v = b + kVbriOffset;
  frame->kind = HeaderFrameKind::kVbri;
  frame->marker_offset = kVbriOffset;
  // Sets a delay while lame stays false and the padding stays -1, so a delay alone does not show
  // that a LAME extension was read.
  frame->encoder_delay = static_cast<int>(BigEndian16(v + 6));
  frame->quality = static_cast<int>(BigEndian16(v + 8));
  frame->bytes = BigEndian32(v + 10);
  frame->frames = BigEndian32(v + 14);
  frame->has_toc = BigEndian16(v + 18) > 0;
  return true;
}

}  // namespace

bool IsKnownLameEncoder(const uint8_t name[kLameEncoderSize]) {
  return memcmp(name, "LAME", 4) == 0 || memcmp(name, "Lavf", 4) == 0 ||
         memcmp(name, "Lavc", 4) == 0;
}

bool ReadHeaderFrame(ByteSource& src, int64_t offset, const FrameHeader& h,
                     HeaderFrame* frame) {
  *frame = HeaderFrame();
  if (h.layer != kLayer3) return false;
  // A free-format frame names no length: look as far as the largest one.
  int length = FrameLength(h);
  if (length <= 0) length = kLargestFrame;
  uint8_t b[kLargestFrame];
  int64_t got = src.ReadAt(offset, b, std::min(length, kLargestFrame));
  if (got <= 0) return false;
  // A short read lowers the limit for the parsers below; the rest of b is uninitialised.
  length = static_cast<int>(got);
  const int side = 4 + SideInfoLength(h);
  if (ReadXing(b, length, side, frame)) return true;
  if (h.crc && ReadXing(b, length, side + 2, frame)) return true;
  if (ReadVbri(b, length, frame)) return true;
  *frame = HeaderFrame();
  return false;
}
