/*
 * Checks how chapters are read from ID3v2 tags and written back. The small builders lay out frame
 * payloads byte by byte, so that the expected results do not rest on the program's own writer. One
 * test hands such payloads to ReadChapters in a ready-made tag, another sends a whole serialized
 * tag through ParseId3v2 first, and the last makes its frames with ChapterFrame and TableFrames
 * and reads them back.
 */
#include "mp3/chapters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
          static_cast<char>(v >> 8), static_cast<char>(v)};
}

// Seven bits to a byte, so that no byte has its top bit set: 300 is 2 * 128 + 44 and becomes 00 00
// 02 2C. Bits above the 28th are dropped.
std::string Syncsafe(uint32_t v) {
  return {static_cast<char>((v >> 21) & 0x7F),
          static_cast<char>((v >> 14) & 0x7F),
          static_cast<char>((v >> 7) & 0x7F), static_cast<char>(v & 0x7F)};
}

// A frame of a 2.3 (plain size) or 2.4 (syncsafe size) tag.
std::string RawFrame(int version, const std::string& id,
                     const std::string& data) {
  const uint32_t n = static_cast<uint32_t>(data.size());
  // The two zero bytes are the frame's flags; the size counts the data alone, not these ten header
  // bytes.
  return id + (version == 3 ? Be32(n) : Syncsafe(n)) + std::string(2, '\0') +
         data;
}

std::string TitleFrame(int version, const std::string& title) {
  // The leading zero is the text encoding byte. The length 1 must be given, since a plain "\0"
  // would make an empty string.
  return RawFrame(version, "TIT2", std::string("\0", 1) + title);
}

// The end offset is always the "none" value. An empty title leaves the sub-frame out altogether.
std::string ChapData(const std::string& id, uint32_t start, uint32_t end,
                     int version, const std::string& title,
                     uint32_t offset = kNoChapterOffset) {
  return id + '\0' + Be32(start) + Be32(end) + Be32(offset) +
         Be32(kNoChapterOffset) +
         (title.empty() ? "" : TitleFrame(version, title));
}

// In `flags`, bit 1 marks a top-level table and bit 0 an ordered one: 3 is both, 1 a nested
// ordered table. The entry count is one byte, so a table holds at most 255 entries.
std::string CtocData(const std::string& id, uint8_t flags,
                     const std::vector<std::string>& entries) {
  std::string data =
      id + '\0' + static_cast<char>(flags) + static_cast<char>(entries.size());
  for (const std::string& e : entries) data += e + '\0';
  return data;
}

Id3v2Frame Frame(const char* id, const std::string& data) {
  Id3v2Frame f;
  f.id = id;
  f.data = data;
  return f;
}

std::vector<std::string> Ids(const ChapterList& list) {
  std::vector<std::string> ids;
  for (const Chapter& c : list.chapters) ids.push_back(c.id);
  return ids;
}

// The order of the chapters, for tags of several layouts, good and bad.
TEST(ChaptersTest, OrderFollowsTheTableOfContentsOrTheStartTimes) {
  const Id3v2Frame a = Frame("CHAP", ChapData("a", 0, 1000, 4, "A"));
  const Id3v2Frame b = Frame("CHAP", ChapData("b", 1000, 2000, 4, "B"));
  const Id3v2Frame c = Frame("CHAP", ChapData("c", 2000, 3000, 4, "C"));
  struct Case {
    const char* name;
    std::vector<Id3v2Frame> frames;
    std::vector<std::string> order;
    // How many notes the reader should leave, not one for each chapter concerned: with only "b" in
    // the table, "a" and "c" both follow by start time and share a single note.
    size_t notes;
  } cases[] = {
      {"top-level table",
       {c, a, b, Frame("CTOC", CtocData("t", 3, {"b", "a", "c"}))},
       {"b", "a", "c"},
       0},
      {"no table: by start", {c, a, b}, {"a", "b", "c"}, 0},
      {"nested tables flattened in place",
       {a, b, c, Frame("CTOC", CtocData("t", 3, {"c", "sub"})),
        Frame("CTOC", CtocData("sub", 1, {"b", "a"}))},
       {"c", "b", "a"},
       0},
      {"a table naming itself does not loop",
       {a, b, Frame("CTOC", CtocData("t", 3, {"t", "b", "a"}))},
       {"b", "a"},
       0},
      {"missing chapter passed over, with a note",
       {a, b, Frame("CTOC", CtocData("t", 3, {"b", "gone", "a"}))},
       {"b", "a"},
       1},
      {"chapters in no table follow",
       {c, a, b, Frame("CTOC", CtocData("t", 3, {"b"}))},
       {"b", "a", "c"},
       1},
      {"no top-level table: the first naming a chapter",
       {a, b, Frame("CTOC", CtocData("x", 1, {"none"})),
        Frame("CTOC", CtocData("y", 1, {"b", "a"}))},
       {"b", "a"},
       0},
      {"a second chapter of one id is left out",
       {a, Frame("CHAP", ChapData("a", 5000, 6000, 4, "A2")), b},
       {"a", "b"},
       1},
      {"a short frame is left out",
       {a, Frame("CHAP", std::string("z\0\0\0", 4)), b},
       {"a", "b"},
       1},
  };
  for (const Case& k : cases) {
    Id3v2Tag tag;
    tag.frames = k.frames;
    ChapterList list = ReadChapters(tag);
    EXPECT_EQ(Ids(list), k.order) << k.name;
    EXPECT_EQ(list.notes.size(), k.notes) << k.name;
  }
}

