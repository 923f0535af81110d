/*
 * Checks the cue sheet code from the arithmetic up to the disk: converting between hundredths of a
 * second and CD frames, writing a sheet from a list of times, parsing sheets back, and doing both
 * through files. The tests lean on each other's rules. Since a frame is coarser than a hundredth,
 * an INDEX alone can't give back each time, so the writer adds an exact remark and the parser must
 * decide when to believe it. Failures are compared with the full message text, including the line
 * number where there is one.
 */
#include "cuts/cue_sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "gui/messages.h"
#include "gui/outcome_messages.h"
#include "platform/file.h"
#include "support/message_text.h"
#include "support/temp_dir.h"

namespace {

// Latin-1 text as UTF-16 little-endian.
std::string Utf16Le(const std::string& latin1) {
  // The first 256 code points of Unicode are those of Latin-1, so a zero high byte after each
  // character is the whole conversion. No byte-order mark is added; the caller puts it in front.
  std::string out;
  for (char c : latin1) {
    out += c;
    out += '\0';
  }
  return out;
}

// Uses EXPECT_TRUE because the ASSERT macros return without a value and so don't compile in a
// function that returns one. After a failed parse the caller's comparison still runs, on whatever
// times were left in the result.
std::vector<uint32_t> Import(const std::string& sheet) {
  CueImport got;
  std::string error;
  EXPECT_TRUE(ParseCueSheet(sheet, &got, &error)) << error;
  return got.times;
}

// With 75 frames to the second, a frame is 4/3 of a hundredth. The last case is the largest frame
// count that fits: 3221225471 * 4/3 is 4294967294.67, which rounds to 2^32 - 1, while one frame
// more would give 2^32.
TEST(CueTimes, FramesRoundToTheNearestHundredth) {
  static const struct {
    uint64_t frames;
    uint32_t hundredths;
  } kCases[] = {
      {1, 1},               // 1.33
      {2, 3},               // 2.67: rounding down would give 2
      {3, 4},    {74, 99},  // 98.67
      {75, 100}, {3221225471u, 0xFFFFFFFFu},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.hundredths, CueFramesToHundredths(c.frames)) << c.frames;
  }
}

TEST(CueTimes, ConversionsStayWithinTheirBounds) {
  // In 1/300 s: a hundredth is 3, a frame 4. The INDEX lies within half a
  // frame of the exact time, and reading it back within a third of a
  // hundredth of the INDEX.
  std::vector<uint32_t> values;
  // Two hundredths show both bounds: they are 1.5 frames, written as 2, so 6 against 8 is off by
  // 2. Two frames read back as 3 hundredths, so 9 against 8 is off by 1.
  for (uint32_t h = 0; h < 20000; ++h) values.push_back(h);
  // The two largest times catch arithmetic done in 32 bits, where multiplying by 3 or 4 would
  // wrap.
  values.push_back(0xFFFFFFFFu);
  values.push_back(0xFFFFFFFEu);
  for (uint32_t h : values) {
    // Signed 64-bit values are needed here: the differences can be negative, and three times the
    // largest hundredth doesn't fit in 32 bits.
    int64_t frames = static_cast<int64_t>(HundredthsToCueFrames(h));
    EXPECT_LE(std::llabs(3 * static_cast<int64_t>(h) - 4 * frames), 2) << h;
    int64_t back = CueFramesToHundredths(frames);
    EXPECT_LE(std::llabs(3 * back - 4 * frames), 1) << h;
  }
}

// Track 1 stands for the start of the audio and is written without a remark, so the 0 in the list
// adds no track of its own and the first real time becomes track 2. The times come out sorted.
// 24002 is 4 minutes and 1.5 frames, hence INDEX 04:00:02 next to the exact 004:00.02; 99
// hundredths are 74.25 frames, hence 74.
TEST(CueExport, WritesTheSheetOtherProgramsRead) {
  EXPECT_EQ(
      "FILE \"Live Set.mp3\" MP3\r\n"
      "  TRACK 01 AUDIO\r\n"
      "    TITLE \"Track 01\"\r\n"
      "    INDEX 01 00:00:00\r\n"
      "  TRACK 02 AUDIO\r\n"
      "    TITLE \"Track 02\"\r\n"
      "    REM QUARNEL_TIME 004:00.02\r\n"
      "    INDEX 01 04:00:02\r\n"
      "  TRACK 03 AUDIO\r\n"
      "    TITLE \"Track 03\"\r\n"
      "    REM QUARNEL_TIME 100:00.99\r\n"
      "    INDEX 01 100:00:74\r\n",
      // Out of order and with a 0, as a list can hold them after a grab.
      WriteCueSheet("Live Set.mp3", {600099, 0, 24002}));
}

