/*
 * Builds the frame that opens a stream and fills in its tags once the stream's totals are known. A
 * caller gets a zeroed frame from the audio's header, feeds SeekTable the frame offsets while it
 * walks the audio, then has the table written into the fields that FillHeaderFrame stores. The
 * frame's own header tells where the tags go, so no offset is passed along.
 */
#include "mp3/header_frame_writer.h"

#include <algorithm>
#include <cstring>

#include "mp3/crc16.h"
#include "mp3/frame_header.h"

namespace {

constexpr uint32_t kAllXingFields =
    kXingHasFrames | kXingHasBytes | kXingHasToc | kXingHasQuality;

void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

void PutBe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

// The frame size that the tags need, without a CRC: 4 + 32 + 120 + 36 = 192 bytes for MPEG 1
// stereo.
size_t TagsEnd(const FrameHeader& h) {
  return kFrameHeaderSize + SideInfoLength(h) + kXingTagSize +
         kLameExtensionSize;
}

}  // namespace

std::vector<uint8_t> HeaderFrameFor(const uint8_t audio[4], bool keep_bitrate) {
  FrameHeader h;
  if (!ParseFrameHeader(audio, &h) || h.layer != kLayer3) return {};
  uint8_t header[kFrameHeaderSize] = {audio[0], audio[1], audio[2], audio[3]};
  header[1] |= 1;     // no CRC
  // Keeps the sampling frequency and the private bit; the cleared index bits let the chosen index
  // be ORed in.
  header[2] &= 0x0D;  // no bitrate index, no padding
  const size_t needed = TagsEnd(h);
  for (int index = 1; index <= 14; ++index) {
    // Starts at the source's own index, yet still moves up when that frame is too short. At 44.1
    // kHz MPEG 1 stereo without this, 56 kbit/s (182 bytes) fails and 64 (208) is taken.
    if (keep_bitrate && h.bitrate_index != 0 && index < h.bitrate_index) {
      continue;
    }
    FrameHeader candidate = h;
    candidate.bitrate_index = index;
    candidate.padding = false;
    candidate.crc = false;
    const int length = FrameLength(candidate);
    if (length <= 0 || static_cast<size_t>(length) < needed) continue;
    std::vector<uint8_t> frame(static_cast<size_t>(length), 0);
    memcpy(frame.data(), header, kFrameHeaderSize);
    frame[2] = static_cast<uint8_t>(frame[2] | (index << 4));
    return frame;
  }
  return {};
}

std::vector<uint8_t> SilentFrameFor(const uint8_t audio[4], bool as_long) {
  FrameHeader h;
  if (!ParseFrameHeader(audio, &h) || h.layer != kLayer3) return {};
  h.crc = false;
  // Decided before the length is computed, so that the header's padding bit and the frame's size
  // agree.
  h.padding = h.padding && as_long;
  const int length = FrameLength(h);
  if (length < MainDataOffset(h)) return {};
  std::vector<uint8_t> frame(static_cast<size_t>(length), 0);
  memcpy(frame.data(), audio, kFrameHeaderSize);
  frame[1] |= 1;
  if (!h.padding) frame[2] &= 0xFD;
  return frame;
}

bool IsSilentFrame(const uint8_t* frame, size_t length) {
  FrameHeader h;
  if (length < kFrameHeaderSize || !ParseFrameHeader(frame, &h) ||
      h.layer != kLayer3 || h.crc ||
      FrameLength(h) != static_cast<int>(length)) {
    return false;
  }
  return std::all_of(frame + kFrameHeaderSize, frame + length,
                     [](uint8_t b) { return b == 0; });
}

