#include "mp3/frame_rebuild.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mp3/reservoir.h"
#include "support/mp3_builder.h"

namespace {

void PutBits(std::string* frame, int bit, int count, int value) {
  for (int i = 0; i < count; ++i, ++bit) {
    const int mask = 0x80 >> (bit & 7);
    char& byte = (*frame)[static_cast<size_t>(bit >> 3)];
    byte = static_cast<char>((value >> (count - 1 - i)) & 1 ? byte | mask
                                                            : byte & ~mask);
  }
}

// A frame of `spec` with main_data_begin `begin`, every part2_3_length 0
// but the first granule's, which is `bits`; its main data area is filled
// with `fill`, its side information otherwise with 0.
std::string ReservoirFrame(FrameSpec spec, int begin, int bits, uint8_t fill) {
  spec.fill = fill;
  std::string f = Frame(spec);
  FrameHeader h;
  ParseFrameHeader(reinterpret_cast<const uint8_t*>(f.data()), &h);
  const int side = (4 + (spec.crc ? 2 : 0)) * 8;
  for (int i = side; i < MainDataOffset(h) * 8; i += 8) PutBits(&f, i, 8, 0);
  const bool mpeg1 = spec.version == 3;
  PutBits(&f, side, mpeg1 ? 9 : 8, begin);
  const int first =
      mpeg1 ? 9 + (spec.channel_mode == 3 ? 5 : 3) + 4 * ChannelCount(h)
            : 8 + (spec.channel_mode == 3 ? 1 : 2);
  PutBits(&f, side + first, 12, bits);
  return f;
}

FrameBytes Bytes(const std::string& f) {
  return {reinterpret_cast<const uint8_t*>(f.data()),
          static_cast<int>(f.size())};
}

TEST(FrameRebuildTest, MainDataMovesInAndTheTailStaysInPlace) {
  // Two frames before the one rebuilt: its main data begins `begin` bytes
  // back, in them, and runs `bits` into its own area; the next frame reads
  // `next` bytes back.
  const struct {
    int version, channel_mode, bitrate_index;
    bool crc;
    int begin, bits, next;
    int bitrate_index_after;  // of the rebuilt frame
  } kCases[] = {
      {3, 0, 9, false, 100, 8 * 250, 40, 9},        // fits at its own 128 kbps
      {3, 0, 9, false, 400, 8 * 300 + 3, 300, 12},  // needs 224 kbps
      {3, 3, 1, true, 150, 8 * 90, 20, 3},          // 32 kbps mono, CRC: 48
      {2, 0, 8, false, 200, 8 * 150, 100, 10},      // MPEG 2: 8-bit field, 96
      {0, 3, 2, true, 60, 8 * 70, 0, 2},  // MPEG 2.5, nothing read back
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.version * 1000 + c.begin);
    FrameSpec spec;
    spec.version = c.version;
    spec.channel_mode = c.channel_mode;
    spec.bitrate_index = c.bitrate_index;
    spec.crc = c.crc;
    const std::string a = ReservoirFrame(spec, 0, 0, 0x11);
    const std::string b = ReservoirFrame(spec, 0, 0, 0x22);
    std::string f = ReservoirFrame(spec, c.begin, c.bits, 0x33);
    FrameHeader h;
    ParseFrameHeader(reinterpret_cast<const uint8_t*>(f.data()), &h);
    const int offset = MainDataOffset(h);
    for (int i = offset; i < static_cast<int>(f.size()); ++i)
      f[i] = static_cast<char>(i);
    // The stream's main data areas, back to back, and where the frame's begins.
    std::string reservoir =
        a.substr(offset) + b.substr(offset) + f.substr(offset);
    const size_t area = reservoir.size() - (f.size() - offset);

    const FrameBytes frames[] = {Bytes(a), Bytes(b), Bytes(f)};
    const std::vector<uint8_t> out = RebuildWithOwnMainData(frames, 3, c.next);
    ASSERT_FALSE(out.empty());
    FrameHeader r;
    ASSERT_TRUE(ParseFrameHeader(out.data(), &r));
    EXPECT_EQ(r.bitrate_index, c.bitrate_index_after);
    EXPECT_EQ(static_cast<int>(out.size()), FrameLength(r));
    EXPECT_EQ(ReadMainDataBegin(out.data(), out.size(), r), 0);
    EXPECT_EQ(MainDataBits(out.data(), out.size(), r), c.bits);
    EXPECT_EQ(out[1], static_cast<uint8_t>(f[1]));
    EXPECT_EQ(out[3], static_cast<uint8_t>(f[3]));
    const std::string got(out.begin(), out.end());
    const size_t data = static_cast<size_t>((c.bits + 7) / 8);
    EXPECT_EQ(got.substr(offset, data), reservoir.substr(area - c.begin, data));
    EXPECT_EQ(got.substr(got.size() - c.next),
              reservoir.substr(reservoir.size() - c.next));
    EXPECT_EQ(got.substr(offset + data, got.size() - offset - data - c.next),
              std::string(got.size() - offset - data - c.next, '\0'));
    if (c.crc) {
      EXPECT_EQ(out[4] << 8 | out[5], FrameCrc(out.data(), r));
      EXPECT_NE(out[4] << 8 | out[5],
                FrameCrc(reinterpret_cast<const uint8_t*>(f.data()), h));
    }
    // Without the next frame, every byte after the main data stays.
    const std::vector<uint8_t> all = RebuildWithOwnMainData(frames, 3, -1);
    const size_t keep = reservoir.size() - (area - c.begin + data);
    ASSERT_GE(all.size(), offset + data + keep);
    EXPECT_EQ(
        std::string(all.end() - static_cast<std::ptrdiff_t>(keep), all.end()),
        reservoir.substr(reservoir.size() - keep));
  }
}

TEST(FrameRebuildTest, RefusesWhatItCannotHold) {
  FrameSpec spec;
  spec.bitrate_index = 9;
  const std::string a = ReservoirFrame(spec, 0, 0, 0x11);
  const std::string reaching = ReservoirFrame(spec, 300, 8 * 100, 0x33);
  const FrameBytes short_of_data[] = {Bytes(reaching)};
  EXPECT_TRUE(RebuildWithOwnMainData(short_of_data, 1, 0).empty());
  // 500 bytes of main data and 600 of tail: more than 320 kbps holds.
  spec.bitrate_index = 14;
  const std::string big = ReservoirFrame(spec, 0, 0, 0x11);
  const std::string huge = ReservoirFrame(spec, 500, 8 * 500, 0x33);
  const FrameBytes too_big[] = {Bytes(big), Bytes(huge)};
  EXPECT_TRUE(RebuildWithOwnMainData(too_big, 2, 600).empty());
  EXPECT_FALSE(RebuildWithOwnMainData(too_big, 2, 0).empty());
  // The next frame cannot read back into this one's main data.
  EXPECT_TRUE(RebuildWithOwnMainData(too_big, 2, 1100).empty());
}

TEST(FrameRebuildTest, CrcOfAnEncodersFrame) {
  // Header, CRC and side information of a frame of `lame -p -b 128`.
  const std::string hex =
      "fffa9264edd42283f4a060d8c73d600200000d20e0000110591d630c306fc80000348000"
      "0004";
  std::vector<uint8_t> frame;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    frame.push_back(
        static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  FrameHeader h;
  ASSERT_TRUE(ParseFrameHeader(frame.data(), &h));
  EXPECT_EQ(FrameCrc(frame.data(), h), 0xEDD4);
}

}  // namespace
