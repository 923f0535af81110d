/*
 * Checks the arithmetic of the MP3 bit reservoir: where a frame's main data starts, how far back
 * its first bits lie, and how many earlier frames that distance covers. Frames are built in memory
 * and their side information is overwritten with known bits.
 */
#include "mp3/reservoir.h"

#include <gtest/gtest.h>

#include <string>

#include "support/mp3_builder.h"

namespace {

TEST(ReservoirTest, MainDataBeginSitsAfterTheHeaderAndCrc) {
  const struct {
    int version;
    bool crc;
    int channel_mode;
    // With 9 bits the top bit of the second byte is the lowest bit of the value: 0x80, 0x7F reads
    // as 256. With 8 bits the second byte is ignored.
    uint8_t first, second;  // the two bytes where the field begins
    int expected;           // 9 bits in MPEG 1, 8 bits otherwise
    int offset;             // header, CRC and side information
  } kCases[] = {
      {3, false, 0, 0xFF, 0x80, 511, 36}, {3, true, 0, 0x01, 0x00, 2, 38},
      {3, false, 3, 0x80, 0x7F, 256, 21}, {2, false, 0, 0xFF, 0x80, 255, 21},
      {0, true, 3, 0x2A, 0xFF, 42, 15},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.version * 10 + c.crc);
    FrameSpec spec;
    spec.version = c.version;
    spec.crc = c.crc;
    spec.channel_mode = c.channel_mode;
    spec.bitrate_index = 5;
    std::string frame = Frame(spec);
    const size_t at = 4 + (c.crc ? 2 : 0);
    frame[at] = static_cast<char>(c.first);
    frame[at + 1] = static_cast<char>(c.second);
    FrameHeader h;
    ASSERT_TRUE(
        ParseFrameHeader(reinterpret_cast<const uint8_t*>(frame.data()), &h));
    const auto* bytes = reinterpret_cast<const uint8_t*>(frame.data());
    EXPECT_EQ(ReadMainDataBegin(bytes, frame.size(), h), c.expected);
    EXPECT_EQ(MainDataOffset(h), c.offset);
    EXPECT_EQ(MainDataCapacity(h, static_cast<int>(frame.size())),
              static_cast<int>(frame.size()) - c.offset);
    // Cut off just before the field, the frame yields -1, not a distance of 0.
    EXPECT_EQ(ReadMainDataBegin(bytes, at, h), -1);
  }
}

TEST(ReservoirTest, FramesReachedCountsWholeMainDataAreas) {
  // The running totals are 100, 150 and 550, so 101 bytes need two frames and 551 exceed all
  // three.
  const int capacities[] = {100, 50, 400};
  EXPECT_EQ(FramesReached(0, capacities, 3), 0);
  EXPECT_EQ(FramesReached(1, capacities, 3), 1);
  EXPECT_EQ(FramesReached(100, capacities, 3), 1);
  EXPECT_EQ(FramesReached(101, capacities, 3), 2);
  EXPECT_EQ(FramesReached(151, capacities, 3), 3);
  EXPECT_EQ(FramesReached(551, capacities, 3), -1);
  EXPECT_EQ(FramesReached(5, capacities, 0), -1);
  // A frame of nothing but its fixed part holds no reservoir.
  const int empty_then_full[] = {0, 300};
  // The empty frame adds no bytes but still counts as one passed.
  EXPECT_EQ(FramesReached(10, empty_then_full, 2), 2);
}

}  // namespace
