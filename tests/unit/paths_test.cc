/*
 * Checks ParentFolder against a table of paths: a file in the root and a bare name both give an
 * empty string, and doubled separators count as one.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

namespace {

TEST(ParentFolder, IsTheFolderPartOrNone) {
  const struct {
    const char* path;
    const char* parent;
  } kCases[] = {
      {"d/x", "d"},
      {"d//x", "d"},
      {"music/live/x.mp3", "music/live"},
      {"/d/x", "/d"},
      {"/x", ""},  // the root
      {"x", ""},
      {"", ""},
#ifdef _WIN32
      {"d\\x", "d"},
      {"C:\\d\\x", "C:\\d"},
#endif
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ParentFolder(c.path), c.parent) << c.path;
  }
}

}  // namespace
