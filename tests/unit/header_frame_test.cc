/*
 * Checks how the first frame of a stream is told apart as a Xing, Info or VBRI header frame or as
 * plain audio. Each test builds the frame's bytes in memory, parses the frame header from them,
 * then hands that header with a source over the same bytes to ReadHeaderFrame, whose result
 * depends on both. The accepting tests compare the decoded fields with the numbers written in; the
 * refusing one expects a reset result.
 */
#include "mp3/header_frame.h"

#include <gtest/gtest.h>

#include <string>

#include "support/mp3_builder.h"

namespace {

const FrameSpec kCbr;  // MPEG 1 stereo: 32 bytes of side information

// Overwrites four bytes in place, most significant first; the string must already reach at + 4.
void Put32(std::string* s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    (*s)[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// A Xing frame with every field and lame's extension: 1152 samples of delay
// and 1000 of padding.
std::string FullXing(const FrameSpec& f, size_t at, const char marker[4]) {
  std::string frame = Frame(f);
  frame.replace(at, 4, marker, 4);
  // The four low flag bits announce frames, bytes, seek table and quality, so all four fields are
  // present and the quality lies at 16 + 100 = 116.
  Put32(&frame, at + 4, 0x0F);
  Put32(&frame, at + 8, 1234);     // frames
  Put32(&frame, at + 12, 567890);  // bytes
  // 100 bytes of seek table, then the quality
  Put32(&frame, at + 116, 57);
  const size_t lame = at + 120;
  frame.replace(lame, 9, "LAME3.100");
  // Delay and padding are 12 bits each, packed into three bytes: 1152 is 0x480 and 1000 is 0x3E8,
  // which gives 48 03 E8.
  frame[lame + 21] = static_cast<char>(1152 >> 4);
  frame[lame + 22] = static_cast<char>((1152 & 0x0F) << 4 | 1000 >> 8);
  frame[lame + 23] = static_cast<char>(1000 & 0xFF);
  Put32(&frame, lame + 28, 567890);
  return frame;
}

TEST(HeaderFrame, ReadsXingInfoAndLameFields) {
  FrameSpec crc = kCbr;
  crc.crc = true;
  FrameSpec mono2 = kCbr;
  mono2.version = 2;
  mono2.channel_mode = 3;  // 9 bytes of side information
  const struct {
    const char* name;
    FrameSpec spec;
    // Marker offset from the frame's start: 4 header bytes plus the side information, so 4 + 32 =
    // 36 or 4 + 9 = 13; counting the 2 CRC bytes gives 38.
    size_t at;
    const char* marker;
    HeaderFrameKind kind;
  } kCases[] = {
      {"Xing", kCbr, 36, "Xing", HeaderFrameKind::kXing},
      {"Info", kCbr, 36, "Info", HeaderFrameKind::kInfo},
      {"Info with CRC, where lame writes it", crc, 36, "Info",
       HeaderFrameKind::kInfo},
      {"Info with CRC, after the CRC", crc, 38, "Info", HeaderFrameKind::kInfo},
      {"MPEG 2 mono", mono2, 13, "Info", HeaderFrameKind::kInfo},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string bytes = FullXing(c.spec, c.at, c.marker) + Frames(c.spec, 3);
    MemorySource src(bytes);
    FrameHeader h;
    ASSERT_TRUE(
        ParseFrameHeader(reinterpret_cast<const uint8_t*>(bytes.data()), &h));
    HeaderFrame frame;
    ASSERT_TRUE(ReadHeaderFrame(src, 0, h, &frame));
    EXPECT_EQ(frame.kind, c.kind);
    EXPECT_EQ(frame.variable(), c.kind == HeaderFrameKind::kXing);
    EXPECT_EQ(frame.marker_offset, static_cast<int>(c.at));
    EXPECT_EQ(frame.frames, 1234);
    EXPECT_EQ(frame.bytes, 567890);
    EXPECT_TRUE(frame.has_toc);
    EXPECT_EQ(frame.quality, 57);
    EXPECT_TRUE(frame.lame);
    EXPECT_STREQ(frame.encoder, "LAME3.100");
    EXPECT_EQ(frame.encoder_delay, 1152);
    EXPECT_EQ(frame.encoder_padding, 1000);
    EXPECT_EQ(frame.music_length, 567890);
  }
}

TEST(HeaderFrame, ReadsVbri) {
  std::string bytes = VbriFrame(kCbr, 300, 125000);
  MemorySource src(bytes);
  FrameHeader h;
  ASSERT_TRUE(
      ParseFrameHeader(reinterpret_cast<const uint8_t*>(bytes.data()), &h));
  HeaderFrame frame;
  ASSERT_TRUE(ReadHeaderFrame(src, 0, h, &frame));
  EXPECT_EQ(frame.kind, HeaderFrameKind::kVbri);
  EXPECT_TRUE(frame.variable());
  EXPECT_EQ(frame.frames, 300);
  EXPECT_EQ(frame.bytes, 125000);
  EXPECT_EQ(frame.encoder_delay, 576);
}

TEST(HeaderFrame, AudioFramesAreNone) {
  FrameSpec layer2 = kCbr;
  layer2.layer = 2;
  std::string misplaced = Frame(kCbr);
  misplaced.replace(40, 4, "Xing");  // neither place
  std::string crc_only_late = Frame(kCbr);
  // Offset 38 counts only when the header announces a CRC.
  crc_only_late.replace(38, 4, "Info");  // 2 bytes late without a CRC
  const struct {
    const char* name;
    std::string bytes;
  } kCases[] = {
      {"audio", Frame(kCbr)},
      {"Layer II", XingFrame(layer2, "Xing")},
      {"the letters elsewhere", misplaced},
      {"the CRC place without a CRC", crc_only_late},
      {"a frame cut short", XingFrame(kCbr, "Xing").substr(0, 30)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    MemorySource src(c.bytes);
    FrameHeader h;
    ASSERT_TRUE(
        ParseFrameHeader(reinterpret_cast<const uint8_t*>(c.bytes.data()), &h));
    HeaderFrame frame;
    // A stale value, to show that a refusal also clears what the caller's struct held before.
    frame.frames = 5;
    EXPECT_FALSE(ReadHeaderFrame(src, 0, h, &frame));
    EXPECT_EQ(frame.kind, HeaderFrameKind::kNone);
    EXPECT_EQ(frame.frames, -1);
  }
}

}  // namespace
