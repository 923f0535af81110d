#ifndef QUARNEL_MP3_CRC16_H_
#define QUARNEL_MP3_CRC16_H_

#include <cstddef>
#include <cstdint>

// The CRC-16 of the LAME header's two checksums (polynomial 0x8005, bits
// reflected, starting from 0; "CRC-16/ARC"). Feed the bytes in any number
// of pieces: Crc16(Crc16(0, a), b) is the CRC of a followed by b.
uint16_t Crc16(uint16_t crc, const uint8_t* data, size_t size);

#endif  // QUARNEL_MP3_CRC16_H_
