#include "mp3/crc16.h"

#if (defined(__x86_64__) || defined(__i386__)) && \
    (defined(__GNUC__) || defined(__clang__))
#define QUARNEL_CRC16_CLMUL 1
#include <immintrin.h>
#endif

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

#ifdef QUARNEL_CRC16_CLMUL

// The folding works on the bytes as a polynomial over GF(2) whose first
// bit (bit 0 of the first byte) is the highest power. Sixteen bytes loaded
// little-endian hold it reflected: bit i of the register is the coefficient
// of x^(127 - i). The CRC of a message M is M * x^16 mod P, so any value
// congruent to M mod P, as a message of its own length, has the same CRC:
// folding keeps a 128-bit value congruent to the bytes so far, and the
// table finishes on its sixteen bytes.
//
// To move a lane L (x^64 .. x^127 of the register) on by n bits is to take
// L * x^(n + 64) mod P; a reflected carry-less product comes out one bit
// short (multiplied by x), so the constants are x^(n + 63) and x^(n - 1).

constexpr uint32_t kPoly = 0x18005;  // x^16 + x^15 + x^2 + 1

// x^e mod P, as a 64-bit lane of the reflected register: the coefficient
// of x^d at bit 63 - d.
uint64_t PowerLane(int e) {
  uint32_t r = 1;
  for (int i = 0; i < e; ++i) {
    r <<= 1;
    if (r & 0x10000) r ^= kPoly;
  }
  uint64_t lane = 0;
  for (int d = 0; d < 16; ++d) {
    if (r & (1u << d)) lane |= uint64_t{1} << (63 - d);
  }
  return lane;
}

// A lane on by n bits.
#define QUARNEL_FOLD_BY(n) \
  { PowerLane((n) + 63), PowerLane((n)-1) }

struct FoldConstants {
  uint64_t by128[2] = QUARNEL_FOLD_BY(128);  // one register on by 128 bits
  uint64_t by512[2] =
      QUARNEL_FOLD_BY(512);  // each of four registers on by 512 bits
  uint64_t by256[2] = QUARNEL_FOLD_BY(256);
  uint64_t by384[2] = QUARNEL_FOLD_BY(384);
  // The same for four 512-bit registers, four lanes each.
  uint64_t by2048[2] = QUARNEL_FOLD_BY(2048);
  uint64_t by1024[2] = QUARNEL_FOLD_BY(1024);
  uint64_t by1536[2] = QUARNEL_FOLD_BY(1536);
};

#undef QUARNEL_FOLD_BY

const FoldConstants& Constants() {
  static const FoldConstants constants;
  return constants;
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i x,
                                                             __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00),
                       _mm_clmulepi64_si128(x, k, 0x11));
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("pclmul,sse4.1"))) __m128i Pair(const uint64_t* k) {
  return _mm_set_epi64x(static_cast<long long>(k[1]),
                        static_cast<long long>(k[0]));
}

// Folds on from the four registers that hold what came before `data`, the
// last 64 bytes' lanes in order, and finishes.
__attribute__((target("pclmul,sse4.1"))) uint16_t FoldOn(__m128i a0, __m128i a1,
                                                         __m128i a2, __m128i a3,
                                                         const uint8_t* data,
                                                         size_t size) {
  const FoldConstants& c = Constants();
  const __m128i k512 = Pair(c.by512);
  while (size >= 64) {
    a0 = _mm_xor_si128(Fold(a0, k512), Load(data));
    a1 = _mm_xor_si128(Fold(a1, k512), Load(data + 16));
    a2 = _mm_xor_si128(Fold(a2, k512), Load(data + 32));
    a3 = _mm_xor_si128(Fold(a3, k512), Load(data + 48));
    data += 64;
    size -= 64;
  }
  __m128i x = _mm_xor_si128(
      _mm_xor_si128(Fold(a0, Pair(c.by384)), Fold(a1, Pair(c.by256))),
      _mm_xor_si128(Fold(a2, Pair(c.by128)), a3));
  const __m128i k128 = Pair(c.by128);
  while (size >= 16) {
    x = _mm_xor_si128(Fold(x, k128), Load(data));
    data += 16;
    size -= 16;
  }
  alignas(16) uint8_t folded[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(folded), x);
  return Crc16Table(Crc16Table(0, folded, 16), data, size);
}