// A hundred times make 101 tracks, as track 1 is the start of the audio. Reading the sheet back
// shows that the parser takes three-digit track numbers too.
TEST(CueExport, TrackNumbersGrowPastTwoDigits) {
  std::vector<uint32_t> times;
  for (uint32_t t = 1; t <= 100; ++t) times.push_back(t * 100);
  std::string sheet = WriteCueSheet("a.mp3", times);
  EXPECT_NE(std::string::npos, sheet.find("  TRACK 99 AUDIO\r\n"));
  EXPECT_NE(std::string::npos, sheet.find("  TRACK 101 AUDIO\r\n"));
  EXPECT_EQ(times, Import(sheet));
}

// This holds only because of the exact remark: from the INDEX alone, a time of 2 hundredths would
// come back as 3.
TEST(CueRoundTrip, GivesBackEveryHundredth) {
  // Every hundredth of the first seconds (each of the four ways a hundredth
  // falls between frames), then the list's edges.
  std::vector<uint32_t> times;
  for (uint32_t t = 1; t <= 400; ++t) times.push_back(t);
  static const uint32_t kEdges[] = {
      5999,     // 000:59.99
      77999,    // 012:59.99
      599999,   // 099:59.99
      600000,   // 100:00.00
      5999999,  // 999:59.99, the largest typed time
      6000000,  // 1000:00.00, grabbed from Winamp
      0xFFFFFFFFu,
  };
  times.insert(times.end(), std::begin(kEdges), std::end(kEdges));
  times.push_back(77999);  // a time listed twice stays twice
  // The repeated 77999 was added after the largest time, so the list is out of order here, while
  // the import gives its times sorted.
  std::vector<uint32_t> expected = times;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, Import(WriteCueSheet("x.mp3", times)));
}

// The remark wins if it lies within one frame, 4/300 s, of the INDEX. Frame 76 is 304 and the
// remark 300, so the start is 100; frame 77 is 308, so the start comes from the INDEX: 77 * 4/3 =
// 102.67, rounded to 103.
TEST(CueImport, ExactTimeIsTakenOnlyWhenItAgreesWithTheIndex) {
  // The INDEX in CD frames goes with a start rounded from it (a gapless
  // split starts there to the sample), not with the remark's exact time.
  static const struct {
    const char* track;
    uint32_t expected;
    // The INDEX position in frames if the start was rounded from it, or -1 if the start is the
    // remark's exact time.
    int64_t index_frames;
  } kCases[] = {
      // One frame apart in 1/300 s: 300 against 304.
      {"REM QUARNEL_TIME 000:01.00\nINDEX 01 00:01:01\n", 100, -1},
      // Beyond one frame (300 against 308): the INDEX was edited.
      {"REM QUARNEL_TIME 000:01.00\nINDEX 01 00:01:02\n", 103, 77},
      {"REM QUARNEL_TIME 004:00.00\nINDEX 01 05:00:00\n", 30000, 22500},
      // The line may follow the INDEX.
      {"INDEX 01 00:00:02\nREM QUARNEL_TIME 000:00.02\n", 2, -1},
      // Not the time list's form: the INDEX counts.
      {"REM QUARNEL_TIME 0:00:02\nINDEX 01 00:00:02\n", 3, 2},
      {"REM QUARNEL_TIME 000:00.2\nINDEX 01 00:00:02\n", 3, 2},
      {"REM QUARNEL_TIME\nINDEX 01 00:00:02\n", 3, 2},
      {"INDEX 01 02:00:37\n", 12049, 9037},
  };
  for (const auto& c : kCases) {
    // Track 1 at zero yields no entry in the times, so the import returns just the time of track
    // 2, though both appear in the track list.
    std::string sheet = std::string("FILE \"a.mp3\" MP3\nTRACK 01 AUDIO\n") +
                        "INDEX 01 00:00:00\nTRACK 02 AUDIO\n" + c.track;
    EXPECT_EQ(std::vector<uint32_t>{c.expected}, Import(sheet)) << c.track;
    CueImport got;
    std::string error;
    ASSERT_TRUE(ParseCueSheet(sheet, &got, &error));
    // Must stop the test on failure, since the next lines index both tracks.
    ASSERT_EQ(got.tracks.size(), 2u);
    EXPECT_EQ(got.tracks[0].index_frames, 0);
    EXPECT_EQ(got.tracks[1].index_frames, c.index_frames) << c.track;
  }
  // A time outside any track belongs to nothing.
  EXPECT_EQ(std::vector<uint32_t>{3},
            Import("REM QUARNEL_TIME 000:00.02\nFILE a.mp3 MP3\n"
                   "TRACK 01 AUDIO\nINDEX 01 00:00:02\n"));
}

