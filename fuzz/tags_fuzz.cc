// The framing of the tags around the audio (ID3v2 leading and appended,
// ID3v1, APE, Lyrics3) over arbitrary bytes.

#include <cstring>
#include <vector>

#include "fuzz/fuzz_source.h"
#include "mp3/tags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemorySource src(data, size);
  const int64_t n = static_cast<int64_t>(size);

  const int64_t lead = LeadingTagsEnd(src, n);
  FUZZ_CHECK(lead >= 0 && lead <= n);
  FUZZ_CHECK(lead == 0 || memcmp(data, "ID3", 3) == 0);

  // The trailing tags lie end to end from where they begin to the end,
  // each with its own letters where its framing puts them.
  std::vector<TagSpan> tags;
  const int64_t begin = FindTrailingTags(src, lead, n, &tags);
  FUZZ_CHECK(begin >= lead && begin <= n);
  int64_t at = begin;
  for (const TagSpan& t : tags) {
    FUZZ_CHECK(t.begin == at && t.end > t.begin && t.end <= n);
    const uint8_t* b = data + t.begin;
    const int64_t length = t.end - t.begin;
    switch (t.kind) {
      case TagKind::kId3v1:
        FUZZ_CHECK(length == kId3v1Size && memcmp(b, "TAG", 3) == 0);
        break;
      case TagKind::kApe:
        FUZZ_CHECK(length >= 32 &&
                   memcmp(data + t.end - 32, "APETAGEX", 8) == 0);
        break;
      case TagKind::kLyrics3v1:
      case TagKind::kLyrics3v2:
        FUZZ_CHECK(length >= 20 && memcmp(b, "LYRICSBEGIN", 11) == 0);
        break;
      case TagKind::kId3v2:
        FUZZ_CHECK(length >= 20 && memcmp(b, "ID3", 3) == 0 &&
                   memcmp(data + t.end - 10, "3DI", 3) == 0);
        break;
    }
    at = t.end;
  }
  FUZZ_CHECK(tags.empty() ? at == begin : at == n);

  // Each size alone stays within the data.
  TagKind kind;
  FUZZ_CHECK(ApeTagSize(src, n) <= n);
  FUZZ_CHECK(Lyrics3TagSize(src, n, &kind) <= n);
  FUZZ_CHECK(AppendedId3v2Size(src, n) <= n);

  FailingSource failing(data, size, n / 2);
  std::vector<TagSpan> partial;
  FindTrailingTags(failing, 0, n, &partial);
  LeadingTagsEnd(failing, n);
  return 0;
}
