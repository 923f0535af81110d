#include "mp3/id3v2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/counting_source.h"

namespace {

// The braces build the string from a list of four chars, so zero bytes are kept.
std::string Be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
          static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string Syncsafe(uint32_t v) {
  return {static_cast<char>((v >> 21) & 0x7F),
          static_cast<char>((v >> 14) & 0x7F),
          static_cast<char>((v >> 7) & 0x7F), static_cast<char>(v & 0x7F)};
}

// A 2.2 frame has a three-letter id, a 24-bit size and no flag bytes.
std::string V22Frame(const std::string& id, const std::string& data) {
  const uint32_t n = static_cast<uint32_t>(data.size());
  return id + static_cast<char>(n >> 16) + static_cast<char>(n >> 8) +
         static_cast<char>(n) + data;
}

std::string V23Frame(const std::string& id, const std::string& data,
                     uint8_t status = 0, uint8_t format = 0) {
  return id + Be32(static_cast<uint32_t>(data.size())) +
         static_cast<char>(status) + static_cast<char>(format) + data;
}

// Differs from V23Frame only in the syncsafe size. Sizes below 128 give the same bytes in both.
std::string V24Frame(const std::string& id, const std::string& data,
                     uint8_t status = 0, uint8_t format = 0) {
  return id + Syncsafe(static_cast<uint32_t>(data.size())) +
         static_cast<char>(status) + static_cast<char>(format) + data;
}

std::string Tag(int version, const std::string& body, uint8_t flags = 0) {
  return std::string("ID3") + static_cast<char>(version) + '\0' +
         static_cast<char>(flags) +
         Syncsafe(static_cast<uint32_t>(body.size())) + body;
}

std::string Latin1(const std::string& text) {
  return std::string(1, '\0') + text;
}

Id3v2Tag Parsed(const std::string& bytes) {
  Id3v2Tag tag;
  EXPECT_TRUE(ParseId3v2(bytes, &tag));
  return tag;
}

std::vector<std::string> Ids(const Id3v2Tag& tag) {
  std::vector<std::string> ids;
  for (const Id3v2Frame& f : tag.frames) ids.push_back(f.id);
  return ids;
}

// The two placeholders keep a missing frame apart from one that yields no strings. Only the first
// string is returned.
std::string Text(const Id3v2Tag& tag, const char* id) {
  const Id3v2Frame* f = FindFrame(tag, id);
  if (f == nullptr) return "(none)";
  std::vector<std::string> v = FrameStrings(*f);
  return v.empty() ? "(no text)" : v[0];
}

TEST(Id3v2, Version23DatesBecomeOneRecordingTime) {
  const std::string body =
      V23Frame("TIT2", Latin1("Caf\xE9")) + V23Frame("TYER", Latin1("1999")) +
      V23Frame("TDAT", Latin1("2403")) + V23Frame("TIME", Latin1("1530")) +
      V23Frame("TORY", Latin1("1970")) +
      V23Frame("RVAD", std::string(10, '\x01')) +
      V23Frame("TSIZ", Latin1("12345"));
  Id3v2Tag tag = Parsed(Tag(3, body + std::string(40, '\0')));
  EXPECT_EQ(tag.version, 3);
  EXPECT_EQ(Ids(tag), (std::vector<std::string>{"TIT2", "TDRC", "TDOR"}));
  EXPECT_EQ(Text(tag, "TIT2"), "Caf\xC3\xA9");
  EXPECT_EQ(Text(tag, "TDRC"), "1999-03-24T15:30");
  EXPECT_EQ(Text(tag, "TDOR"), "1970");
}

// Each part counts only if the one before it is valid. Hour 24 costs just the time; day 32 and
// month 13 cost the date and with it the valid time 1200; a year of two digits leaves no TDRC at
// all.
TEST(Id3v2, RecordingTimeTakesOnlyValidParts) {
  struct Case {
    const char* year;
    const char* date;
    const char* time;
    const char* tdrc;
  } cases[] = {
      {"2001", "", "", "2001"},
      {"2001", "3112", "2400", "2001-12-31"},
      {"2001", "3213", "1200", "2001"},
      {"01", "0101", "", "(none)"},
  };
  for (const Case& c : cases) {
    std::string body = V23Frame("TYER", Latin1(c.year));
    // An empty string in the table means that the frame is absent, not that it is empty.
    if (*c.date) body += V23Frame("TDAT", Latin1(c.date));
    if (*c.time) body += V23Frame("TIME", Latin1(c.time));
    EXPECT_EQ(Text(Parsed(Tag(3, body)), "TDRC"), c.tdrc) << c.year << c.date;
  }
  // A tag that already has a TDRC keeps it and loses its TYER.
  Id3v2Tag both = Parsed(Tag(4, V24Frame("TDRC", Latin1("2010-05")) +
                                    V24Frame("TYER", Latin1("1999"))));
  EXPECT_EQ(Ids(both), (std::vector<std::string>{"TDRC"}));
  EXPECT_EQ(Text(both, "TDRC"), "2010-05");
}

TEST(Id3v2, Version22FramesGetTheirNewNames) {
  const std::string picture =
      std::string("\0JPG\x03", 5) + "front" + '\0' + "\xFF\xD8\xFF";
  const std::string body =
      V22Frame("TT2", Latin1("Song")) + V22Frame("TP1", Latin1("Band")) +
      V22Frame("COM", std::string("\0eng", 4) + "d" + '\0' + "note") +
      V22Frame("PIC", picture) + V22Frame("TYE", Latin1("1987")) +
      V22Frame("CRM", "secret") + V22Frame("XYZ", "unknown") +
      V22Frame("TLE", Latin1("1000"));
  Id3v2Tag tag = Parsed(Tag(2, body));
  EXPECT_EQ(tag.version, 2);
  EXPECT_EQ(Ids(tag), (std::vector<std::string>{"TIT2", "TPE1", "COMM", "APIC",
                                                "TDRC", "TLEN"}));
  EXPECT_EQ(FindFrame(tag, "APIC")->data,
            std::string("\0image/jpeg\0\x03", 13) + "front" + '\0' +
                "\xFF\xD8\xFF");
  EXPECT_EQ(FrameStrings(*FindFrame(tag, "COMM")),
            (std::vector<std::string>{"d", "note"}));
  EXPECT_EQ(Text(tag, "TDRC"), "1987");
}

TEST(Id3v2, UnsynchronisationIsUndone) {
  // Stored with 0x00 after every 0xFF, as a writer unsynchronises.
  const std::string raw = "\x03\xFF\xE0\xFF";
  const std::string stored = std::string("\x03\xFF\x00\xE0\xFF\x00", 6);
  // 2.3: over the whole tag, sizes counting the bytes after undoing it.
  const std::string v3 =
      Tag(3, "TIT2" + Be32(4) + std::string(2, '\0') + stored, 0x80);
  EXPECT_EQ(FindFrame(Parsed(v3), "TIT2")->data, raw);
  // 2.4: per frame, with the frame's flag or only the header's.
  EXPECT_EQ(FindFrame(Parsed(Tag(4, V24Frame("TIT2", stored, 0, 0x02))), "TIT2")
                ->data,
            raw);
  EXPECT_EQ(
      FindFrame(Parsed(Tag(4, V24Frame("TIT2", stored), 0x80)), "TIT2")->data,
      raw);
  // 2.4 data length indicator, before the frame's data.
  Id3v2Tag dli =
      Parsed(Tag(4, V24Frame("TIT2", Syncsafe(4) + stored, 0, 0x03)));
  EXPECT_EQ(FindFrame(dli, "TIT2")->data, raw);
  EXPECT_FALSE(FindFrame(dli, "TIT2")->Opaque());
}

TEST(Id3v2, ExtendedHeadersArePassedOver) {
  const std::string v3 =
      Tag(3, Be32(10) + std::string(10, '\0') + V23Frame("TIT2", Latin1("A")),
          0x40);
  EXPECT_EQ(Text(Parsed(v3), "TIT2"), "A");
  const std::string v4 = Tag(4,
                             Syncsafe(6) + std::string("\x01\x00", 2) +
                                 V24Frame("TIT2", Latin1("B")),
                             0x40);
  EXPECT_EQ(Text(Parsed(v4), "TIT2"), "B");
  // A footer after the frames is not read as a frame.
  std::string footer = Tag(4, V24Frame("TIT2", Latin1("C")), 0x10);
  footer += "3DI" + footer.substr(3, 7);
  EXPECT_EQ(Ids(Parsed(footer)), (std::vector<std::string>{"TIT2"}));
}

TEST(Id3v2, PlainSizesInVersion24AreRecognised) {
  const std::string long_text = Latin1(std::string(255, 'x'));  // 256 bytes
  // 0x00000100 read as syncsafe is 128, which ends inside the text.
  const std::string body = "TIT2" + Be32(256) + std::string(2, '\0') +
                           long_text + V24Frame("TPE1", Latin1("Band"));
  Id3v2Tag tag = Parsed(Tag(4, body));
  EXPECT_EQ(Ids(tag), (std::vector<std::string>{"TIT2", "TPE1"}));
  EXPECT_EQ(Text(tag, "TIT2").size(), 255u);
  // 0x000000C8 cannot be syncsafe at all.
  const std::string text200 = Latin1(std::string(199, 'y'));
  EXPECT_EQ(
      Text(Parsed(Tag(4, "TIT2" + Be32(200) + std::string(2, '\0') + text200)),
           "TIT2")
          .size(),
      199u);
}

TEST(Id3v2, CompressedAndEncryptedFramesStayOpaque) {
  const std::string zlib = "\x78\x9c\x01\x02";
  // 2.3: decompressed size, encryption method, group, in that order.
  const std::string body =
      V23Frame("APIC", Be32(5000) + "\x81" + "\x07" + zlib, 0x40, 0xE0) +
      V23Frame("TIT2", Latin1("T"), 0xA0, 0);
  Id3v2Tag tag = Parsed(Tag(3, body));
  const Id3v2Frame& apic = tag.frames[0];
  EXPECT_TRUE(apic.compressed);
  EXPECT_EQ(apic.encryption, 0x81);
  EXPECT_EQ(apic.group, 0x07);
  EXPECT_EQ(apic.data_length, 5000u);
  EXPECT_EQ(apic.data, zlib);
  EXPECT_EQ(apic.status, kId3DiscardOnFileChange);
  EXPECT_EQ(tag.frames[1].status, kId3DiscardOnTagChange | kId3ReadOnly);
  EXPECT_TRUE(FrameStrings(apic).empty());

  // Written as 2.4: group, method, data length, then the bytes as stored.
  const std::string out = SerializeId3v2(tag);
  const std::string frame = out.substr(10, 10 + 6 + zlib.size());
  EXPECT_EQ(frame, "APIC" + Syncsafe(6 + static_cast<uint32_t>(zlib.size())) +
                       "\x20\x4D" + "\x07\x81" + Syncsafe(5000) + zlib);
  // Read back, the frame is the same.
  Id3v2Tag again = Parsed(out);
  EXPECT_EQ(again.frames[0].data, zlib);
  EXPECT_EQ(again.frames[0].data_length, 5000u);
  EXPECT_EQ(again.frames[0].group, 0x07);

  // Left out: 2.4 compressed without its length, which no one can unpack, and
  // 2.3 compressed from more than a 2.4 length can hold (28 bits).
  EXPECT_TRUE(Parsed(Tag(4, V24Frame("TIT2", zlib, 0, 0x08))).frames.empty());
  EXPECT_TRUE(Parsed(Tag(3, V23Frame("TIT2", Be32(1u << 28) + zlib, 0, 0x80)))
                  .frames.empty());
}

TEST(Id3v2, WrittenTagsReadBackTheSame) {
  Id3v2Tag tag;
  tag.frames.push_back(TextFrame("TIT2", {"Tr\xC3\xA4"
                                          "ck",
                                          "Two"}));
  tag.frames.push_back(CommentFrame("desc", "text"));
  Id3v2Frame big;
  big.id = "APIC";
  big.data = std::string(300, '\xFF');  // a size that needs the syncsafe form
  tag.frames.push_back(big);
  const std::string out = SerializeId3v2(tag);
  EXPECT_EQ(out.substr(0, 6), std::string("ID3\x04\x00\x00", 6));
  EXPECT_EQ(out.substr(6, 4), Syncsafe(static_cast<uint32_t>(out.size() - 10)));
  Id3v2Tag back = Parsed(out);
  EXPECT_EQ(Ids(back), (std::vector<std::string>{"TIT2", "COMM", "APIC"}));
  EXPECT_EQ(FrameStrings(back.frames[0]), (std::vector<std::string>{"Tr\xC3\xA4"
                                                                    "ck",
                                                                    "Two"}));
  EXPECT_EQ(FrameStrings(back.frames[1]),
            (std::vector<std::string>{"desc", "text"}));
  EXPECT_EQ(back.frames[2].data, big.data);
}

// A tag grown to a reserved size: its header counts the padding, readers
// find the same frames; a tag cannot shrink.
TEST(Id3v2, PaddedTagsReadBackTheSame) {
  Id3v2Tag tag;
  tag.frames.push_back(TextFrame("TRCK", {"3/4"}));
  const std::string plain = SerializeId3v2(tag);
  std::string padded = plain;
  ASSERT_TRUE(PadId3v2(plain.size() + 200, &padded));
  EXPECT_EQ(padded.size(), plain.size() + 200);
  EXPECT_EQ(padded.substr(6, 4),
            Syncsafe(static_cast<uint32_t>(padded.size() - 10)));
  EXPECT_EQ(padded.substr(plain.size()), std::string(200, '\0'));
  EXPECT_EQ(FrameStrings(Parsed(padded).frames.at(0)),
            (std::vector<std::string>{"3/4"}));
  std::string same = plain;
  EXPECT_TRUE(PadId3v2(plain.size(), &same));
  EXPECT_EQ(same, plain);
  EXPECT_FALSE(PadId3v2(plain.size() - 1, &same));
  EXPECT_EQ(same, plain);
}

TEST(Id3v2, TextInEveryEncoding) {
  struct Case {
    std::string data;
    std::vector<std::string> strings;
  } cases[] = {
      {std::string("\x01\xFF\xFE"
                   "A\0\xE9\0\0\0\xFE\xFF\0B",
                   13),
       {"A\xC3\xA9", "B"}},
      {std::string("\x02\0A\0B", 5), {"AB"}},
      {"\x03\xE2\x82\xAC", {"\xE2\x82\xAC"}},
      {std::string("\x00"
                   "a\0b\0",
                   5),
       {"a", "b"}},
      {std::string(1, '\0'), {""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        FrameStrings(Parsed(Tag(4, V24Frame("TPE1", c.data))).frames.at(0)),
        c.strings);
  }
}

TEST(Id3v2, FramesEndAtPaddingOrAtTheFirstThatDoesNotFit) {
  const std::string one = V24Frame("TIT2", Latin1("A"));
  EXPECT_EQ(Parsed(Tag(4, one + std::string(20, '\0') + one)).frames.size(),
            1u);
  // The second frame claims more than the tag holds.
  EXPECT_EQ(
      Parsed(Tag(4, one + "TPE1" + Syncsafe(100) + "\0\0abc")).frames.size(),
      1u);
  // The declared size ends the frames even when more bytes follow.
  std::string cut = Tag(4, one) + one;
  EXPECT_EQ(Parsed(cut).frames.size(), 1u);
  // A header that promises more than there is reads what there is.
  std::string short_tag = Tag(4, one + one);
  short_tag.resize(short_tag.size() - 1);
  EXPECT_EQ(Parsed(short_tag).frames.size(), 1u);
}

TEST(Id3v2, RefusedHeaders) {
  Id3v2Tag tag;
  tag.frames.push_back(TextFrame("TIT2", {"kept"}));
  const std::string frame = V24Frame("TIT2", Latin1("A"));
  for (std::string bytes :
       {std::string("ID3"), std::string("TAG") + Tag(4, frame).substr(3),
        Tag(5, frame), Tag(2, V22Frame("TT2", Latin1("A")), 0x40)}) {
    EXPECT_FALSE(ParseId3v2(bytes, &tag));
  }
  std::string bad_size = Tag(4, frame);
  bad_size[7] = '\x80';
  EXPECT_FALSE(ParseId3v2(bad_size, &tag));
  EXPECT_EQ(tag.frames.size(), 1u);
}

}  // namespace

namespace {

// A tag is read only within bounds on its bytes and its frames, whatever
// it claims: what holding it costs stays small.
TEST(Id3v2, TagsBeyondTheBoundsAreTooLargeToRead) {
  auto frames = [](size_t count) {
    std::string body;
    for (size_t i = 0; i < count; ++i) body += V24Frame("TXXX", Latin1("k"));
    return body;
  };
  const struct {
    const char* name;
    std::string bytes;
    bool read;
  } kCases[] = {
      {"as many frames as may be", Tag(4, frames(kMostId3v2Frames)), true},
      {"one frame more", Tag(4, frames(kMostId3v2Frames + 1)), false},
      {"one frame more, 2.3", Tag(3, frames(kMostId3v2Frames + 1)), false},
      // The header alone: the body that it claims is not there.
      {"a size beyond the bytes' bound",
       Tag(4, "").substr(0, 6) +
           Syncsafe(static_cast<uint32_t>(kMostId3v2Bytes)),
       false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Id3v2Tag tag;
    bool too_large = !c.read;
    EXPECT_EQ(ParseId3v2(c.bytes, &tag, &too_large), c.read);
    EXPECT_EQ(too_large, !c.read);
    if (c.read) {
      EXPECT_EQ(tag.frames.size(), kMostId3v2Frames);
    }
  }
  // An unreadable tag is not a large one.
  bool too_large = true;
  Id3v2Tag tag;
  EXPECT_FALSE(ParseId3v2("ID3\x09", &tag, &too_large));
  EXPECT_FALSE(too_large);
}

}  // namespace

namespace {

// Every 0xFF followed by 0x00, as a writer unsynchronises.
std::string Unsync(const std::string& s) {
  std::string out;
  for (char c : s) {
    out += c;
    if (static_cast<uint8_t>(c) == 0xFF) out += '\0';
  }
  return out;
}

// A tag read from a source, frame by frame, as ParseId3v2 reads it from its
// bytes; a read that fails anywhere in the tag is a read error, never a
// tag cut short; a read of one frame reads no other's data.
TEST(Id3v2, TagsReadFromASourceFrameByFrame) {
  std::string picture = "\x03image/png";
  for (int i = 0; i < 300000; ++i) picture += static_cast<char>(i * 7);
  const std::string title = Latin1("Title");
  const std::string v3_frames =
      V23Frame("TIT2", title) + V23Frame("APIC", picture);
  const struct {
    const char* name;
    std::string tag;
  } kCases[] = {
      {"2.3", Tag(3, v3_frames)},
      {"2.3 unsynchronised whole", Tag(3, Unsync(v3_frames), 0x80)},
      {"2.4, frames unsynchronised",
       Tag(4, V24Frame("TIT2", title) +
                  V24Frame("APIC", Unsync(picture), 0, 0x02))},
      {"2.2", Tag(2, V22Frame("TT2", title) +
                         V22Frame("PIC", "\x03PNG" + picture.substr(10)))},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = c.tag + std::string(1000, 'a');
    Id3v2Tag parsed = Parsed(bytes);
    ASSERT_EQ(Ids(parsed), (std::vector<std::string>{"TIT2", "APIC"}));
    EXPECT_GE(FindFrame(parsed, "APIC")->data.size(), picture.size());
    CountingSource src(bytes);
    Id3v2Tag read;
    ASSERT_EQ(ReadId3v2(src, 0, -1, &read), Id3v2Read::kRead);
    EXPECT_EQ(SerializeId3v2(read), SerializeId3v2(parsed));

    CountingSource title_only(bytes);
    ASSERT_EQ(ReadId3v2(title_only, 0, -1, &read, "TIT2"), Id3v2Read::kRead);
    EXPECT_EQ(Ids(read), std::vector<std::string>{"TIT2"});
    EXPECT_EQ(Text(read, "TIT2"), "Title");
    // Without unsynchronisation of the whole tag, the picture is passed
    // over unread.
    if (c.tag[5] == 0) {
      EXPECT_LT(title_only.read_, 100 * 1024);
    }

    for (int64_t fail_at :
         {int64_t{5}, int64_t{30}, int64_t{5000}, int64_t{200000},
          static_cast<int64_t>(c.tag.size()) - 1}) {
      SCOPED_TRACE(fail_at);
      CountingSource failing(bytes, fail_at);
      Id3v2Tag untouched;
      untouched.version = 9;
      EXPECT_EQ(ReadId3v2(failing, 0, -1, &untouched), Id3v2Read::kReadError);
      EXPECT_EQ(untouched.version, 9);
    }
  }
  const std::string text = "not a tag at all";
  MemorySource none(text);
  Id3v2Tag tag;
  EXPECT_EQ(ReadId3v2(none, 0, -1, &tag), Id3v2Read::kNoTag);
}

}  // namespace
