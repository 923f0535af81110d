/*
 * Turns the CHAP and CTOC frames of an ID3v2 tag into one ordered chapter list, and builds such
 * frames again. ReadChapters first collects all chapters and tables, then Flattener walks from one
 * root table and appends chapters in table order; what it did not take follows by start time.
 * Embedded sub-frames go through the ordinary tag reader and writer, with a tag header put on or
 * cut off. For writing, ChapterFrame makes the chapters and TableFrames their order, linked only
 * by the element ids.
 */
#include "mp3/chapters.h"

#include <algorithm>
#include <map>
#include <set>

#include "mp3/tags.h"

namespace {

// Beyond this depth a table of tables is taken as a loop.
constexpr int kMostTableDepth = 32;

// The casts to uint8_t come first because char may be signed: 0xFF would otherwise widen to
// 0xFFFFFFFF and set the higher bytes too. The caller checks that four bytes exist.
uint32_t Be32(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3]));
}

void PutBe32(uint32_t v, std::string* out) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out->push_back(static_cast<char>(v >> shift));
}

// The element id that starts at `at`, up to its NUL; false without a NUL.
bool ReadElementId(const std::string& data, size_t* at, std::string* id) {
  const size_t nul = data.find('\0', *at);
  if (nul == std::string::npos) return false;
  *id = data.substr(*at, nul - *at);
  *at = nul + 1;
  return true;
}

// The frames embedded after a chapter's or table's own fields, read by the
// tag reader as the body of a tag of `version`.
Id3v2Tag SubFrames(const std::string& bytes, int version) {
  Id3v2Tag sub;
  // The size field has four bytes of 7 bits, so 2^28 bytes or more cannot be stated.
  if (bytes.empty() || bytes.size() >= (1u << 28)) return sub;
  std::string tag("ID3", 3);
  tag += static_cast<char>(version);
  tag += '\0';
  tag += '\0';
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  // The top bit of each size byte stays clear: 200 bytes become 00 00 01 48, as 200 = 1 * 128 +
  // 72.
  for (int shift = 21; shift >= 0; shift -= 7)
    tag += static_cast<char>((size >> shift) & 0x7F);
  tag += bytes;
  ParseId3v2(tag, &sub);
  return sub;
}

std::string SubFrameBytes(const Id3v2Tag& sub) {
  if (sub.frames.empty()) return "";
  // The ten bytes cut off are the tag header, which frames inside a frame do not have.
  return SerializeId3v2(sub).substr(10);
}

std::string FirstValue(const Id3v2Tag& tag, const char* id) {
  const Id3v2Frame* frame = FindFrame(tag, id);
  if (frame == nullptr) return "";
  std::vector<std::string> values = FrameStrings(*frame);
  return values.empty() ? "" : values[0];
}

struct Table {
  std::string id;
  bool top_level = false;
  std::vector<std::string> entries;
};

bool ParseChapter(const Id3v2Frame& frame, int version, Chapter* chapter) {
  size_t at = 0;
  if (!ReadElementId(frame.data, &at, &chapter->id) ||
      frame.data.size() < at + 16)
    return false;
  chapter->start_ms = Be32(frame.data, at);
  chapter->end_ms = Be32(frame.data, at + 4);
  chapter->start_offset = Be32(frame.data, at + 8);
  chapter->end_offset = Be32(frame.data, at + 12);
  chapter->sub_frames = SubFrames(frame.data.substr(at + 16), version);
  // Set after the parse, which needs the outer tag's version; from here on the frames count as
  // 2.4.
  chapter->sub_frames.version = 4;
  chapter->title = FirstValue(chapter->sub_frames, "TIT2");
  chapter->performer = FirstValue(chapter->sub_frames, "TPE1");
  return true;
}

bool ParseTable(const Id3v2Frame& frame, Table* table) {
  size_t at = 0;
  if (!ReadElementId(frame.data, &at, &table->id) || frame.data.size() < at + 2)
    return false;
  table->top_level = (static_cast<uint8_t>(frame.data[at]) & 0x02) != 0;
  size_t count = static_cast<uint8_t>(frame.data[at + 1]);
  at += 2;
  for (size_t i = 0; i < count; ++i) {
    std::string entry;
    // A table cut off before its stated count keeps the entries read so far.
    if (!ReadElementId(frame.data, &at, &entry)) break;
    table->entries.push_back(entry);
  }
  return true;
}