// One sheet with what the parser should make of it: the times in ascending order, and the name
// from its FILE line converted to UTF-8 whatever the sheet's encoding.
struct SheetCase {
  const char* name;
  std::string sheet;
  std::vector<uint32_t> times;
  std::string file_name;
};

// Only INDEX 01 of a track sets a time. INDEX 00, INDEX 02, PREGAP and an INDEX inside a quoted
// title must add nothing. For example, 04:12:33 is 25200 hundredths plus 33 * 4/3 = 44, giving
// 25244, and 123:45:67 is 742500 plus 89.33, giving 742589. Two tracks with the same start stay
// two entries.
TEST(CueImport, ReadsTheSheetsThatRippersAndPlayersWrite) {
  static const SheetCase kCases[] = {
      {"ripper with pregaps, CRLF",
       "REM GENRE Electronic\r\n"
       "REM DATE 1999\r\n"
       "REM DISCID 8A0B2C0D\r\n"
       "REM COMMENT \"ExactAudioCopy v1.0b3\"\r\n"
       "CATALOG 0724384960124\r\n"
       "PERFORMER \"Various\"\r\n"
       "TITLE \"Night Drive\"\r\n"
       "FILE \"Night Drive.wav\" WAVE\r\n"
       "  TRACK 01 AUDIO\r\n"
       "    TITLE \"Opening\"\r\n"
       "    PERFORMER \"Someone\"\r\n"
       "    ISRC GBAYE9900001\r\n"
       "    INDEX 01 00:00:00\r\n"
       "  TRACK 02 AUDIO\r\n"
       "    TITLE \"INDEX 01 09:09:09\"\r\n"
       "    FLAGS DCP PRE\r\n"
       "    INDEX 00 04:10:40\r\n"
       "    INDEX 01 04:12:33\r\n"
       "  TRACK 03 AUDIO\r\n"
       "    PREGAP 00:02:00\r\n"
       "    INDEX 01 09:00:00\r\n"
       "    INDEX 02 09:30:00\r\n",
       {25244, 54000},
       "Night Drive.wav"},
      {"player, UTF-8 with byte-order mark, LF",
       "\xEF\xBB\xBF"
       "REM COMMENT \"foobar2000\"\n"
       "FILE \"Caf\xC3\xA9 del Mar.mp3\" MP3\n"
       "  TRACK 01 AUDIO\n"
       "    INDEX 01 00:00:00\n"
       "  TRACK 02 AUDIO\n"
       "    INDEX 01 123:45:67\n",
       {742589},
       "Caf\xC3\xA9 del Mar.mp3"},
      {"UTF-8 without a mark, lone CR, lower case, tabs, blank lines",
       "file \"\xE6\x97\xA5\xE6\x9C\xAC.mp3\" mp3\r\r"
       "\ttrack 1 audio\r"
       "\t\tindex 1 0:02:00\r"
       "\r"
       "\ttrack 2 audio\r"
       "\t\tindex 0 0:59:00\r"
       "\ttrack 3 audio\r"
       "\t\tindex 00 1:10:00\r",
       {200},
       "\xE6\x97\xA5\xE6\x9C\xAC.mp3"},
      {"UTF-16 with byte-order mark",
       "\xFF\xFE" + Utf16Le("FILE \"\xE9.mp3\" MP3\r\nTRACK 02 AUDIO\r\n"
                            "INDEX 01 01:00:00\r\n"),
       {6000},
       "\xC3\xA9.mp3"},
      {"unquoted name, tracks out of order, no FILE type",
       "FILE take.mp3\nTRACK 02 AUDIO\nINDEX 01 02:00:00\n"
       "TRACK 01 AUDIO\nINDEX 01 01:00:00\nTRACK 03 AUDIO\nINDEX 01 01:00:00\n",
       {6000, 6000, 12000},
       "take.mp3"},
  };
  for (const auto& c : kCases) {
    CueImport got;
    std::string error;
    ASSERT_TRUE(ParseCueSheet(c.sheet, &got, &error))
        << c.name << ": " << error;
    EXPECT_EQ(c.times, got.times) << c.name;
    EXPECT_EQ(c.file_name, got.file_name) << c.name;
    // Each of these sheets has a single FILE line, so the flag stays false and the message about
    // several files is empty.
    EXPECT_FALSE(got.several_files) << c.name;
    EXPECT_EQ("", CueSeveralFilesMessage(got)) << c.name;
  }
}

