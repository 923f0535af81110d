/*
 * Measures tags by their framing and steps over them from either end of the data. Each size
 * function takes one border, the start of a leading block or the end of a trailing tag, and gives
 * 0 where it recognizes none. LeadingTagsEnd and FindTrailingTags move that border past one tag
 * after another until no further one is accepted or a limit is reached. No state is kept between
 * calls.
 */
#include "mp3/tags.h"

#include <algorithm>
#include <cstring>

#include "mp3/syncsafe.h"

namespace {

constexpr int64_t kId3v2HeaderSize = 10;
constexpr int64_t kApeFooterSize = 32;
constexpr uint32_t kApeHasHeader = 1u << 31;
constexpr uint32_t kApeIsHeader = 1u << 29;
constexpr char kLyricsBegin[] = "LYRICSBEGIN";
constexpr int64_t kLyricsBeginSize = 11;
constexpr int64_t kLyrics3v1EndSize = 9;   // "LYRICSEND"
constexpr int64_t kLyrics3v2EndSize = 15;  // six digits and "LYRICS200"
constexpr int64_t kLyrics3v1MaxText = 5100;
// Each tag is at least 10 bytes, and no real file carries more than a few:
// a bound on the look-ups whatever the bytes say.
constexpr int kMostTrailingTags = 16;

// Each byte is widened before its shift: as a plain int, b[3] << 24 would overflow from 0x80 up.
// E8 03 00 00 gives 1000.
uint32_t LittleEndian32(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

bool HasId3v1At(ByteSource& src, int64_t floor, int64_t end) {
  if (end - floor < kId3v1Size) return false;
  char letters[3];
  return ReadExactly(src, end - kId3v1Size, letters, 3) &&
         memcmp(letters, "TAG", 3) == 0;
}

}  // namespace

int64_t Id3v2BlockSize(ByteSource& src, int64_t offset) {
  uint8_t b[kId3v2HeaderSize];
  if (!ReadExactly(src, offset, b, sizeof b)) return 0;
  if (memcmp(b, "ID3", 3) != 0 || b[3] == 0xFF || b[4] == 0xFF) return 0;
  int64_t body = ReadSyncsafe(b + 6);
  if (body < 0) return 0;
  // The stored size leaves out the header and the footer: a body of 1000 bytes takes 1010, or 1020
  // with the footer flag set.
  return kId3v2HeaderSize + body + ((b[5] & 0x10) ? kId3v2HeaderSize : 0);
}

int64_t AppendedId3v2Size(ByteSource& src, int64_t end) {
  uint8_t b[kId3v2HeaderSize];
  if (!ReadExactly(src, end - kId3v2HeaderSize, b, sizeof b)) return 0;
  if (memcmp(b, "3DI", 3) != 0 || b[3] == 0xFF || b[4] == 0xFF) return 0;
  int64_t body = ReadSyncsafe(b + 6);
  if (body < 0) return 0;
  const int64_t block = 2 * kId3v2HeaderSize + body;
  if (block > end) return 0;
  // The header found by the footer's size must give the same total. That also demands its footer
  // flag, since without it Id3v2BlockSize comes out 10 bytes short.
  return Id3v2BlockSize(src, end - block) == block ? block : 0;
}

int64_t ApeTagSize(ByteSource& src, int64_t end) {
  uint8_t b[kApeFooterSize];
  if (!ReadExactly(src, end - kApeFooterSize, b, sizeof b)) return 0;
  if (memcmp(b, "APETAGEX", 8) != 0) return 0;
  const uint32_t version = LittleEndian32(b + 8);
  // Counts the items and the footer, not a header. In 64 bits, adding 32 to the largest stored
  // value cannot wrap.
  const int64_t size = LittleEndian32(b + 12);
  const uint32_t flags = LittleEndian32(b + 20);
  if ((version != 1000 && version != 2000) || (flags & kApeIsHeader) ||
      size < kApeFooterSize || size > end) {
    return 0;
  }
  // APEv1 has no header; an APEv2 header repeats the footer's letters.
  if (version == 2000 && (flags & kApeHasHeader) &&
      size + kApeFooterSize <= end) {
    // The flag alone is not believed: the 32 bytes are added only where the letters stand. A size
    // of 232 gives 264 with a header found, else 232.
    uint8_t h[8];
    if (ReadExactly(src, end - size - kApeFooterSize, h, sizeof h) &&
        memcmp(h, "APETAGEX", 8) == 0) {
      return size + kApeFooterSize;
    }
  }
  return size;
}

bool ApeItemsFill(ByteSource& src, int64_t begin, int64_t end) {
  uint8_t footer[kApeFooterSize];
  if (!ReadExactly(src, end - kApeFooterSize, footer, sizeof footer))
    return false;
  const uint32_t count = LittleEndian32(footer + 16);
  const int64_t items_end = end - kApeFooterSize;
  // An item: value size, flags, a key of printable ASCII ended by NUL, the
  // value.
  constexpr int64_t kItemFixed = 8;
  constexpr int64_t kLongestKey = 255;
  int64_t at = begin;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t b[kItemFixed + kLongestKey + 1];
    // Clipped at the footer, so a key is never looked for in the footer's bytes; a `begin` past
    // the items makes this negative and fails the next test.
    const int64_t want = std::min<int64_t>(sizeof b, items_end - at);
    if (want < kItemFixed + 2 ||
        !ReadExactly(src, at, b, static_cast<size_t>(want))) {
      return false;
    }
    int64_t key = 0;
    while (kItemFixed + key < want && b[kItemFixed + key] >= 0x20 &&
           b[kItemFixed + key] <= 0x7E) {
      ++key;
    }
    // Reaching `want` means that no NUL ended the key, either before the footer or within 255
    // characters.
    if (key < 2 || kItemFixed + key >= want || b[kItemFixed + key] != 0)
      return false;
    // The value is skipped unread: key "Title" with a 3-byte value advances 8 + 5 + 1 + 3 = 17.
    // Every item advances, so a huge count soon runs out of bytes.
    at += kItemFixed + key + 1 + LittleEndian32(b);
    if (at > items_end) return false;
  }
  return at == items_end;
}

