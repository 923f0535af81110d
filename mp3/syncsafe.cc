/*
 * Converts between integers and four big-endian bytes of seven bits each: 00 00 02 01 reads as
 * 257.
 */
#include "mp3/syncsafe.h"

int64_t ReadSyncsafe(const uint8_t* b) {
  int64_t value = 0;
  for (int i = 0; i < 4; ++i) {
    if (b[i] & 0x80) return -1;
    value = value << 7 | b[i];
  }
  return value;
}

void AppendSyncsafe(uint32_t value, std::string* out) {
  for (int shift = 21; shift >= 0; shift -= 7) {
    *out += static_cast<char>((value >> shift) & 0x7F);
  }
}