TEST(CueImport, SheetThatIsNoUtf8IsReadAsWindows1252) {
  // 0xE9 alone is no UTF-8: "Café" in Latin-1; 0x93 and 0x94 are the curly
  // quotes of Windows-1252.
  CueImport got;
  std::string error;
  ASSERT_TRUE(
      ParseCueSheet("FILE \"Caf\xE9 \x93x\x94.mp3\" MP3\nTRACK 02 AUDIO\n"
                    "INDEX 01 00:01:00\n",
                    &got, &error));
  // The bytes 0x93 and 0x94 must become U+201C and U+201D. Read as plain Latin-1 they would be
  // control characters, so this tells the two encodings apart.
  EXPECT_EQ("Caf\xC3\xA9 \xE2\x80\x9Cx\xE2\x80\x9D.mp3", got.file_name);
  EXPECT_EQ(std::vector<uint32_t>{100}, got.times);
}

TEST(CueImport, KeepsTitlesAndPerformers) {
  CueImport got;
  std::string error;
  // Out of order, in Latin-1, a title without quotes, a
  // track without a start and one in a second FILE.
  ASSERT_TRUE(ParseCueSheet(
      "PERFORMER \"Band\"\n"
      "TITLE \"Caf\xE9 Live\"\n"
      "FILE \"live.mp3\" MP3\n"
      "  TRACK 02 AUDIO\n    TITLE Second\n    INDEX 01 05:00:00\n"
      "  TRACK 01 AUDIO\n    TITLE \"First \"quoted\"\"\n"
      "    PERFORMER \"Guest\"\n    INDEX 01 01:00:00\n"
      "  TRACK 03 AUDIO\n    TITLE \"No start\"\n"
      "  TRACK 04 AUDIO\n    TITLE \"Empty performer\"\n    PERFORMER \"\"\n"
      "    INDEX 01 07:00:00\n"
      "FILE \"other.mp3\" MP3\n"
      "  TRACK 05 AUDIO\n    TITLE \"Elsewhere\"\n    INDEX 01 00:00:00\n",
      &got, &error))
      << error;
  // A TITLE or PERFORMER ahead of the first TRACK belongs to the album; after a TRACK line it
  // belongs to that track.
  EXPECT_EQ("Caf\xC3\xA9 Live", got.album_title);
  // Tracks 1, 2 and 4 remain, sorted by start: track 3 has no INDEX 01, and track 5 lies in the
  // second FILE.
  ASSERT_EQ(3u, got.tracks.size());
  EXPECT_EQ(6000u, got.tracks[0].start);
  // Only the outer pair of quotes is removed; those inside the title stay.
  EXPECT_EQ("First \"quoted\"", got.tracks[0].title);
  EXPECT_EQ("Guest", got.tracks[0].performer);
  EXPECT_EQ("Second", got.tracks[1].title);
  // Track 2 has no PERFORMER line and takes the album's.
  EXPECT_EQ("Band", got.tracks[1].performer);
  EXPECT_EQ("", got.tracks[2].performer);  // its own, even if empty
  // Each keeps the number of its TRACK line, in whatever order they come.
  EXPECT_EQ(1, got.tracks[0].number);
  EXPECT_EQ(2, got.tracks[1].number);
  EXPECT_EQ(4, got.tracks[2].number);
  EXPECT_EQ("Band", got.album_performer);
  // The lookup matches the exact start, 05:00:00 being 30000, and returns a pointer into the list
  // passed in, so the result is valid only while that list is unchanged. With no match it returns
  // null.
  EXPECT_EQ(&got.tracks[1], CueTrackStartingAt(got.tracks, 30000));
  EXPECT_EQ(nullptr, CueTrackStartingAt(got.tracks, 0));

  // A track at the start of the audio is a track, but no time.
  ASSERT_TRUE(
      ParseCueSheet("FILE \"a.mp3\" MP3\nTRACK 01 AUDIO\nTITLE \"Intro\"\n"
                    "INDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:10:00\n",
                    &got, &error));
  EXPECT_EQ(std::vector<uint32_t>{1000}, got.times);
  ASSERT_NE(nullptr, CueTrackStartingAt(got.tracks, 0));
  EXPECT_EQ("Intro", CueTrackStartingAt(got.tracks, 0)->title);
  // The result object is reused from the sheet above, whose album had a title, so an empty one
  // here shows that a successful parse replaces old values.
  EXPECT_EQ("", got.album_title);
}

