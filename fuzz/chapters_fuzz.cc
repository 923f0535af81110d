// The chapters of an ID3v2 tag over arbitrary bytes: read, written again
// as CHAP and CTOC frames, and read back in the same order.

#include <set>
#include <string>

#include "fuzz/fuzz_source.h"
#include "mp3/chapters.h"
#include "mp3/id3v2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  Id3v2Tag tag;
  if (!ParseId3v2(bytes, &tag)) return 0;
  const ChapterList list = ReadChapters(tag);
  std::set<std::string> ids;
  Id3v2Tag written;
  std::vector<std::string> order;
  for (const Chapter& c : list.chapters) {
    FUZZ_CHECK(c.end_ms >= c.start_ms);
    FUZZ_CHECK(ids.insert(c.id).second);
    written.frames.push_back(ChapterFrame(c));
    order.push_back(c.id);
  }
  if (order.size() > 255 * 255) return 0;
  for (Id3v2Frame& f : TableFrames(order, "")) written.frames.push_back(f);
  Id3v2Tag again;
  FUZZ_CHECK(ParseId3v2(SerializeId3v2(written), &again));
  const ChapterList back = ReadChapters(again);
  // Ids with a NUL cannot be written; every other chapter comes back.
  bool nul = false;
  for (const std::string& id : order) nul |= id.find('\0') != std::string::npos;
  if (nul || SerializeId3v2(written).size() >= (1u << 28)) return 0;
  FUZZ_CHECK(back.chapters.size() == list.chapters.size());
  for (size_t i = 0; i < back.chapters.size(); ++i) {
    FUZZ_CHECK(back.chapters[i].id == list.chapters[i].id);
    FUZZ_CHECK(back.chapters[i].start_ms == list.chapters[i].start_ms);
    FUZZ_CHECK(back.chapters[i].title == list.chapters[i].title);
  }
  return 0;
}
