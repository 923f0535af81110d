/*
 * Checks UTF-8 and converts text between it and UTF-16, Latin-1 and Windows-1252. The converters
 * to UTF-8 turn their input into code points and leave the encoding to AppendUtf8, which appends
 * to the caller's string. What cannot be represented is replaced rather than reported: by U+FFFD
 * on the way to UTF-8, by '?' on the way to Latin-1.
 */
#include "base/unicode.h"

bool IsUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t extra;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // Here i is below the size, so the subtraction cannot wrap. A sequence cut off by the end
    // fails: E2 82 leaves 2 bytes where extra is 2 and 3 are needed.
    if (s.size() - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past U+10FFFF. E0 80 80 has the right bit
    // pattern but decodes to 0, below 0x800. Two-byte forms need no test, as leads C0 and C1 were
    // refused above.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

// Does no check of its own: a surrogate would be encoded like any other value, so callers replace
// those first.
void AppendUtf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xC0 | (cp >> 6));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out += static_cast<char>(0xE0 | (cp >> 12));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (cp >> 18));
    *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Utf16ToUtf8(const std::string& s, bool big_endian) {
  std::string out;
  // An odd last byte is dropped by the division.
  size_t units = s.size() / 2;
  auto unit = [&](size_t k) -> uint32_t {
    unsigned char a = static_cast<unsigned char>(s[2 * k]);
    unsigned char b = static_cast<unsigned char>(s[2 * k + 1]);
    return big_endian ? (a << 8 | b) : (b << 8 | a);
  };
  for (size_t k = 0; k < units; ++k) {
    uint32_t u = unit(k);
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
      uint32_t low = unit(k + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // For the pair D83D DE00 this gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of
        // k then skips the low half.
        AppendUtf8(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00), &out);
        ++k;
        continue;
      }
    }
    // A surrogate that got here has no partner.
    AppendUtf8(u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u, &out);
  }
  return out;
}

std::string Latin1ToUtf8(const std::string& s) {
  std::string out;
  for (char c : s) AppendUtf8(static_cast<unsigned char>(c), &out);
  return out;
}

std::string Windows1252ToUtf8(const std::string& s) {
  static const uint16_t kHigh[32] = {
      0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
      0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  std::string out;
  for (char c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Only 0x80 to 0x9F differ from Latin-1: 0x80 becomes U+20AC, while 0xE9 stays U+00E9.
    AppendUtf8(u >= 0x80 && u < 0xA0 ? kHigh[u - 0x80] : u, &out);
  }
  return out;
}

std::string Utf8ToLatin1(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // Keeps s[i + 1] within the string when the last sequence is cut off.
    if (i + length > s.size()) length = s.size() - i;
    uint32_t cp = lead;
    if (length == 2)
      cp = (lead & 0x1Fu) << 6 | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
    // Two bytes reach up to U+07FF, so the value is tested too: C3 A9 gives 0xE9, C4 80 (U+0100)
    // gives one '?'.
    out += cp <= 0xFF && length <= 2 ? static_cast<char>(cp) : '?';
    i += length;
  }
  return out;
}