TEST(ChaptersTest, FieldsAndSubFramesOfBothVersions) {
  for (int version : {3, 4}) {
    // The title literal is split because "b" and "e" are hex digits, which the \xDC escape would
    // otherwise take in.
    const std::string body =
        RawFrame(version, "CHAP",
                 ChapData("ch1", 1500, 900, version,
                          "\xDC"
                          "ber",
                          4096)) +
        RawFrame(version, "CTOC", CtocData("toc", 3, {"ch1"}));
    // The tag's own size is syncsafe in both versions, unlike the frame sizes, and leaves out the
    // ten header bytes.
    const std::string bytes =
        std::string("ID3") + static_cast<char>(version) + std::string(2, '\0') +
        Syncsafe(static_cast<uint32_t>(body.size())) + body;
    Id3v2Tag tag;
    ASSERT_TRUE(ParseId3v2(bytes, &tag));
    ChapterList list = ReadChapters(tag);
    ASSERT_EQ(list.chapters.size(), 1u) << version;
    const Chapter& c = list.chapters[0];
    EXPECT_EQ(c.start_ms, 1500u);
    EXPECT_EQ(c.end_ms, 1500u)
        << "an end before the start is taken as the start";
    EXPECT_EQ(c.start_offset, 4096u);
    EXPECT_EQ(c.end_offset, kNoChapterOffset);
    // Encoding 0 is ISO-8859-1: the byte of "Ü" comes back as UTF-8.
    EXPECT_EQ(c.title,
              "\xC3\x9C"
              "ber")
        << version;
    EXPECT_TRUE(list.has_table);
    EXPECT_EQ(list.notes.size(), 1u);
  }
}

TEST(ChaptersTest, WrittenFramesReadBack) {
  std::vector<std::string> ids;
  Id3v2Tag tag;
  // 300 chapters exceed the 255 entries of one table, so the list has to be spread over several.
  for (int i = 0; i < 300; ++i) {
    Chapter c;
    c.id = "ch" + std::to_string(i);
    c.start_ms = static_cast<uint32_t>(i * 1000);
    c.end_ms = c.start_ms + 1000;
    c.sub_frames.frames.push_back(
        TextFrame("TIT2", {"Part " + std::to_string(i)}));
    tag.frames.push_back(ChapterFrame(c));
    ids.push_back(c.id);
  }
  // Listed backwards, so that the order read is the table's.
  std::vector<std::string> backwards(ids.rbegin(), ids.rend());
  for (Id3v2Frame& f : TableFrames(backwards, "Book")) tag.frames.push_back(f);
  Id3v2Tag back;
  ASSERT_TRUE(ParseId3v2(SerializeId3v2(tag), &back));
  ChapterList list = ReadChapters(back);
  ASSERT_EQ(list.chapters.size(), 300u);
  // A chapter that no table names would leave a note, so none here means that the tables reach all
  // 300.
  EXPECT_TRUE(list.notes.empty());
  EXPECT_EQ(Ids(list), backwards);
  EXPECT_EQ(list.chapters[0].title, "Part 299");
  EXPECT_EQ(list.chapters[0].start_ms, 299000u);
}

}  // namespace
