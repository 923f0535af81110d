/*
 * Turns ID3v1 and APE tags already in memory into one set of text fields. Both readers gather into
 * a local TagFields and hand it over only once the signature, and for APE the size too, has been
 * accepted; an early refusal leaves the caller's fields as they were. FillFrom merges two sets
 * without replacing text already present.
 */
#include "mp3/tag_fields.h"

#include <cstring>

#include "base/unicode.h"

namespace {

constexpr size_t kApeFooterSize = 32;
constexpr uint32_t kApeTextItem = 0;  // item flags bits 1-2

// Goes from the highest byte down: hex bytes 10 01 00 00 give 0x110, 272. The caller must make
// sure that four bytes exist at `at`.
uint32_t Le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}

// An ID3v1 field: up to its first NUL, trailing blanks dropped.
std::string Field(const uint8_t* bytes, size_t length) {
  std::string raw(reinterpret_cast<const char*>(bytes), length);
  raw = raw.substr(0, raw.find('\0'));
  while (!raw.empty() && raw.back() == ' ') raw.pop_back();
  return Latin1ToUtf8(raw);
}

bool SameKey(const std::string& key, const char* name) {
  if (key.size() != strlen(name)) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    char a = key[i], b = name[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
    if (a != b) return false;
  }
  return true;
}

}  // namespace

bool TagFields::Empty() const {
  return title.empty() && artist.empty() && album.empty() && year.empty() &&
         comment.empty() && genre.empty();
}

void TagFields::FillFrom(const TagFields& other) {
  std::string TagFields::*const kFields[] = {
      &TagFields::title, &TagFields::artist,  &TagFields::album,
      &TagFields::year,  &TagFields::comment, &TagFields::genre};
  for (auto field : kFields) {
    if ((this->*field).empty()) this->*field = other.*field;
  }
}

bool ReadId3v1Fields(const uint8_t tag[128], TagFields* fields) {
  if (memcmp(tag, "TAG", 3) != 0) return false;
  TagFields f;
  f.title = Field(tag + 3, 30);
  f.artist = Field(tag + 33, 30);
  f.album = Field(tag + 63, 30);
  f.year = Field(tag + 93, 4);
  // ID3v1.1 keeps a track number in the last two bytes of the comment.
  f.comment = Field(tag + 97, tag[125] == 0 && tag[126] != 0 ? 28 : 30);
  // The genre stays a number in decimal text, 17 as "17"; 0xFF leaves it empty.
  if (tag[127] != 0xFF) f.genre = std::to_string(tag[127]);
  *fields = f;
  return true;
}

bool ReadApeFields(const std::string& bytes, TagFields* fields) {
  if (bytes.size() < kApeFooterSize) return false;
  const size_t footer = bytes.size() - kApeFooterSize;
  if (bytes.compare(footer, 8, "APETAGEX") != 0) return false;
  // The size counts the items and the footer, not the header.
  const size_t size = Le32(bytes, footer + 12);
  const size_t count = Le32(bytes, footer + 16);
  if (size < kApeFooterSize || size > bytes.size()) return false;
  size_t pos = bytes.size() - size;
  TagFields f;
  // A damaged item ends the loop, but the items read before it still reach `fields`; false then
  // means incomplete, not untouched.
  bool whole = true;
  for (size_t i = 0; i < count; ++i) {
    // Eight bytes of length and flags and the key's NUL are the least an item takes. `pos` never
    // passes `footer`, so the unsigned difference cannot wrap.
    if (footer - pos < 9) {
      whole = false;
      break;
    }
    const size_t length = Le32(bytes, pos);
    const uint32_t flags = Le32(bytes, pos + 4);
    const size_t key_end = bytes.find('\0', pos + 8);
    // The order matters: `key_end` is known to lie below `footer` before it is subtracted from it.
    if (key_end == std::string::npos || key_end >= footer ||
        length > footer - key_end - 1) {
      whole = false;
      break;
    }
    const std::string key = bytes.substr(pos + 8, key_end - pos - 8);
    std::string value = bytes.substr(key_end + 1, length);
    pos = key_end + 1 + length;
    // `pos` is already past the value here, so skipping an item does not stall the walk.
    if (((flags >> 1) & 3) != kApeTextItem) continue;
    if (!IsUtf8(value)) value = Latin1ToUtf8(value);
    static const struct {
      const char* key;
      std::string TagFields::*field;
    } kItems[] = {
        {"Title", &TagFields::title},     {"Artist", &TagFields::artist},
        {"Album", &TagFields::album},     {"Year", &TagFields::year},
        {"Comment", &TagFields::comment}, {"Genre", &TagFields::genre},
    };
    for (const auto& item : kItems) {
      // When a key repeats, the last text item wins, even with an empty value.
      if (SameKey(key, item.key)) f.*item.field = value;
    }
  }
  *fields = f;
  return whole;
}
