/*
 * Checks the rules that turn a template such as "%file% - %track%" into the path of a track file.
 * ComposePattern first joins folder, source and template into a pattern, then BuildTrackFileName
 * or BuildNamedTrackFileName replaces the tokens in it. The separator is an argument, so Windows
 * and POSIX paths are both checked on whatever system runs the tests. The case tables hold the
 * whole expected path, which also labels a failing row.
 */
#include "split/track_names.h"

#include <gtest/gtest.h>

namespace {

TEST(IsValidFileName, RefusesEachOfNineCharacters) {
  for (char c : std::string("\\/:*?\"<>|")) {
    SCOPED_TRACE(c);
    EXPECT_FALSE(IsValidFileName(std::string("a") + c + "b"));
  }
  // Only characters are judged here: percent signs, brackets and points pass, and an empty text
  // passes too because it holds nothing forbidden.
  EXPECT_TRUE(IsValidFileName("%file% - %track% (100%). Mix"));
  EXPECT_TRUE(IsValidFileName(""));
}

TEST(InsertToken, GoesInFrontOfTheCaretAndRespectsTheLimit) {
  std::string out;
  ASSERT_TRUE(InsertToken("Mix", 0, "%track%", &out));
  EXPECT_EQ(out, "%track%Mix");
  ASSERT_TRUE(InsertToken("A - B", 4, "%file%", &out));
  EXPECT_EQ(out, "A - %file%B");
  // A caret beyond the end counts as the end: 99 in a text of two characters appends the token.
  ASSERT_TRUE(InsertToken("AB", 99, "%file%", &out));
  EXPECT_EQ(out, "AB%file%");

  // The limit is on the result, not on the text before: 250 + 6 for "%file%" makes 256 and fits,
  // 250 + 7 for "%track%" makes 257 and is refused, 249 + 7 fits again.
  const std::string t250(250, 'x');
  ASSERT_TRUE(InsertToken(t250, 0, "%file%", &out));
  EXPECT_EQ(out.size(), 256u);
  // A marker value shows that a refused insertion leaves the output as it was.
  out = "kept";
  EXPECT_FALSE(InsertToken(t250, 0, "%track%", &out));
  EXPECT_EQ(out, "kept");
  EXPECT_TRUE(InsertToken(std::string(249, 'x'), 0, "%track%", &out));
}

// One row for both path tables. The index counts from 0 and the name shows index + 1 with at least
// three digits: 11 gives 012, 999 gives 1000. A null source or folder is replaced by a default in
// the Windows test only; the POSIX test passes both on as they are, so its rows must fill them in.
struct NameCase {
  const char* name_template;
  int index;
  const char* source;
  const char* folder;
  const char* expected;
};

// Without %track% the number follows the name directly, so "Com1" ends as Com1001, which is no
// device name and gets no underscore. Only the first of a repeated token is replaced, and case
// matters. The base name ends at its first point: a.b.mp3 gives "a".
static const NameCase kWindowsCases[] = {
    {"%file% - %track%", 0, nullptr, nullptr, "D:\\Tracks\\Live Set - 001.mp3"},
    {"%file% - %track%", 11, nullptr, nullptr,
     "D:\\Tracks\\Live Set - 012.mp3"},
    {"%file% - %track% - My Mix", 0, nullptr, nullptr,
     "D:\\Tracks\\Live Set - 001 - My Mix.mp3"},
    {"%track% - %file%", 2, nullptr, nullptr, "D:\\Tracks\\003 - Live Set.mp3"},
    {"Track", 0, nullptr, nullptr, "D:\\Tracks\\Track001.mp3"},
    {"Mix.mp3", 0, nullptr, nullptr, "D:\\Tracks\\Mix.mp3001.mp3"},
    {"%file%", 0, nullptr, nullptr, "D:\\Tracks\\Live Set001.mp3"},
    {"%track% - %track%", 0, nullptr, nullptr, "D:\\Tracks\\001 - %track%.mp3"},
    {"%file% %file% %track%", 0, nullptr, nullptr,
     "D:\\Tracks\\Live Set %file% 001.mp3"},
    {"%track% %FILE%", 0, nullptr, nullptr, "D:\\Tracks\\001 %FILE%.mp3"},
    {"%file% - %track%", 999, nullptr, nullptr,
     "D:\\Tracks\\Live Set - 1000.mp3"},
    {"%file% - %track%", 0, nullptr, "", "C:\\Audio\\Live Set - 001.mp3"},
    {"%file% - %track%", 0, "C:\\Audio\\a.b.mp3", nullptr,
     "D:\\Tracks\\a - 001.mp3"},
    {"%file% - %track%", 0, "C:\\My.Audio\\Song.mp3", nullptr,
     "D:\\Tracks\\Song - 001.mp3"},
    {"%file% - %track%", 0, "C:\\Audio\\Song", nullptr,
     "D:\\Tracks\\Song - 001.mp3"},
    {"%file% - %track%", 0, "C:\\Audio\\.mp3", nullptr,
     "D:\\Tracks\\ - 001.mp3"},
    // Tokens count in the template only: not in what a token puts in, nor
    // in the folder.
    {"%file% - %track%", 0, "C:\\Audio\\%track% x.mp3", nullptr,
     "D:\\Tracks\\%track% x - 001.mp3"},
    {"%file% - %track%", 0, nullptr, "D:\\x%track%\\%file%\\",
     "D:\\x%track%\\%file%\\Live Set - 001.mp3"},
    // Names that Windows keeps for devices, before the first point.
    {"Con.Fuoco", 0, nullptr, nullptr, "D:\\Tracks\\_Con.Fuoco001.mp3"},
    {"nul .x %track%", 0, nullptr, nullptr, "D:\\Tracks\\_nul .x 001.mp3"},
    {"%track%", 0, nullptr, nullptr, "D:\\Tracks\\001.mp3"},
    {"Com1", 0, nullptr, nullptr, "D:\\Tracks\\Com1001.mp3"},
    {"LPT9.%track%", 0, nullptr, nullptr, "D:\\Tracks\\_LPT9.001.mp3"},
    {"CONOUT$.%track%", 0, nullptr, nullptr, "D:\\Tracks\\_CONOUT$.001.mp3"},
    {"Console.%track%", 0, nullptr, nullptr, "D:\\Tracks\\Console.001.mp3"},
};

TEST(BuildTrackFileName, WindowsPaths) {
  for (const NameCase& c : kWindowsCases) {
    SCOPED_TRACE(c.expected);
    std::string source = c.source ? c.source : "C:\\Audio\\Live Set.mp3";
    // Null and "" differ: null takes D:\Tracks\, while "" is passed on and puts the track in the
    // source's own folder.
    std::string folder = c.folder ? c.folder : "D:\\Tracks\\";
    std::string pattern = ComposePattern(folder, source, c.name_template, '\\');
    EXPECT_EQ(BuildTrackFileName(pattern, source, c.index, '\\'), c.expected);
  }
}

static const NameCase kPosixCases[] = {
    {"%file% - %track%", 0, "/home/me/Live Set.mp3", "",
     "/home/me/Live Set - 001.mp3"},
    {"%file% - %track%", 4, "/home/my.music/Song.mp3", "/out/",
     "/out/Song - 005.mp3"},
    // A backslash is an ordinary character of a POSIX name.
    {"%file%", 0, "/in/a\\b.mp3", "/out/", "/out/a\\b001.mp3"},
    {"%track%", 0, "Song.mp3", "", "001.mp3"},  // a bare name has no folder
};

TEST(BuildTrackFileName, PosixPaths) {
  for (const NameCase& c : kPosixCases) {
    SCOPED_TRACE(c.expected);
    std::string pattern =
        ComposePattern(c.folder, c.source, c.name_template, '/');
    EXPECT_EQ(BuildTrackFileName(pattern, c.source, c.index, '/'), c.expected);
  }
}

TEST(BuildTrackFileName, TitleAndPerformerTokens) {
  struct Case {
    const char* name_template;
    const char* title;
    const char* performer;
    const char* expected;
  } cases[] = {
      {"%track% - %performer% - %title%", "Intro", "Band",
       "/out/001 - Band - Intro.mp3"},
      {"%title%", "Intro", "", "/out/Intro001.mp3"},
      // A title holding tokens keeps them: each token is replaced once, after
      // %file% and %track%.
      {"%track% %title%", "%track% %performer% %file%", "P",
       "/out/001 %track% %performer% %file%.mp3"},
      {"%performer% %title%", "%performer%", "%title%",
       "/out/%title% %performer%001.mp3"},
      {"%title% %title%", "A", "", "/out/A %title%001.mp3"},
      // Tokens that share a '%': the left one counts.
      {"%title%performer%", "T", "P", "/out/Tperformer%001.mp3"},
      // What a file name cannot hold becomes '_'.
      {"%track% %title%", "AC/DC: \"Live\" <1> | *?\\\x01\x7F", "",
       "/out/001 AC_DC_ _Live_ _1_ _ _____.mp3"},
      // No title: the token gives nothing, and its separator goes with it;
      // between two separators, the one after it goes.
      {"%track% - %title%", "", "", "/out/001.mp3"},
      {"%track% - %performer% - %title%", "T", "", "/out/001 - T.mp3"},
      {"%performer% - %title% %track%", "", "P", "/out/P - 001.mp3"},
      {"%title%", "", "", "/out/001.mp3"},
      {"%TITLE% %track%", "A", "", "/out/%TITLE% 001.mp3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // NameText cleans each text before it enters the name. A '/' left in "AC/DC" would be read as
    // the end of a folder.
    TrackTexts texts{NameText(c.title), NameText(c.performer), ""};
    const std::string pattern =
        ComposePattern("/out/", "/in/x.mp3", c.name_template, '/');
    // The number counts from 1 here, so 1 gives 001, where BuildTrackFileName gives 001 for index
    // 0.
    EXPECT_EQ(BuildNamedTrackFileName(pattern, "/in/x.mp3", 1, 3, texts, '/'),
              c.expected);
  }
  // Only the title and performer tokens count, in lower case: %file% and %track% need no texts,
  // and %Title% is plain text.
  EXPECT_TRUE(UsesTrackTexts("%track% %performer%"));
  EXPECT_FALSE(UsesTrackTexts("%file% %track% %Title%"));
}

TEST(TrackNames, DotsOnlyAndRepeatedNames) {
  EXPECT_FALSE(IsUsableNameText("."));
  EXPECT_FALSE(IsUsableNameText("..."));
  // An empty text is usable because its token simply gives nothing; only a text made of points
  // alone is refused.
  EXPECT_TRUE(IsUsableNameText(""));
  EXPECT_TRUE(IsUsableNameText("..a"));
  const std::string pattern = "/out/%track% %title%";
  // An empty path is the sign of refusal, here because the pattern uses the title "..".
  EXPECT_EQ(
      BuildNamedTrackFileName(pattern, "/in/x.mp3", 1, 3, {"..", "P", ""}, '/'),
      "");
  // A text of dots that the name does not use refuses nothing.
  EXPECT_EQ(
      BuildNamedTrackFileName(pattern, "/in/x.mp3", 1, 3, {"T", ".", ""}, '/'),
      "/out/001 T.mp3");

  EXPECT_EQ(FirstRepeatedName({"a.mp3", "b.mp3", "c.mp3"}), -1);
  // The result is the index of the later name of the pair, ignoring case: "A.mp3" at 3 repeats
  // "a.mp3" at 1, and is met before the second "b.mp3" at 4.
  EXPECT_EQ(FirstRepeatedName({"x.mp3", "a.mp3", "b.mp3", "A.mp3", "b.mp3"}),
            3);
  EXPECT_EQ(FirstRepeatedName({}), -1);
}

TEST(FolderAndBaseName, PointsInFoldersDoNotCount) {
  // The folder keeps its closing separator, so a name can be appended directly, and a bare name
  // gives an empty folder.
  EXPECT_EQ(FolderOf("C:\\a.b\\c", '\\'), "C:\\a.b\\");
  EXPECT_EQ(FolderOf("c.mp3", '\\'), "");
  EXPECT_EQ(FolderOf("C:\\", '\\'), "C:\\");
  EXPECT_EQ(BaseNameOf("C:\\a.b\\c", '\\'), "c");
  EXPECT_EQ(BaseNameOf("x.y.z", '/'), "x");
}

}  // namespace
