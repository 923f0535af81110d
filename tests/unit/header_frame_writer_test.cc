#include "mp3/header_frame_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mp3/crc16.h"
#include "mp3/reservoir.h"
#include "mp3/frame_header.h"
#include "support/bitwise_crc16.h"
#include "support/mp3_builder.h"
#include "support/temp_dir.h"

namespace {

uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

TEST(HeaderFrameWriterTest, PicksABitRateThatHoldsTheTags) {
  const struct {
    FrameSpec spec;
    bool keep;
    int index;  // of the header frame
  } kCases[] = {
      // MPEG 1 stereo needs 4 + 32 + 156 bytes: 64 kbps is the lowest.
      {FrameSpec{}, true, 9},
      {FrameSpec{}, false, 5},
      {FrameSpec{3, 1, 1}, true, 5},
      // MPEG 2 mono: 4 + 9 + 156 bytes, 56 kbps at 22.05 kHz.
      {FrameSpec{2, 1, 1, 0, false, false, 3}, true, 7},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.index);
    FrameSpec audio = c.spec;
    audio.crc = true;
    audio.padding = true;
    const std::string header = FrameHeaderBytes(audio);
    std::vector<uint8_t> frame =
        HeaderFrameFor(reinterpret_cast<const uint8_t*>(header.data()), c.keep);
    ASSERT_FALSE(frame.empty());
    FrameHeader h;
    ASSERT_TRUE(ParseFrameHeader(frame.data(), &h));
    EXPECT_EQ(h.bitrate_index, c.index);
    EXPECT_FALSE(h.crc);
    EXPECT_FALSE(h.padding);
    EXPECT_EQ(h.version, audio.version);
    EXPECT_EQ(h.channel_mode, audio.channel_mode);
    EXPECT_EQ(static_cast<int>(frame.size()), FrameLength(h));
  }
  FrameSpec layer2;
  layer2.layer = 2;
  const std::string header = FrameHeaderBytes(layer2);
  EXPECT_TRUE(
      HeaderFrameFor(reinterpret_cast<const uint8_t*>(header.data()), true)
          .empty());
}

TEST(HeaderFrameWriterTest, FieldsLandWhereLameWritesThem) {
  FrameSpec audio;
  audio.version = 2;
  audio.channel_mode = 3;
  const std::string header = FrameHeaderBytes(audio);
  std::vector<uint8_t> frame =
      HeaderFrameFor(reinterpret_cast<const uint8_t*>(header.data()), false);
  HeaderFrameFields f;
  f.vbr = true;
  f.frames = 1234;
  f.bytes = 567890;
  for (size_t i = 0; i < kXingTocEntries; ++i)
    f.toc[i] = static_cast<uint8_t>(2 * i);
  f.quality = 57;
  memcpy(f.lame, "Lavf58.76", kLameEncoderSize);
  f.lame[9] = 0x24;
  f.delay = 4095;
  f.padding = 1;
  f.music_crc = 0xBEEF;
  ASSERT_TRUE(FillHeaderFrame(f, &frame));
  const uint8_t* tag = frame.data() + 4 + 9;
  EXPECT_EQ(memcmp(tag, "Xing", 4), 0);
  EXPECT_EQ(Be32(tag + 4), 15u);
  EXPECT_EQ(Be32(tag + 8), 1234u);
  EXPECT_EQ(Be32(tag + 12), 567890u);
  EXPECT_EQ(tag[16 + 99], 198);
  EXPECT_EQ(Be32(tag + 116), 57u);
  const uint8_t* lame = tag + 120;
  EXPECT_EQ(memcmp(lame, "Lavf58.76", 9), 0);
  EXPECT_EQ(lame[9], 0x24);
  EXPECT_EQ(lame[21], 0xFF);
  EXPECT_EQ(lame[22], 0xF0);
  EXPECT_EQ(lame[23], 0x01);
  EXPECT_EQ(Be32(lame + 28), 567890u);
  EXPECT_EQ(lame[32] << 8 | lame[33], 0xBEEF);
  const size_t crc_at = 4 + 9 + 120 + 34;
  EXPECT_EQ(lame[34] << 8 | lame[35], BitwiseCrc16(frame.data(), crc_at));
  // The side information is all zero: a decoder that plays the frame finds
  // no main data and gives silence.
  for (size_t i = 4; i < 4 + 9; ++i) EXPECT_EQ(frame[i], 0) << i;

  // An encoder string that decoders do not know is replaced.
  memcpy(f.lame, "GOGO1.00 ", kLameEncoderSize);
  ASSERT_TRUE(FillHeaderFrame(f, &frame));
  EXPECT_EQ(memcmp(lame, kLameDefaultEncoder, kLameEncoderSize), 0);
  std::vector<uint8_t> short_frame(frame.begin(), frame.begin() + 100);
  EXPECT_FALSE(FillHeaderFrame(f, &short_frame));
}

