#include "mp3/crc16.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/bitwise_crc16.h"

namespace {

TEST(Crc16Test, MatchesTheBitwiseDefinitionInAnyPieces) {
  std::mt19937 rng(7);
  std::vector<uint8_t> data(1000);
  for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
  const uint16_t whole = BitwiseCrc16(data.data(), data.size());
  EXPECT_EQ(Crc16(0, data.data(), data.size()), whole);
  EXPECT_EQ(Crc16Table(0, data.data(), data.size()), whole);
  for (size_t cut : {0, 1, 7, 8, 9, 500, 999}) {
    uint16_t crc = Crc16(0, data.data(), cut);
    EXPECT_EQ(Crc16(crc, data.data() + cut, data.size() - cut), whole) << cut;
  }
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Crc16(0, check, sizeof check), 0xBB3D);  // CRC-16/ARC
}

// The folding paths (128-bit registers, and 512-bit ones from 512 bytes
// where the processor has them) against the table on every length up to
// 4096 bytes, at every alignment of the start, from a running CRC.
TEST(Crc16Test, FoldingAgreesWithTheTable) {
  if (!Crc16Folds()) GTEST_SKIP() << "no carry-less multiply on this processor";
  std::mt19937 rng(11);
  std::vector<uint8_t> data(4096 + 64);
  for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
  int wrong = 0;
  for (size_t align = 0; align < 64; ++align) {
    const uint16_t start = static_cast<uint16_t>(rng());
    for (size_t n = 0; n <= 4096; ++n) {
      const uint8_t* p = data.data() + align;
      if (Crc16(start, p, n) != Crc16Table(start, p, n) && wrong++ < 5) {
        ADD_FAILURE() << "length " << n << " at " << align;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  std::vector<uint8_t> zeros(1 << 20, 0), ones(1 << 20, 0xFF);
  EXPECT_EQ(Crc16(0x1234, zeros.data(), zeros.size()),
            Crc16Table(0x1234, zeros.data(), zeros.size()));
  EXPECT_EQ(Crc16(0, ones.data(), ones.size()),
            Crc16Table(0, ones.data(), ones.size()));
}

}  // namespace
