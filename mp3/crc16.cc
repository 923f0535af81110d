#include "mp3/crc16.h"

#include <cstring>

namespace {

// Eight tables, so that the loop takes eight bytes per step: the music CRC
// runs over every byte a track holds.
struct Tables {
  uint16_t t[8][256];
  Tables() {
    for (int i = 0; i < 256; ++i) {
      uint16_t c = static_cast<uint16_t>(i);
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
      t[0][i] = c;
    }
    for (int i = 0; i < 256; ++i) {
      for (int k = 1; k < 8; ++k) {
        t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
      }
    }
  }
};

const Tables& Table() {
  static const Tables tables;
  return tables;
}

}  // namespace

uint16_t Crc16(uint16_t crc, const uint8_t* data, size_t size) {
  const auto& t = Table().t;
  while (size >= 8) {
    const uint16_t a = crc ^ static_cast<uint16_t>(data[0] | (data[1] << 8));
    crc = t[7][a & 0xFF] ^ t[6][a >> 8] ^ t[5][data[2]] ^ t[4][data[3]] ^
          t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
    data += 8;
    size -= 8;
  }
  while (size-- > 0) crc = (crc >> 8) ^ t[0][(crc ^ *data++) & 0xFF];
  return crc;
}
