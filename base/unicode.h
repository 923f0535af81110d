#ifndef QUARNEL_BASE_UNICODE_H_
#define QUARNEL_BASE_UNICODE_H_

#include <cstdint>
#include <string>

// Conversions of outside text (CUE sheets, tags) into UTF-8, the encoding
// that the core hands on.

// True when `s` is well-formed UTF-8: no overlong forms, surrogates or code
// points past U+10FFFF.
bool IsUtf8(const std::string& s);

// Appends code point `cp` (at most U+10FFFF) to `out` as UTF-8.
void AppendUtf8(uint32_t cp, std::string* out);

// UTF-16 code units in the given byte order; unpaired surrogates become
// U+FFFD, an odd last byte is dropped.
std::string Utf16ToUtf8(const std::string& s, bool big_endian);

// ISO-8859-1, one code point per byte.
std::string Latin1ToUtf8(const std::string& s);

// Windows-1252: ISO-8859-1 but for 0x80 to 0x9F, which hold the curly
// quotes, dashes, the euro sign and a few letters; the five of them that
// it leaves unassigned become U+FFFD.
std::string Windows1252ToUtf8(const std::string& s);

// Well-formed UTF-8 (IsUtf8) as ISO-8859-1; a character beyond U+00FF
// becomes '?'.
std::string Utf8ToLatin1(const std::string& s);

#endif  // QUARNEL_BASE_UNICODE_H_
