/*
 * Runs ReadSyncsafe over a table of four-byte sizes and checks that AppendSyncsafe turns each
 * valid value back into the same bytes.
 */
#include "mp3/syncsafe.h"

#include <gtest/gtest.h>

namespace {

TEST(Syncsafe, SevenBitsOfEachByte) {
  // Bytes 0x02, 0x01 give 2 * 128 + 1 = 257; a byte with its top bit set makes the result -1.
  const struct {
    uint8_t bytes[4];
    int64_t value;
  } kCases[] = {
      {{0, 0, 0, 0}, 0},
      {{0, 0, 0x02, 0x01}, 257},
      {{0x7F, 0x7F, 0x7F, 0x7F}, kMaxSyncsafe},
      {{0, 0, 0x01, 0x80}, -1},  // a plain size, 384
      {{0x80, 0, 0, 0}, -1},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ReadSyncsafe(c.bytes), c.value);
    if (c.value < 0) continue;
    std::string written;
    AppendSyncsafe(static_cast<uint32_t>(c.value), &written);
    EXPECT_EQ(written, std::string(reinterpret_cast<const char*>(c.bytes), 4));
  }
}

}  // namespace
