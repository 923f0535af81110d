#ifndef QUARNEL_MP3_CRC16_H_
#define QUARNEL_MP3_CRC16_H_

#include <cstddef>
#include <cstdint>

// The CRC-16 of the LAME header's two checksums (polynomial 0x8005, bits
// reflected, starting from 0; "CRC-16/ARC"). Feed the bytes in any number
// of pieces: Crc16(Crc16(0, a), b) is the CRC of a followed by b.
//
// Crc16 folds the bytes with the processor's carry-less multiply where it
// has one (checked when the program runs) and falls back to Crc16Table;
// both give the same CRC for every input.
uint16_t Crc16(uint16_t crc, const uint8_t* data, size_t size);
uint16_t Crc16Table(uint16_t crc, const uint8_t* data, size_t size);
// Whether Crc16 uses the carry-less multiply on this processor.
bool Crc16Folds();

#endif  // QUARNEL_MP3_CRC16_H_