// Needs at least 64 bytes.
__attribute__((target("pclmul,sse4.1"))) uint16_t Crc16Clmul(
    uint16_t crc, const uint8_t* data, size_t size) {
  const __m128i a0 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(crc));
  return FoldOn(a0, Load(data + 16), Load(data + 32), Load(data + 48),
                data + 64, size - 64);
}

// Four lanes at a time: the 128-bit multiplies run at a quarter of the
// speed that memory delivers the bytes.
#define QUARNEL_WIDE __attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1")))

QUARNEL_WIDE inline __m512i Fold4(__m512i x, __m512i k) {
  return _mm512_xor_si512(_mm512_clmulepi64_epi128(x, k, 0x00),
                          _mm512_clmulepi64_epi128(x, k, 0x11));
}

QUARNEL_WIDE inline __m512i Load4(const uint8_t* p) {
  return _mm512_loadu_si512(p);
}

QUARNEL_WIDE inline __m512i Pair4(const uint64_t* k) {
  const long long lo = static_cast<long long>(k[0]);
  const long long hi = static_cast<long long>(k[1]);
  return _mm512_set_epi64(hi, lo, hi, lo, hi, lo, hi, lo);
}

// Needs at least 256 bytes.
QUARNEL_WIDE uint16_t Crc16Wide(uint16_t crc, const uint8_t* data,
                                size_t size) {
  const FoldConstants& c = Constants();
  __m512i a0 = _mm512_xor_si512(Load4(data),
                                _mm512_zextsi128_si512(_mm_cvtsi32_si128(crc)));
  __m512i a1 = Load4(data + 64);
  __m512i a2 = Load4(data + 128);
  __m512i a3 = Load4(data + 192);
  data += 256;
  size -= 256;
  const __m512i k2048 = Pair4(c.by2048);
  while (size >= 256) {
    a0 = _mm512_xor_si512(Fold4(a0, k2048), Load4(data));
    a1 = _mm512_xor_si512(Fold4(a1, k2048), Load4(data + 64));
    a2 = _mm512_xor_si512(Fold4(a2, k2048), Load4(data + 128));
    a3 = _mm512_xor_si512(Fold4(a3, k2048), Load4(data + 192));
    data += 256;
    size -= 256;
  }
  // The four registers onto the last one: its lanes then hold the last
  // 64 bytes' worth.
  const __m512i x = _mm512_xor_si512(
      _mm512_xor_si512(Fold4(a0, Pair4(c.by1536)), Fold4(a1, Pair4(c.by1024))),
      _mm512_xor_si512(Fold4(a2, Pair4(c.by512)), a3));
  return FoldOn(_mm512_extracti32x4_epi32(x, 0),
                _mm512_extracti32x4_epi32(x, 1),
                _mm512_extracti32x4_epi32(x, 2),
                _mm512_extracti32x4_epi32(x, 3), data, size);
}

#undef QUARNEL_WIDE

bool HasWideClmul() {
  static const bool has =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq");
  return has;
}

bool HasClmul() {
  static const bool has =
      __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return has;
}

#endif  // QUARNEL_CRC16_CLMUL

}  // namespace

uint16_t Crc16Table(uint16_t crc, const uint8_t* data, size_t size) {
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

bool Crc16Folds() {
#ifdef QUARNEL_CRC16_CLMUL
  return HasClmul();
#else
  return false;
#endif
}

uint16_t Crc16(uint16_t crc, const uint8_t* data, size_t size) {
#ifdef QUARNEL_CRC16_CLMUL
  // Below a few registers' worth the table is as quick.
  if (size >= 512 && HasClmul() && HasWideClmul())
    return Crc16Wide(crc, data, size);
  if (size >= 128 && HasClmul()) return Crc16Clmul(crc, data, size);
#endif
  return Crc16Table(crc, data, size);
}