TEST(CueImport, SeveralFilesGiveTheTracksOfTheFirst) {
  CueImport got;
  std::string error;
  ASSERT_TRUE(ParseCueSheet(
      "FILE \"Disc 1.mp3\" MP3\n"
      "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
      "  TRACK 02 AUDIO\n    INDEX 01 03:00:00\n"
      "  TRACK 03 AUDIO\n    INDEX 00 06:00:00\n"
      "FILE \"Disc 2.mp3\" MP3\n"
      "    INDEX 01 00:00:00\n"  // track 3 starts in the second file
      "  TRACK 04 AUDIO\n    INDEX 01 05:00:00\n",
      &got, &error))
      << error;
  // Track 3 has only its INDEX 00 in the first file. Its INDEX 01 counts from the start of the
  // second file, so it can't be placed on the first file's timeline and is left out.
  EXPECT_EQ(std::vector<uint32_t>{18000}, got.times);
  EXPECT_TRUE(got.several_files);
  EXPECT_EQ("Disc 1.mp3", got.file_name);
  EXPECT_EQ(Formatted(kMsgCueSeveralFiles, "Disc 1.mp3"),
            CueSeveralFilesMessage(got));
}

TEST(CueImport, RefusesWhatItCannotUseAndSaysWhere) {
  static const struct {
    const char* name;
    std::string sheet;
    std::string error;
  } kCases[] = {
      {"seconds above 59",
       "FILE a.mp3 MP3\r\nTRACK 02 AUDIO\r\n\r\nINDEX 01 04:60:00\r\n",
       Formatted(kMsgCueSecondsAbove59, 4)},
      {"frames above 74", "\xEF\xBB\xBFTRACK 02 AUDIO\nINDEX 01 04:00:75\n",
       Formatted(kMsgCueFramesAbove74, 2)},
      {"a pregap counts too",
       "TRACK 02 AUDIO\nINDEX 00 00:99:00\nINDEX 01 01:00:00\n",
       Formatted(kMsgCueSecondsAbove59, 2)},
      {"so does a second file",
       "FILE a MP3\nTRACK 02 AUDIO\nINDEX 01 01:00:00\nFILE b MP3\n"
       "TRACK 03 AUDIO\nINDEX 01 01:00:80\n",
       Formatted(kMsgCueFramesAbove74, 6)},
      {"beyond 2^32 - 1 hundredths", "TRACK 02 AUDIO\nINDEX 01 715827:52:72\n",
       Formatted(kMsgCueTimeTooLarge, 2)},
      {"digits past any time",
       "TRACK 02 AUDIO\nINDEX 01 99999999999999999999:00:00\n",
       Formatted(kMsgCueTimeTooLarge, 2)},
      {"minutes and seconds only", "TRACK 02 AUDIO\nINDEX 01 4:00\n",
       Formatted(kMsgCueBadIndex, 2)},
      {"no time", "TRACK 02 AUDIO\r\nINDEX 01\r\n",
       Formatted(kMsgCueBadIndex, 2)},
      {"no index number", "TRACK 02 AUDIO\nINDEX 04:00:00\n",
       Formatted(kMsgCueBadIndex, 2)},
      {"trailing letters", "TRACK 02 AUDIO\nINDEX 01 04:00:00x\n",
       Formatted(kMsgCueBadIndex, 2)},
      {"negative", "TRACK 02 AUDIO\nINDEX 01 -1:00:00\n",
       Formatted(kMsgCueBadIndex, 2)},
      {"empty", "", kMsgCueNoTrackStart},
      {"only the start of the audio",
       "FILE a.mp3 MP3\nTRACK 01 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:00:00\n"
       "TRACK 02 AUDIO\nINDEX 00 03:00:00\n",
       kMsgCueNoTrackStart},
      {"an index before any track", "FILE a.mp3 MP3\nINDEX 01 03:00:00\n",
       kMsgCueNoTrackStart},
      {"no sheet at all", std::string("\xFF\xFB\x90\x64\0\0\0\0ID3", 11),
       kMsgCueNoTrackStart},
      {"one file per track",
       "FILE \"01.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
       "  TRACK 02 AUDIO\n    INDEX 00 04:10:00\n"
       "FILE \"02.wav\" WAVE\n    INDEX 01 00:00:00\n",
       kMsgCueNoTrackStartFirstFile},
  };
  for (const auto& c : kCases) {
    CueImport got;
    // A marker value: a refused sheet must leave the caller's times as they were.
    got.times = {7};
    std::string error;
    EXPECT_FALSE(ParseCueSheet(c.sheet, &got, &error)) << c.name;
    EXPECT_EQ(c.error, error) << c.name;
    EXPECT_EQ(std::vector<uint32_t>{7}, got.times) << c.name;
  }
}