// Appends chapters to the list in table order. It holds references to the maps and the chapter
// vector, so these must outlive it and stay unchanged meanwhile; taken_ has indexes into that
// vector.
class Flattener {
 public:
  Flattener(const std::map<std::string, size_t>& chapter_at,
            const std::map<std::string, const Table*>& table_of,
            ChapterList* list, const std::vector<Chapter>& chapters)
      : chapter_at_(chapter_at),
        table_of_(table_of),
        list_(list),
        chapters_(chapters) {}

  void Walk(const Table& table, int depth) {
    // The depth is tested first, so a table refused for its depth is not marked visited and can
    // still be taken by a shorter path. The set of ids ends loops: if A lists B and B lists A, the
    // second visit to A returns at once.
    if (depth > kMostTableDepth || !visited_tables_.insert(table.id).second)
      return;
    for (const std::string& entry : table.entries) {
      // Chapters are looked up before tables, so an id that both use means the chapter. A chapter
      // named twice keeps its first place, without a note.
      auto chapter = chapter_at_.find(entry);
      if (chapter != chapter_at_.end()) {
        if (taken_.insert(chapter->second).second) {
          list_->chapters.push_back(chapters_[chapter->second]);
        }
        continue;
      }
      auto sub = table_of_.find(entry);
      if (sub != table_of_.end()) {
        Walk(*sub->second, depth + 1);
      } else {
        list_->notes.push_back(
            "the table of contents names a missing chapter '" + entry +
            "': passed over");
      }
    }
  }

  bool Taken(size_t index) const { return taken_.count(index) != 0; }

 private:
  const std::map<std::string, size_t>& chapter_at_;
  const std::map<std::string, const Table*>& table_of_;
  ChapterList* list_;
  const std::vector<Chapter>& chapters_;
  std::set<std::string> visited_tables_;
  std::set<size_t> taken_;
};

}  // namespace

ChapterList ReadChapters(const Id3v2Tag& tag) {
  ChapterList list;
  std::vector<Chapter> chapters;
  std::vector<Table> tables;
  std::map<std::string, size_t> chapter_at;
  for (const Id3v2Frame& frame : tag.frames) {
    if (frame.Opaque()) continue;
    if (frame.id == "CHAP") {
      Chapter chapter;
      if (!ParseChapter(frame, tag.version, &chapter)) {
        list.notes.push_back(
            "a chapter frame too short for its fields: passed over");
        continue;
      }
      if (chapter.end_ms < chapter.start_ms) {
        list.notes.push_back(
            "chapter '" + chapter.id +
            "' ends before it starts: taken as ending at its start");
        chapter.end_ms = chapter.start_ms;
      }
      // The index is the place that the push_back below fills; emplace leaves the first chapter of
      // an id as it is.
      if (!chapter_at.emplace(chapter.id, chapters.size()).second) {
        list.notes.push_back("a second chapter '" + chapter.id +
                             "': passed over");
        continue;
      }
      chapters.push_back(std::move(chapter));
    } else if (frame.id == "CTOC") {
      Table table;
      if (ParseTable(frame, &table)) tables.push_back(std::move(table));
    }
  }
  std::map<std::string, const Table*> table_of;
  // Pointers into `tables` are taken only now that it has stopped growing, as a reallocation would
  // leave them dangling. The first table of an id wins.
  for (const Table& table : tables) table_of.emplace(table.id, &table);

  const Table* root = nullptr;
  for (const Table& table : tables) {
    if (table.top_level) {
      root = &table;
      break;
    }
  }
  if (root == nullptr) {
    for (const Table& table : tables) {
      bool names_chapter = false;
      for (const std::string& entry : table.entries)
        names_chapter |= chapter_at.count(entry) != 0;
      if (names_chapter) {
        root = &table;
        break;
      }
    }
  }
  Flattener flattener(chapter_at, table_of, &list, chapters);
  if (root != nullptr) {
    flattener.Walk(*root, 0);
    // A root that led to no chapter does not count: all chapters then go into `rest`, ordered by
    // start time with no note.
    list.has_table = !list.chapters.empty();
  }
  std::vector<size_t> rest;
  for (size_t i = 0; i < chapters.size(); ++i) {
    if (!flattener.Taken(i)) rest.push_back(i);
  }
  // `rest` is in tag order, and the stable sort keeps that order for equal start times.
  std::stable_sort(rest.begin(), rest.end(), [&chapters](size_t a, size_t b) {
    return chapters[a].start_ms < chapters[b].start_ms;
  });
  if (list.has_table && !rest.empty()) {
    list.notes.push_back(std::to_string(rest.size()) +
                         " chapter(s) in no table of contents: put after the "
                         "others, by start time");
  }
  for (size_t i : rest) list.chapters.push_back(chapters[i]);
  return list;
}