bool ApeTagHasHeader(ByteSource& src, int64_t begin) {
  char letters[8];
  return ReadExactly(src, begin, letters, sizeof letters) &&
         memcmp(letters, "APETAGEX", 8) == 0;
}

int64_t Lyrics3TagSize(ByteSource& src, int64_t end, TagKind* kind) {
  uint8_t tail[kLyrics3v2EndSize];
  if (ReadExactly(src, end - kLyrics3v2EndSize, tail, sizeof tail) &&
      memcmp(tail + 6, "LYRICS200", 9) == 0) {
    // The digits count "LYRICSBEGIN" and the text but not the 15 bytes that end the tag: "000050"
    // makes a tag of 65.
    int64_t text = 0;
    for (int i = 0; i < 6; ++i) {
      if (tail[i] < '0' || tail[i] > '9') return 0;
      text = text * 10 + (tail[i] - '0');
    }
    const int64_t size = text + kLyrics3v2EndSize;
    char begin[kLyricsBeginSize];
    if (text < kLyricsBeginSize || size > end ||
        !ReadExactly(src, end - size, begin, sizeof begin) ||
        memcmp(begin, kLyricsBegin, kLyricsBeginSize) != 0) {
      return 0;
    }
    if (kind) *kind = TagKind::kLyrics3v2;
    return size;
  }
  char last[kLyrics3v1EndSize];
  if (!ReadExactly(src, end - kLyrics3v1EndSize, last, sizeof last) ||
      memcmp(last, "LYRICSEND", kLyrics3v1EndSize) != 0) {
    return 0;
  }
  // v1 names no size: the tag begins at the first "LYRICSBEGIN" within
  // reach of its end.
  const int64_t reach = std::min<int64_t>(
      end, kLyricsBeginSize + kLyrics3v1MaxText + kLyrics3v1EndSize);
  std::vector<uint8_t> buf(static_cast<size_t>(reach));
  if (!ReadExactly(src, end - reach, buf.data(), buf.size())) return 0;
  // The bound keeps the two markers from overlapping; with fewer than 20 bytes in reach the loop
  // does not run.
  for (int64_t i = 0; i + kLyricsBeginSize + kLyrics3v1EndSize <= reach; ++i) {
    if (memcmp(&buf[i], kLyricsBegin, kLyricsBeginSize) == 0) {
      if (kind) *kind = TagKind::kLyrics3v1;
      return reach - i;
    }
  }
  return 0;
}

int64_t LeadingTagsEnd(ByteSource& src, int64_t size) {
  int64_t end = 0;
  while (end < size) {
    int64_t block = Id3v2BlockSize(src, end);
    if (block <= 0) break;
    // A block that claims more than the data is cut at `size`, which also ends the loop.
    end = std::min(size, end + block);
  }
  return end;
}

int64_t FindTrailingTags(ByteSource& src, int64_t floor, int64_t end,
                         std::vector<TagSpan>* tags) {
  std::vector<TagSpan> found;
  for (int i = 0; i < kMostTrailingTags; ++i) {
    // The longer signatures first: an APE or Lyrics3 tag may hold the
    // letters "TAG" 128 bytes before its end, an ID3v1 tag never holds a
    // whole APE footer.
    TagSpan span{TagKind::kApe, 0, end};
    int64_t size = ApeTagSize(src, end);
    if (size == 0) size = Lyrics3TagSize(src, end, &span.kind);
    if (size == 0 && (size = AppendedId3v2Size(src, end)) > 0) {
      span.kind = TagKind::kId3v2;
    }
    if (size == 0 && HasId3v1At(src, floor, end)) {
      span.kind = TagKind::kId3v1;
      size = kId3v1Size;
    }
    // Apart from the ID3v1 check, the look-ups do not know `floor`. A tag reaching below it ends
    // the search and is not clipped.
    if (size == 0 || end - size < floor) break;
    end -= size;
    // span.end still holds the old border, so neighbouring spans touch: an ID3v1 tag ending at
    // 10000 spans 9872 to 10000, and the next look-up ends at 9872.
    span.begin = end;
    found.push_back(span);
  }
  // Found last to first, hence the reversal; entries already in `tags` stay in front.
  tags->insert(tags->end(), found.rbegin(), found.rend());
  return end;
}

bool ReadId3v1Tag(ByteSource& src, uint8_t tag[kId3v1Size]) {
  int64_t size = src.Size();
  // An unknown size, -1, ends here too.
  if (size < kId3v1Size) return false;
  if (src.ReadAt(size - kId3v1Size, tag, kId3v1Size) != kId3v1Size ||
      memcmp(tag, "TAG", 3) != 0) {
    // Only this byte is reset; the other 127 are meaningful only when it is not 0.
    tag[0] = 0;
  }
  return true;
}
