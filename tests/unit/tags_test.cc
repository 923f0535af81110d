/*
 * Checks where the tag finders place the border between tags and audio. Most streams are built in
 * memory from mp3_builder's frames and tags, then read through a MemorySource; a CountingSource
 * that fails at offset 0 stands for an unreadable file. For trailing tags both results matter: the
 * returned offset, where the audio ends, and the list of spans found.
 */
#include "mp3/tags.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/counting_source.h"
#include "support/mp3_builder.h"

namespace {

const FrameSpec kCbr;  // 417-byte frames

// A tag's bytes with the kind the finder should report for them.
struct Tag {
  TagKind kind;
  std::string bytes;
};

// The trailing tags as taggers write them, each after the audio in the
// order given; the tags found must be the same, at the same places.
TEST(TrailingTags, AreFoundInEveryOrderTaggersWrite) {
  const std::string audio = Frames(kCbr, 6);
  const Tag id3v1{TagKind::kId3v1, Id3v1Tag("Song")};
  // The tag is 20078 bytes long but its size field says 20046, as the 32-byte header is not
  // counted. The span must begin at the header all the same.
  const Tag ape{TagKind::kApe, ApeTag(std::string(20000, 'c'))};
  const Tag ape_no_header{TagKind::kApe, ApeTag("v2", false)};
  const Tag ape1{TagKind::kApe, ApeTag("v1", true, 1000)};
  const Tag lyrics2{TagKind::kLyrics3v2, Lyrics3Tag("words")};
  const Tag lyrics1{TagKind::kLyrics3v1, Lyrics3Tag("old words", 1)};
  const Tag id3v24{TagKind::kId3v2, Id3v2Block(700, 0x22, true)};
  // An APE item whose text holds "TAG" where an ID3v1 tag would begin.
  std::string tricky = ApeTag(std::string(200, 'x'));
  // Lands inside the item's value: the footer takes the last 32 of these 128 bytes and the value
  // the 96 before it. The finder must not cut the APE tag short there.
  tricky.replace(tricky.size() - 128, 3, "TAG");
  const Tag ape_with_tag_letters{TagKind::kApe, tricky};
  const struct {
    const char* name;
    std::vector<Tag> tags;
  } kCases[] = {
      {"none", {}},
      {"ID3v1", {id3v1}},
      {"APE Lyrics3 ID3v1", {ape, lyrics2, id3v1}},
      {"ID3v1 APE", {id3v1, ape}},
      {"APEv2 without header, ID3v1", {ape_no_header, id3v1}},
      {"APEv1 and ID3v1", {ape1, id3v1}},
      {"Lyrics3 v1 before ID3v1", {lyrics1, id3v1}},
      {"appended ID3v2.4", {id3v24}},
      {"appended ID3v2.4, then ID3v1", {id3v24, id3v1}},
      {"APE holding the letters TAG", {ape_with_tag_letters}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string bytes = audio;
    std::vector<TagSpan> expected;
    for (const Tag& t : c.tags) {
      const int64_t begin = static_cast<int64_t>(bytes.size());
      bytes += t.bytes;
      // Spans are listed in file order, so `found` must run from the first tag to the last, not
      // backwards from the end.
      expected.push_back({t.kind, begin, static_cast<int64_t>(bytes.size())});
    }
    MemorySource src(bytes);
    std::vector<TagSpan> found;
    EXPECT_EQ(FindTrailingTags(src, 0, src.Size(), &found),
              static_cast<int64_t>(audio.size()));
    // Fatal, since the loop below indexes `expected` by the size of `found`.
    ASSERT_EQ(found.size(), expected.size());
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].kind, expected[i].kind) << i;
      EXPECT_EQ(found[i].begin, expected[i].begin) << i;
      EXPECT_EQ(found[i].end, expected[i].end) << i;
    }
  }
}

// Framing that only looks like a tag is audio.
TEST(TrailingTags, BrokenFramingIsNoTag) {
  const std::string audio = Frames(kCbr, 3);
  std::string ape_too_long = ApeTag("x", false);
  // Byte 15 of the footer is the top byte of its little-endian size, which goes from 47 to
  // 0x7F00002F.
  ape_too_long[15 + ape_too_long.size() - 32] = '\x7F';  // size beyond the file
  std::string ape_version = ApeTag("x", false);
  // Changes the low byte of the version: 2000 is 0x07D0 and becomes 0x0703, or 1795.
  ape_version[8 + ape_version.size() - 32] = 3;
  std::string lyrics_digits = Lyrics3Tag("words");
  // The tag ends with six digits and the nine letters "LYRICS200", so this hits the fourth digit:
  // "000024" becomes "000x24".
  lyrics_digits[lyrics_digits.size() - 12] = 'x';
  std::string lyrics_begin = Lyrics3Tag("words");
  lyrics_begin[0] = 'l';
  // Cuts off the 10-byte header and keeps the 50-byte body and the footer, whose size now leads
  // back to audio bytes instead of "ID3".
  std::string footer_only = Id3v2Block(50, 0, true).substr(10);
  const struct {
    const char* name;
    std::string tail;
  } kCases[] = {
      {"APE size beyond the data", ape_too_long},
      {"APE of an unknown version", ape_version},
      {"Lyrics3 v2 size not in digits", lyrics_digits},
      {"Lyrics3 v2 without its begin", lyrics_begin},
      {"Lyrics3 v1 without its begin", "some text LYRICSEND"},
      {"an ID3v2 footer without its header", footer_only},
      {"ID3v1 letters in lower case", "tag" + std::string(125, ' ')},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string bytes = audio + c.tail;
    MemorySource src(bytes);
    std::vector<TagSpan> found;
    EXPECT_EQ(FindTrailingTags(src, 0, src.Size(), &found), src.Size());
    EXPECT_TRUE(found.empty());
  }
}

