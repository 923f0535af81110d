#ifndef QUARNEL_TESTS_UNIT_SUPPORT_BITWISE_CRC16_H_
#define QUARNEL_TESTS_UNIT_SUPPORT_BITWISE_CRC16_H_

#include <cstddef>
#include <cstdint>

// CRC-16 (polynomial 0x8005, reflected, initial 0) one bit at a time, as
// its definition reads: the reference the fast CRCs and lame's header
// frames are checked against.
inline uint16_t BitwiseCrc16(const uint8_t* p, size_t n) {
  uint16_t crc = 0;
  while (n-- > 0) {
    crc ^= *p++;
    for (int k = 0; k < 8; ++k)
      crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

#endif  // QUARNEL_TESTS_UNIT_SUPPORT_BITWISE_CRC16_H_
