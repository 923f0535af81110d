#include "mp3/crc16.h"

namespace {

// Sixteen tables, so that the loop takes sixteen bytes per step: the music
// CRC runs over every byte a track holds. t[k][b] is the CRC of byte b
// followed by k zero bytes.
constexpr int kSlices = 16;

struct Tables {
  uint16_t t[kSlices][256];
  Tables() {
    for (int i = 0; i < 256; ++i) {
      uint16_t c = static_cast<uint16_t>(i);
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
      t[0][i] = c;
    }
    for (int i = 0; i < 256; ++i) {
      for (int k = 1; k < kSlices; ++k) {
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
  while (size >= kSlices) {
    const uint16_t a = crc ^ static_cast<uint16_t>(data[0] | (data[1] << 8));
    crc = t[15][a & 0xFF] ^ t[14][a >> 8] ^ t[13][data[2]] ^ t[12][data[3]] ^
          t[11][data[4]] ^ t[10][data[5]] ^ t[9][data[6]] ^ t[8][data[7]] ^
          t[7][data[8]] ^ t[6][data[9]] ^ t[5][data[10]] ^ t[4][data[11]] ^
          t[3][data[12]] ^ t[2][data[13]] ^ t[1][data[14]] ^ t[0][data[15]];
    data += kSlices;
    size -= kSlices;
  }
  while (size-- > 0) crc = (crc >> 8) ^ t[0][(crc ^ *data++) & 0xFF];
  return crc;
}
