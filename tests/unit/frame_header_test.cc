/*
 * Checks the decoding of four-byte MPEG audio frame headers and the values derived from it: bit
 * rate, sample rate, frame length and side info length. Parse feeds raw words to the parser, while
 * Header fills the fields directly, so the calculations are tested without depending on the
 * parsing. The last test closes the circle by parsing a header from the builder in the support
 * code and comparing the built frame's size with the computed length.
 */
#include "mp3/frame_header.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "support/mp3_builder.h"

namespace {

bool Parse(uint32_t word, FrameHeader* h = nullptr) {
  // The header is big-endian in the stream, so the top byte of the word goes first whatever the
  // machine's byte order. A null h asks for the verdict alone.
  uint8_t b[4] = {static_cast<uint8_t>(word >> 24),
                  static_cast<uint8_t>(word >> 16),
                  static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
  return ParseFrameHeader(b, h);
}

TEST(FrameHeader, RefusesEachReservedValueAndBrokenSync) {
  // Each refused word differs from the first, accepted one in a single field, so a failure points
  // at the check for that field. For example, 0xFB is 111 11 01 1 (sync, version, layer,
  // protection) and 0xEB changes just the version to 01.
  static const struct {
    uint32_t word;
    bool ok;
    const char* what;
  } kCases[] = {
      {0xFFFB9000, true, "MPEG 1 Layer III 128 kbps 44.1 kHz"},
      {0xFFE39000, true, "MPEG 2.5"},
      {0xFFFB0000, true, "free format passes"},
      {0xFFFB9003, true, "emphasis 11 is CCITT J.17"},
      {0x7FFB9000, false, "sync bit in byte 0"},
      {0xFFDB9000, false, "last sync bit"},
      {0xFFEB9000, false, "version 01 reserved"},
      {0xFFF99000, false, "layer 00 reserved"},
      {0xFFFBF000, false, "bitrate index 15"},
      {0xFFFB9C00, false, "sampling index 11"},
      {0xFFFB9002, false, "emphasis 10"},
  };
  for (const auto& c : kCases) EXPECT_EQ(Parse(c.word), c.ok) << c.what;
}

TEST(FrameHeader, ReadsEveryField) {
  FrameHeader h;
  // MPEG 2, Layer II, CRC, index 5, 24 kHz, padded, private, mono, emph 01.
  ASSERT_TRUE(Parse(0xFFF457C1, &h));
  // Byte 0xF4 is 111 10 10 0: version 2, Layer II, and a protection bit of 0, which means that a
  // CRC is present. Byte 0x57 is 0101 01 1 1: index 5, sampling index 1, padded, private.
  EXPECT_EQ(h.version, kVersionMpeg2);
  EXPECT_EQ(h.layer, kLayer2);
  EXPECT_TRUE(h.crc);
  EXPECT_EQ(h.bitrate_index, 5);
  EXPECT_EQ(h.sample_rate_index, 1);
  EXPECT_TRUE(h.padding);
  EXPECT_EQ(h.channel_mode, 3);
  EXPECT_EQ(h.emphasis, 1);
  // The same h is used again, so this also shows that a second parse overwrites the layer and
  // turns crc back to false.
  ASSERT_TRUE(Parse(0xFFFF0000, &h));
  EXPECT_EQ(h.layer, kLayer1);
  EXPECT_FALSE(h.crc);
}

// The version is the raw two-bit value: 3 is MPEG 1, 2 is MPEG 2 and 0 is MPEG 2.5. Fields without
// a parameter stay zero, and mode 3 is mono.
FrameHeader Header(int version, int layer, int index, int sr, bool pad,
                   int mode = 0) {
  FrameHeader h{};
  h.version = version;
  h.layer = layer;
  h.bitrate_index = index;
  h.sample_rate_index = sr;
  h.padding = pad;
  h.channel_mode = mode;
  return h;
}

TEST(FrameHeader, BitRatesOfEveryTable) {
  static const struct {
    int version, layer, index, kbps;
  } kCases[] = {
      {3, kLayer1, 1, 32},   {3, kLayer1, 14, 448}, {3, kLayer2, 1, 32},
      {3, kLayer2, 14, 384}, {3, kLayer2, 4, 64},   {3, kLayer3, 1, 32},
      {3, kLayer3, 9, 128},  {3, kLayer3, 14, 320}, {2, kLayer1, 9, 144},
      {2, kLayer1, 14, 256}, {2, kLayer2, 1, 8},    {2, kLayer3, 9, 80},
      {0, kLayer3, 9, 80},   {0, kLayer3, 14, 160}, {3, kLayer3, 0, 0},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(BitRateKbps(Header(c.version, c.layer, c.index, 0, false)),
              c.kbps)
        << c.version << "/" << c.layer << "/" << c.index;
  }
  // The shortcut for Layer III must agree with the table lookup above: index 9 is 128 kbps in MPEG
  // 1 but 80 in both later versions. Index 0, free format, gives 0.
  EXPECT_EQ(Layer3BitRateKbps(kVersionMpeg1, 9), 128);
  EXPECT_EQ(Layer3BitRateKbps(kVersionMpeg2, 9), 80);
  EXPECT_EQ(Layer3BitRateKbps(kVersionMpeg25, 9), 80);
  EXPECT_EQ(Layer3BitRateKbps(kVersionMpeg1, 14), 320);
  EXPECT_EQ(Layer3BitRateKbps(kVersionMpeg25, 1), 8);
  EXPECT_EQ(Layer3BitRateKbps(kVersionMpeg1, 0), 0);
}

TEST(FrameHeader, SampleRates) {
  // At the same index MPEG 2 has half the MPEG 1 rate and MPEG 2.5 a quarter: 44100, 22050, 11025.
  // Index 3 is reserved and has no row.
  static const struct {
    int version, sr, hz;
  } kCases[] = {
      {3, 0, 44100}, {3, 1, 48000}, {3, 2, 32000}, {2, 0, 22050}, {2, 1, 24000},
      {2, 2, 16000}, {0, 0, 11025}, {0, 1, 12000}, {0, 2, 8000},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(SampleRateHz(Header(c.version, kLayer3, 9, c.sr, false)), c.hz);
  }
}

TEST(FrameHeader, FrameLengths) {
  static const struct {
    int version, layer, index, sr;
    bool pad;
    int length;
  } kCases[] = {
      {3, kLayer3, 9, 0, false, 417},  // 144 * 128000 / 44100
      {3, kLayer3, 9, 0, true, 418},
      {3, kLayer3, 14, 2, true, 1441},  // 320 kbps at 32 kHz, padded
      {3, kLayer3, 1, 1, false, 96},
      {2, kLayer3, 9, 0, false, 261},  // 72 * 80000 / 22050
      {2, kLayer3, 9, 0, true, 262},
      {0, kLayer3, 9, 2, false, 720},  // 72 * 80000 / 8000
      {0, kLayer3, 1, 0, true, 53},    // 72 * 8000 / 11025 + 1
      {3, kLayer2, 9, 0, false, 522},  // 144 * 160000 / 44100
      {2, kLayer2, 9, 1, true, 481},   // 144 * 80000 / 24000 + 1
      {3, kLayer1, 9, 0, false, 312},  // 12 * 288000 / 44100 * 4
      {3, kLayer1, 9, 0, true, 316},
      {2, kLayer1, 1, 2, false, 96},  // 12 * 32000 / 16000 * 4
      {3, kLayer3, 0, 0, false, 0},   // free format
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(FrameLength(Header(c.version, c.layer, c.index, c.sr, c.pad)),
              c.length)
        << c.version << "/" << c.layer << "/" << c.index << "/" << c.sr;
  }
}

TEST(FrameHeader, SideInfoLengths) {
  // Only mode 3 takes the mono length; joint stereo, mode 1, has the length of two channels.
  EXPECT_EQ(SideInfoLength(Header(3, kLayer3, 9, 0, false, 0)), 32);
  EXPECT_EQ(SideInfoLength(Header(3, kLayer3, 9, 0, false, 3)), 17);
  EXPECT_EQ(SideInfoLength(Header(2, kLayer3, 9, 0, false, 1)), 17);
  EXPECT_EQ(SideInfoLength(Header(0, kLayer3, 9, 0, false, 3)), 9);
}

// The streams of the other tests are built from these bytes.
TEST(FrameHeader, BuiltHeadersReadBack) {
  FrameSpec f;
  f.version = 0;
  f.bitrate_index = 14;
  f.sample_rate_index = 2;
  f.padding = true;
  f.crc = true;
  f.channel_mode = 3;
  std::string b = FrameHeaderBytes(f);
  FrameHeader h;
  ASSERT_TRUE(ParseFrameHeader(reinterpret_cast<const uint8_t*>(b.data()), &h));
  EXPECT_EQ(h.version, 0);
  EXPECT_EQ(h.layer, kLayer3);
  EXPECT_EQ(h.bitrate_index, 14);
  EXPECT_EQ(h.sample_rate_index, 2);
  EXPECT_TRUE(h.padding);
  EXPECT_TRUE(h.crc);
  EXPECT_EQ(h.channel_mode, 3);
  // MPEG 2.5 at 160 kbps and 8 kHz with padding gives 72 * 160000 / 8000 + 1 = 1441 bytes, a
  // length that includes the header.
  EXPECT_EQ(Frame(f).size(), static_cast<size_t>(FrameLength(h)));
}

}  // namespace
