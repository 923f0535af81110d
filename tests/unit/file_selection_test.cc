/*
 * Builds file dialog answers in memory and checks the paths that SelectedFilePaths makes of them.
 * Each test passes the buffer, its size, the offset of the first name and a longest path of 259
 * characters.
 */
#include "gui/file_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A dialog answer: the strings as given, each NUL-terminated, zero-filled
// to `size` bytes as the dialog's buffer was before it was shown.
std::string Answer(const std::vector<std::string>& strings, size_t size = 64) {
  std::string buffer;
  for (const std::string& s : strings) buffer += s + '\0';
  // A size below the strings' total would cut them here, so long answers must pass their own size.
  buffer.resize(size, '\0');
  return buffer;
}

struct SelectionCase {
  const char* what;
  std::vector<std::string> strings;
  size_t first_name;
  std::vector<std::string> expected;
};

TEST(SelectedFilePaths, BothShapesAndDriveRoots) {
  // Offset 9 occurs in both shapes: in "C:\Songs\a.mp3" a backslash precedes it, in the list the
  // NUL after "C:\Songs". A root already ends in a backslash, so none is added.
  static const SelectionCase kCases[] = {
      {"one file", {"C:\\Songs\\a.mp3"}, 9, {"C:\\Songs\\a.mp3"}},
      {"one file in a root", {"C:\\a.mp3"}, 3, {"C:\\a.mp3"}},
      {"several files",
       {"C:\\Songs", "a.mp3", "c d.mp3"},
       9,
       {"C:\\Songs\\a.mp3", "C:\\Songs\\c d.mp3"}},
      {"several files in a root",
       {"C:\\", "a.mp3", "b.mp3"},
       4,
       {"C:\\a.mp3", "C:\\b.mp3"}},
      {"offset past the first string", {"C:\\Songs\\a.mp3"}, 40, {}},
      {"offset zero", {"C:\\Songs\\a.mp3"}, 0, {}},
  };
  for (const SelectionCase& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string buffer = Answer(c.strings);
    EXPECT_EQ(
        SelectedFilePaths(buffer.data(), buffer.size(), c.first_name, 259),
        c.expected);
  }
}

TEST(SelectedFilePaths, SkipsOnlyTheNamesThatDoNotFit) {
  const std::string folder = "C:\\" + std::string(250, 'f');  // 253 characters
  // With "x.mp3" the path has 253 + 1 + 5 = 259 characters, just within the limit, so names after
  // a skipped one still count.
  std::string buffer = Answer({folder, "ab.mp3", "abc.mp3", "x.mp3"}, 400);
  // folder + '\' + name: 260 characters for "ab.mp3" is one too many.
  EXPECT_EQ(
      SelectedFilePaths(buffer.data(), buffer.size(), folder.size() + 1, 259),
      (std::vector<std::string>{folder + "\\x.mp3"}));
}

TEST(SelectedFilePaths, StopsAtANameCutOffByTheBufferEnd) {
  std::string buffer = Answer({"C:\\S", "a.mp3"});
  buffer += "trunc";  // no terminator before the end
  EXPECT_EQ(SelectedFilePaths(buffer.data(), buffer.size(), 5, 259),
            (std::vector<std::string>{"C:\\S\\a.mp3"}));
}

}  // namespace