TEST(CueFiles, ExportThenImportThroughTheFileLayer) {
  TempDir dir;
  std::string source = dir.File("Live Set.mp3");
  std::string sheet = dir.File("Live Set.cue");
  WriteBytes(sheet,
             "an older sheet, longer than the one that replaces it......."
             "..............................................................."
             "..............................................................."
             "...............................................................");
  std::string error;
  ASSERT_TRUE(WriteCueFile(sheet, source, {2, 24000}, &error)) << error;
  // The source is passed with its directory, but the FILE line carries the bare file name.
  EXPECT_EQ(WriteCueSheet("Live Set.mp3", {2, 24000}), ReadBytes(sheet));
  CueImport got;
  ASSERT_TRUE(ReadCueFile(sheet, &got, &error)) << error;
  // The time of 2 hundredths survives the trip through the file because the remark is read along
  // with the INDEX.
  EXPECT_EQ((std::vector<uint32_t>{2, 24000}), got.times);
  EXPECT_EQ("Live Set.mp3", got.file_name);
}

TEST(CueFiles, ExportRefusals) {
  TempDir dir;
  std::string source = dir.File("a.mp3");
  WriteBytes(source, "audio");
  std::string error;

  EXPECT_FALSE(WriteCueFile(dir.File("a.cue"), source, {}, &error));
  EXPECT_EQ(kMsgCueExportEmpty, error);
  // Zeros name the start of the audio and are dropped, so this list counts as empty too. Neither
  // refusal may leave a file behind, as checked below.
  EXPECT_FALSE(WriteCueFile(dir.File("a.cue"), source, {0, 0}, &error));
  EXPECT_EQ(kMsgCueExportEmpty, error);
  EXPECT_FALSE(FileExists(dir.File("a.cue")));

  // Exporting onto the audio file itself must be refused before anything is written; the source
  // was given contents so that the check below can prove them intact.
  EXPECT_FALSE(WriteCueFile(source, source, {100}, &error));
  EXPECT_EQ(Formatted(kMsgCueReplacesSource, source), error);
  EXPECT_EQ("audio", ReadBytes(source));

  // A missing directory is not created; the write fails, and the message names the path of the
  // sheet.
  std::string nowhere = dir.File("missing") + kPathSeparator + "a.cue";
  EXPECT_FALSE(WriteCueFile(nowhere, source, {100}, &error));
  EXPECT_EQ(Formatted(kMsgCueWriteError, nowhere), error);
}

TEST(CueFiles, ImportRefusals) {
  TempDir dir;
  CueImport got;
  std::string error;
  EXPECT_FALSE(ReadCueFile(dir.File("none.cue"), &got, &error));
  EXPECT_EQ(Formatted(kMsgCueReadError, dir.File("none.cue")), error);

  // A directory in place of a file gives the same read error as a path that doesn't exist.
  EXPECT_FALSE(ReadCueFile(dir.path(), &got, &error));
  EXPECT_EQ(Formatted(kMsgCueReadError, dir.path()), error);

  std::string big = dir.File("big.cue");
  // One byte more than 1 MiB. The content is all spaces, so the expected message shows that size
  // is what refuses it, not the absence of any track start.
  WriteBytes(big, std::string((1 << 20) + 1, ' '));
  EXPECT_FALSE(ReadCueFile(big, &got, &error));
  EXPECT_EQ(Formatted(kMsgCueTooLarge, big), error);
}

}  // namespace