bool FillHeaderFrame(const HeaderFrameFields& f, std::vector<uint8_t>* frame) {
  FrameHeader h;
  // Every check comes before the first write: a refused frame is left unchanged.
  if (frame->size() < kFrameHeaderSize ||
      !ParseFrameHeader(frame->data(), &h) || frame->size() < TagsEnd(h)) {
    return false;
  }
  uint8_t* tag = frame->data() + kFrameHeaderSize + SideInfoLength(h);
  memcpy(tag, f.vbr ? "Xing" : "Info", 4);
  const uint32_t bytes =
      static_cast<uint32_t>(std::min<uint64_t>(f.bytes, UINT32_MAX));
  uint8_t* lame = tag + kXingTagSize;
  // Clears what an earlier fill may have left, extension included.
  if (!f.lame_extension)
    memset(tag + 4, 0, kXingTagSize - 4 + kLameExtensionSize);
  PutBe32(tag + 4, kAllXingFields);
  PutBe32(tag + 8, f.frames);
  PutBe32(tag + 12, bytes);
  memcpy(tag + 16, f.toc, kXingTocEntries);
  PutBe32(tag + 16 + kXingTocEntries, f.quality);
  if (!f.lame_extension) return true;
  memcpy(lame, f.lame, kLameExtensionSize);
  // Only the 9 name bytes are replaced; the source's other settings stay.
  if (!IsKnownLameEncoder(lame)) {
    memcpy(lame, kLameDefaultEncoder, kLameEncoderSize);
  }
  const uint32_t delay =
      static_cast<uint32_t>(std::clamp(f.delay, 0, kLameFieldMax));
  const uint32_t padding =
      static_cast<uint32_t>(std::clamp(f.padding, 0, kLameFieldMax));
  // Delay 576 and padding 1000 give 0x2403E8, stored as 24 03 E8.
  const uint32_t both = (delay << 12) | padding;
  lame[kLameDelayPaddingAt] = static_cast<uint8_t>(both >> 16);
  lame[kLameDelayPaddingAt + 1] = static_cast<uint8_t>(both >> 8);
  lame[kLameDelayPaddingAt + 2] = static_cast<uint8_t>(both);
  PutBe32(lame + kLameMusicLengthAt, bytes);
  PutBe16(lame + kLameMusicCrcAt, f.music_crc);
  const size_t crc_at =
      static_cast<size_t>(lame + kLameTagCrcAt - frame->data());
  // Must come last: it covers all the bytes before it, the music CRC included.
  PutBe16(lame + kLameTagCrcAt, Crc16(0, frame->data(), crc_at));
  return true;
}

void SeekTable::Add(uint64_t offset) {
  // step_ is a power of two: a mask, not a division, for every frame.
  if ((frames_ & (step_ - 1)) == 0) {
    // At frame 512 the table is full: the even entries stay, step_ becomes 2 and frame 512 goes in
    // as entry 256.
    if (count_ == kKept) {
      for (size_t i = 0; i < kKept / 2; ++i) kept_[i] = kept_[2 * i];
      count_ = kKept / 2;
      step_ *= 2;
    }
    if ((frames_ & (step_ - 1)) == 0) kept_[count_++] = offset;
  }
  ++frames_;
}

void SeekTable::Write(uint64_t bytes, uint8_t toc[kXingTocEntries]) const {
  for (size_t i = 0; i < kXingTocEntries; ++i) {
    // With nothing to measure, the table is a straight line: entry 50 is 128.
    if (frames_ == 0 || bytes == 0) {
      toc[i] = static_cast<uint8_t>(i * 256 / kXingTocEntries);
      continue;
    }
    const uint64_t frame = i * frames_ / kXingTocEntries;
    // Takes the kept frame at or before the wanted one: of 1100 frames (step 4), entry 50 wants
    // 550 and gets 548. A nonzero frames_ means count_ is at least 1.
    const size_t k =
        std::min<size_t>(static_cast<size_t>(frame / step_), count_ - 1);
    const uint64_t at = kept_[k];
    // The cap keeps an offset at the very end from wrapping to 0.
    toc[i] = static_cast<uint8_t>(std::min<uint64_t>(at * 256 / bytes, 255));
  }
}