// Tags never reach below the floor (the end of the leading tags), and a
// failing read finds none.
TEST(TrailingTags, StayAboveTheFloorAndSurviveReadErrors) {
  std::string bytes = Id3v1Tag("a") + Id3v1Tag("b");
  MemorySource src(bytes);
  std::vector<TagSpan> found;
  // The second tag fills 128 to 256 and is taken. The first begins at 0, one byte below the floor,
  // so the search ends at 128.
  EXPECT_EQ(FindTrailingTags(src, 1, src.Size(), &found), 128);
  EXPECT_EQ(found.size(), 1u);
  found.clear();
  EXPECT_EQ(FindTrailingTags(src, 0, src.Size(), &found), 0);
  EXPECT_EQ(found.size(), 2u);

  // Both tags are whole, but with `fail_at` 0 no byte can be read, so all of the data counts as
  // audio.
  CountingSource failing(Frames(kCbr, 3) + ApeTag("x") + Id3v1Tag(), 0);
  found.clear();
  EXPECT_EQ(FindTrailingTags(failing, 0, failing.Size(), &found),
            failing.Size());
  EXPECT_TRUE(found.empty());
}

TEST(LeadingTags, EndAfterTheLastId3v2Block) {
  // The first body is full of 0xFF, the byte a frame header starts with, and must be skipped by
  // its size. The blocks take 310 and 60 bytes, so the audio begins at 370.
  const std::string two = Id3v2Block(300, 0xFF) + Id3v2Block(40, 0, true);
  std::string bytes = two + Frames(kCbr, 2);
  MemorySource src(bytes);
  EXPECT_EQ(LeadingTagsEnd(src, src.Size()), static_cast<int64_t>(two.size()));
  // A block that claims more than the file holds ends at its end.
  std::string cut = Id3v2Block(300).substr(0, 100);
  MemorySource short_src(cut);
  EXPECT_EQ(LeadingTagsEnd(short_src, short_src.Size()), 100);
}

TEST(Id3v2BlockSize, NeedsAWellFormedHeader) {
  // Lengths are given because the strings hold zero bytes. A good header yields 10 plus the size
  // in 7-bit bytes: 01 00 is 128, hence 138. The footer flag adds 10 more: 10 + 5 + 10 = 25. The
  // largest size is accepted although the source holds only 10 bytes. The cases that yield 0 have
  // FF as version or revision, a size byte with its top bit set, wrong letters, or just nine
  // bytes.
  static const struct {
    std::string head;
    int64_t size;
  } kCases[] = {
      {std::string("ID3\x03\x00\x00\x00\x00\x01\x00", 10), 138},
      {std::string("ID3\x04\x00\x10\x00\x00\x00\x05", 10), 25},
      {std::string("ID3\x04\x00\x00\x7F\x7F\x7F\x7F", 10), 10 + 0x0FFFFFFF},
      {std::string("ID3\xFF\x00\x00\x00\x00\x01\x00", 10), 0},
      {std::string("ID3\x03\xFF\x00\x00\x00\x01\x00", 10), 0},
      {std::string("ID3\x03\x00\x00\x00\x80\x01\x00", 10), 0},
      {std::string("ID2\x03\x00\x00\x00\x00\x01\x00", 10), 0},
      {std::string("ID3\x03\x00\x00\x00\x00", 9), 0},
  };
  for (const auto& c : kCases) {
    MemorySource src(c.head);
    EXPECT_EQ(Id3v2BlockSize(src, 0), c.size) << c.size;
  }
}

// The return value does not say whether a tag was found: it is false only for the file shorter
// than 128 bytes. With no tag, or when reading fails, the call returns true and the first byte of
// the buffer is 0.
TEST(ReadId3v1Tag, TakesTheLast128BytesWhenTheyBeginWithTag) {
  uint8_t tag[128];
  std::string t = Id3v1Tag("Song");
  {
    MemorySource src(t);  // a file that is only a tag
    ASSERT_TRUE(ReadId3v1Tag(src, tag));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(tag), 128), t);
  }
  {
    std::string bytes = t.substr(0, 127);
    MemorySource src(bytes);
    // A marker value, to show that the buffer is left untouched when the file is too short.
    memset(tag, 0x77, sizeof tag);
    EXPECT_FALSE(ReadId3v1Tag(src, tag));
    EXPECT_EQ(tag[0], 0x77);
  }
  {
    std::string bytes = Frames(kCbr, 2) + "TAB" + t.substr(3);
    MemorySource src(bytes);
    ASSERT_TRUE(ReadId3v1Tag(src, tag));
    EXPECT_EQ(tag[0], 0);
  }
  {
    CountingSource src(Frames(kCbr, 2) + t, 0);  // every read fails
    // Set beforehand so that the 0 checked below must come from the call.
    tag[0] = 'T';
    ASSERT_TRUE(ReadId3v1Tag(src, tag));
    EXPECT_EQ(tag[0], 0);
  }
}

}  // namespace
