/*
 * Checks which tag data a track takes over from its source. FramesForTracks chooses the frames
 * that suit every track, leaving out those that DescribesWholeFile picks; TrackTag then adds one
 * track's number and texts. TrackId3v1 does the like for the 128-byte tag at a file's end.
 * Finished ID3v2 tags are parsed back before they are compared, so their bytes are tested as well.
 */
#include "split/track_tags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mp3/whole_file_frames.h"

namespace {

// Stores the data unchecked. In a text frame the first byte names the encoding, so callers write
// \x03 for UTF-8 themselves.
Id3v2Frame Raw(const char* id, const std::string& data, uint8_t status = 0) {
  Id3v2Frame f;
  f.id = id;
  f.data = data;
  f.status = status;
  return f;
}

Id3v2Frame Described(const char* id, const std::string& description,
                     const std::string& text) {
  // A comment frame also carries a language code before its description, so it needs its own
  // builder; the other layout is encoding, description, a zero byte, text.
  if (std::string(id) == "COMM") return CommentFrame(description, text);
  return Raw(id, "\x03" + description + '\0' + text);
}

// Keeps the tag's order, so comparing the list checks order, absence and duplicates at once.
std::vector<std::string> Ids(const Id3v2Tag& tag) {
  std::vector<std::string> ids;
  for (const Id3v2Frame& f : tag.frames) ids.push_back(f.id);
  return ids;
}

std::string Text(const Id3v2Tag& tag, const char* id) {
  const Id3v2Frame* f = FindFrame(tag, id);
  if (f == nullptr) return "(none)";
  std::vector<std::string> v = FrameStrings(*f);
  // The last string is the text proper when a description comes before it. The two bracketed
  // results tell a missing frame from one without text.
  return v.empty() ? "(no text)" : v.back();
}

// Lengths, chapters, timed lyrics, seek tables and gains hold for the whole recording only. TXXX
// and COMM are judged by their description, and replaygain names match in either case. The discard
// flag condemns even an ordinary title.
TEST(TrackTags, FramesWrongOnAPart) {
  struct Case {
    Id3v2Frame frame;
    bool wrong;
  } cases[] = {
      {Raw("TLEN",
           "\x00"
           "180000"),
       true},
      {Raw("CHAP", "ch1"), true},
      {Raw("CTOC", "toc"), true},
      {Raw("SYLT", "x"), true},
      {Raw("ETCO", "x"), true},
      {Raw("MLLT", "x"), true},
      {Raw("SEEK", "x"), true},
      {Raw("ASPI", "x"), true},
      {Raw("RVA2", "x"), true},
      {Raw("RGAD", "x"), true},
      {Described("TXXX", "REPLAYGAIN_TRACK_GAIN", "-6.2 dB"), true},
      {Described("TXXX", "replaygain_album_peak", "0.98"), true},
      {Described("COMM", "iTunSMPB", " 00000000 00000210 000003C0"), true},
      {Described("TXXX", "iTunSMPB", " 00000000 00000210"), true},
      {Described("COMM", "iTunNORM", " 000003E8"), true},
      {Raw("TIT2", "\x03Song", kId3DiscardOnFileChange), true},
      {Raw("TIT2", "\x03Song"), false},
      {Raw("APIC", "picture"), false},
      {Described("TXXX", "MusicBrainz Album Id", "x"), false},
      {Described("COMM", "", "a comment"), false},
      {Described("COMM", "iTunPGAP", "1"), false},
      {Raw("TENC", "\x03LAME"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DescribesWholeFile(c.frame), c.wrong)
        << c.frame.id << " " << c.frame.data;
  }
  // The same frame was kept above; compressed, its description cannot be read directly, so it
  // counts as wrong.
  Id3v2Frame compressed = Described("TXXX", "MusicBrainz Album Id", "x");
  compressed.compressed = true;
  compressed.data_length = 100;
  EXPECT_TRUE(DescribesWholeFile(compressed));
}

TEST(TrackTags, TracksKeepTheSourcesFramesButNumberAndTimedOnes) {
  Id3v2Tag source;
  source.frames = {Raw("TIT2", "\x03Whole"),
                   Raw("TRCK",
                       "\x03"
                       "7/9"),
                   Raw("TLEN",
                       "\x03"
                       "1000"),
                   Raw("APIC", "pic"),
                   Described("TXXX", "replaygain_track_gain", "1 dB")};
  Id3v2Tag for_tracks = FramesForTracks(&source, TagFields());
  EXPECT_EQ(Ids(for_tracks), (std::vector<std::string>{"TIT2", "APIC"}));

  Id3v2Tag plain;
  ASSERT_TRUE(
      ParseId3v2(TrackTag(for_tracks, 2, 5, TrackTexts()).Bytes(), &plain));
  // The new number comes first, and the source's "7/9" is gone, so there is just one TRCK.
  EXPECT_EQ(Ids(plain), (std::vector<std::string>{"TRCK", "TIT2", "APIC"}));
  EXPECT_EQ(Text(plain, "TRCK"), "2/5");
  EXPECT_EQ(Text(plain, "TIT2"), "Whole");

  TrackTexts text;
  text.title = "Opening";
  text.album = "Live";
  Id3v2Tag cue;
  ASSERT_TRUE(ParseId3v2(TrackTag(for_tracks, 1, 5, text).Bytes(), &cue));
  // The given title replaces the source's "Whole" instead of joining it, the album is added, and
  // the empty performer adds no frame.
  EXPECT_EQ(Ids(cue),
            (std::vector<std::string>{"TRCK", "TIT2", "TALB", "APIC"}));
  EXPECT_EQ(Text(cue, "TIT2"), "Opening");
  EXPECT_EQ(Text(cue, "TALB"), "Live");
}

TEST(TrackTags, WithoutId3v2TheOtherTagsFieldsAreUsed) {
  TagFields fields;
  fields.title = "T";
  fields.artist = "A";
  fields.year = "1999";
  fields.comment = "C";
  fields.genre = "17";
  Id3v2Tag tag = FramesForTracks(nullptr, fields);
  // Frames come in a fixed order, and the unset album makes none; with no field set the tag is
  // empty.
  EXPECT_EQ(Ids(tag),
            (std::vector<std::string>{"TIT2", "TPE1", "TDRC", "COMM", "TCON"}));
  EXPECT_EQ(Text(tag, "COMM"), "C");
  EXPECT_TRUE(FramesForTracks(nullptr, TagFields()).frames.empty());
}

TEST(TrackTags, TheSourcesTagsInTheirOrderOfPreference) {
  // ID3v1 has fixed places: title at 3, artist at 33, genre at 127, where 0xFF means none. The
  // zero bytes elsewhere read as empty fields.
  std::string v1(128, '\0');
  v1.replace(0, 3, "TAG");
  v1.replace(3, 5, "Title");
  v1.replace(33, 6, "Artist");
  v1[127] = '\xFF';
  Id3v2Tag one_field;
  one_field.frames.push_back(TextFrame("TALB", {"Album"}));
  const std::string id3v2 = SerializeId3v2(one_field);
  // An APE tag of one item, header-less.
  const std::string item =
      std::string("\x06\0\0\0\0\0\0\0", 8) + "Title" + '\0' + "Longer";
  std::string ape = item + "APETAGEX" + std::string("\xD0\x07\0\0", 4);
  // The size counts the items and the 32-byte footer but not itself as a separate part: 8 + 5 + 1
  // + 6 = 20 for the item, so 52, which fits the one byte written below.
  const uint32_t size = static_cast<uint32_t>(item.size() + 32);
  ape += std::string{static_cast<char>(size), 0, 0, 0} +
         std::string("\x01\0\0\0", 4) + std::string(12, '\0');

  // ID3v2 wins whole; without it, APE fields, then ID3v1's where APE has none.
  EXPECT_EQ(Ids(FramesForTracks(id3v2, ape, v1)),
            (std::vector<std::string>{"TALB"}));
  Id3v2Tag merged = FramesForTracks("", ape, v1);
  EXPECT_EQ(Text(merged, "TIT2"), "Longer");
  EXPECT_EQ(Text(merged, "TPE1"), "Artist");
  // A tag that does not parse is treated as absent, so the next kind is tried.
  EXPECT_EQ(Text(FramesForTracks("ID3 broken", "", v1), "TIT2"), "Title");
  EXPECT_TRUE(FramesForTracks("", "", "").frames.empty());
}

}  // namespace

// The ID3v1 tag that ends a tagged track: the source's, with the track's
// number (ID3v1.1) and the sheet's title, performer and album in Latin-1.
TEST(TrackTags, Id3v1OfATrackNumbersAndTitlesIt) {
  std::string source = "TAG" + std::string(30, 'T') + std::string(30, 'A') +
                       std::string(30, 'L') + "1999" + std::string(30, 'C') +
                       '\x0C';
  ASSERT_EQ(source.size(), 128u);
  const std::string numbered = TrackId3v1(source, 7, TrackTexts{});
  // The number takes the last two bytes of the comment: a zero at 125, then the number at 126.
  // Everything before them must stay.
  EXPECT_EQ(numbered.substr(0, 125), source.substr(0, 125));
  EXPECT_EQ(numbered[125], '\0');
  EXPECT_EQ(numbered[126], '\x07');
  EXPECT_EQ(numbered[127], '\x0C');

  // "Café €" in Latin-1: the euro sign has no place there.
  const std::string titled =
      TrackId3v1(source, 300, TrackTexts{"Caf\xC3\xA9 \xE2\x82\xAC", "", ""});
  // The two UTF-8 bytes of é become one, and the euro sign becomes '?'. That makes 6 bytes, and 24
  // zeros clear the rest of the old title.
  EXPECT_EQ(titled.substr(3, 30),
            std::string("Caf\xE9 ?") + std::string(24, '\0'));
  EXPECT_EQ(titled.substr(33), source.substr(33));  // no number past 255
  // A title of 40 characters is cut at 30, the width of its field, so it cannot run into the
  // artist.
  EXPECT_EQ(TrackId3v1(source, 1, TrackTexts{std::string(40, 'x'), "", ""})
                .substr(3, 30),
            std::string(30, 'x'));
  // A source without an ID3v1 tag gets none on its tracks, even when there is a title to store.
  EXPECT_EQ(TrackId3v1("", 1, TrackTexts{"x", "", ""}), "");

  // The performer and the album go in as the title does; the year stays.
  const std::string all =
      TrackId3v1(source, 2, TrackTexts{"Joga", "Bj\xC3\xB6rk", "Homogenic"});
  EXPECT_EQ(all.substr(3, 30), "Joga" + std::string(26, '\0'));
  EXPECT_EQ(all.substr(33, 30), "Bj\xF6rk" + std::string(25, '\0'));
  EXPECT_EQ(all.substr(63, 30), "Homogenic" + std::string(21, '\0'));
  EXPECT_EQ(all.substr(93, 4), "1999");
}