TEST(HeaderFrameWriterTest, WithoutLameExtensionTheXingTagEndsTheFrame) {
  FrameSpec audio;
  const std::string header = FrameHeaderBytes(audio);
  std::vector<uint8_t> frame =
      HeaderFrameFor(reinterpret_cast<const uint8_t*>(header.data()), false);
  HeaderFrameFields f;
  f.vbr = true;
  f.frames = 1234;
  f.bytes = 567890;
  for (size_t i = 0; i < kXingTocEntries; ++i)
    f.toc[i] = static_cast<uint8_t>(2 * i);
  f.quality = 57;
  f.lame_extension = false;
  ASSERT_TRUE(FillHeaderFrame(f, &frame));
  // Flags 15: frames, bytes, seek table and quality; nothing after them.
  const uint8_t* tag = frame.data() + 4 + 32;
  EXPECT_EQ(memcmp(tag, "Xing", 4), 0);
  EXPECT_EQ(Be32(tag + 4), 15u);
  EXPECT_EQ(Be32(tag + 8), 1234u);
  EXPECT_EQ(Be32(tag + 12), 567890u);
  EXPECT_EQ(tag[16 + 99], 198);
  EXPECT_EQ(Be32(tag + 116), 57u);
  for (size_t i = 120; i < 120 + kLameExtensionSize; ++i)
    EXPECT_EQ(tag[i], 0) << i;
}

TEST(SeekTableTest, SpreadsTheFramesOverTheBytes) {
  SeekTable table;
  // 100000 frames of 400 bytes after a header frame of 400 bytes: each
  // entry i lies at frame i * 1000.
  for (uint64_t k = 0; k < 100000; ++k) table.Add(400 + 400 * k);
  EXPECT_EQ(table.frames(), 100000u);
  uint8_t toc[kXingTocEntries];
  table.Write(400 + 400 * 100000, toc);
  for (size_t i = 0; i < kXingTocEntries; ++i) {
    const uint64_t want = (400 + 400 * 1000 * i) * 256 / (400 + 400 * 100000);
    EXPECT_NEAR(toc[i], want, 1) << i;
  }
  SeekTable empty;
  empty.Write(0, toc);
  EXPECT_EQ(toc[50], 128);
}

// lame's own header frames, rebuilt from the fields they hold: the writer
// must give the same bytes, seek table within one step.
TEST(HeaderFrameWriterTest, RebuildsLamesOwnHeaderFrames) {
  const char* dir = getenv("QUARNEL_FIXTURES");
  if (!dir || !*dir) GTEST_SKIP() << "QUARNEL_FIXTURES is not set";
  for (const char* name : {"cbr128.mp3", "vbr.mp3", "mpeg25_32.mp3"}) {
    SCOPED_TRACE(name);
    const std::string bytes = ReadBytes(std::string(dir) + "/" + name);
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    FrameHeader h;
    ASSERT_TRUE(ParseFrameHeader(b, &h));
    const size_t first = static_cast<size_t>(FrameLength(h));
    const uint8_t* tag = b + 4 + SideInfoLength(h);
    const bool vbr = memcmp(tag, "Xing", 4) == 0;
    ASSERT_TRUE(vbr || memcmp(tag, "Info", 4) == 0);

    HeaderFrameFields f;
    f.vbr = vbr;
    memcpy(f.lame, tag + 120, kLameExtensionSize);
    const uint8_t* lame = tag + 120;
    f.delay = (lame[21] << 4) | (lame[22] >> 4);
    f.padding = ((lame[22] & 15) << 8) | lame[23];
    f.quality = Be32(tag + 116);
    // What lame counted, counted again by walking the frames.
    SeekTable table;
    size_t at = first;
    while (at + 4 <= bytes.size()) {
      FrameHeader fh;
      ASSERT_TRUE(ParseFrameHeader(b + at, &fh)) << at;
      table.Add(at);
      at += static_cast<size_t>(FrameLength(fh));
    }
    ASSERT_EQ(at, bytes.size());
    f.frames = static_cast<uint32_t>(table.frames());
    f.bytes = bytes.size();
    table.Write(f.bytes, f.toc);
    f.music_crc = Crc16(0, b + first, bytes.size() - first);
    EXPECT_EQ(f.frames, Be32(tag + 8));
    EXPECT_EQ(f.bytes, Be32(tag + 12));
    EXPECT_EQ(f.music_crc, lame[32] << 8 | lame[33]);
    for (size_t i = 0; i < kXingTocEntries; ++i) {
      EXPECT_NEAR(f.toc[i], tag[16 + i], 1) << i;
    }
    memcpy(f.toc, tag + 16, kXingTocEntries);

    std::vector<uint8_t> frame = HeaderFrameFor(b + first, !vbr);
    ASSERT_EQ(frame.size() >= 4, true);
    if (!vbr) {
      ASSERT_EQ(frame.size(), first);
    }
    ASSERT_TRUE(FillHeaderFrame(f, &frame));
    // The tags and everything after the header, byte for byte (lame picks
    // 128 kbps for a VBR header frame, the writer the lowest that fits).
    const size_t tags_end = 4 + SideInfoLength(h) + 156;
    EXPECT_EQ(memcmp(frame.data() + 4, b + 4, tags_end - 4 - 2), 0);
    if (!vbr) {
      EXPECT_EQ(memcmp(frame.data() + tags_end, b + tags_end, first - tags_end),
                0);
      EXPECT_EQ(memcmp(frame.data(), b, 3), 0);
    }
    // The tag CRC covers the frame's bytes before it, as lame computes it
    // over its own header (whose mode extension may differ from the first
    // audio frame's).
    EXPECT_EQ(Crc16(0, b, tags_end - 2), lame[34] << 8 | lame[35]);
    EXPECT_EQ(Crc16(0, frame.data(), tags_end - 2),
              frame[tags_end - 2] << 8 | frame[tags_end - 1]);
  }
}

}  // namespace