// Only `sub_frames` is written: `title` and `performer` are values taken from it on reading, so a
// change to them alone does not reach the frame.
Id3v2Frame ChapterFrame(const Chapter& chapter) {
  Id3v2Frame frame;
  frame.id = "CHAP";
  frame.data = chapter.id;
  frame.data += '\0';
  PutBe32(chapter.start_ms, &frame.data);
  PutBe32(chapter.end_ms, &frame.data);
  PutBe32(chapter.start_offset, &frame.data);
  PutBe32(chapter.end_offset, &frame.data);
  frame.data += SubFrameBytes(chapter.sub_frames);
  return frame;
}

namespace {

// `count` is stored in one byte, so callers pass at most 255 ids.
Id3v2Frame OneTable(const std::string& id, bool top_level,
                    const std::string* ids, size_t count,
                    const std::string& title) {
  Id3v2Frame frame;
  frame.id = "CTOC";
  frame.data = id;
  frame.data += '\0';
  frame.data += static_cast<char>(top_level ? 0x03 : 0x01);  // ordered
  frame.data += static_cast<char>(count);
  for (size_t i = 0; i < count; ++i) frame.data += ids[i] + '\0';
  if (!title.empty()) {
    Id3v2Tag sub;
    sub.frames.push_back(TextFrame("TIT2", {title}));
    frame.data += SubFrameBytes(sub);
  }
  return frame;
}

}  // namespace

std::vector<Id3v2Frame> TableFrames(const std::vector<std::string>& ids,
                                    const std::string& title) {
  constexpr size_t kMostEntries = 255;
  if (ids.size() <= kMostEntries) {
    return {OneTable("toc", true, ids.data(), ids.size(), title)};
  }
  // More chapters than one table holds: the top-level table lists tables
  // of up to 255 chapters each, which readers flatten in order.
  std::vector<Id3v2Frame> frames;
  std::vector<std::string> parts;
  // With 600 ids, `at` takes 0, 255 and 510 and gives tables of 255, 255 and 90 entries. The
  // second condition keeps the top table within 255 parts; ids beyond those are left out.
  for (size_t at = 0; at < ids.size() && parts.size() < kMostEntries;
       at += kMostEntries) {
    parts.push_back("toc" + std::to_string(parts.size() + 1));
    frames.push_back(OneTable(parts.back(), false, ids.data() + at,
                              std::min(kMostEntries, ids.size() - at), ""));
  }
  // Built last, once the ids of the parts are known, but put first.
  frames.insert(frames.begin(),
                OneTable("toc", true, parts.data(), parts.size(), title));
  return frames;
}

bool IsChapterFrame(const Id3v2Frame& frame) {
  return frame.id == "CHAP" || frame.id == "CTOC";
}

bool ReadSourceChapters(ByteSource& src, ChapterList* list) {
  *list = ChapterList();
  const int64_t size = Id3v2BlockSize(src, 0);
  if (size <= 0) return true;
  // A block that claims more bytes than the source has counts as a failed read, not as a tag
  // without chapters.
  if (src.Size() < size) return false;
  Id3v2Tag tag;
  switch (ReadId3v2(src, 0, size, &tag)) {
    case Id3v2Read::kRead: *list = ReadChapters(tag); return true;
    case Id3v2Read::kReadError: return false;
    default: return true;
  }
}
