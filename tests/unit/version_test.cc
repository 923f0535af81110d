// The texts that show the version, against project(VERSION)'s numbers: the
// window title "MP3 Quarnel v1.4", the build number "1.40" (the minor
// number with two digits) and the four numbers of the resources.

#include <gtest/gtest.h>

#include <string>

#include "base/version.h"

TEST(Version, TextsFollowTheProjectVersion) {
  const std::string major = std::to_string(QUARNEL_VERSION_MAJOR);
  const std::string minor = std::to_string(QUARNEL_VERSION_MINOR);
  EXPECT_EQ(QUARNEL_VERSION, major + "." + minor);
  EXPECT_EQ(QUARNEL_TITLE, "MP3 Quarnel v" + major + "." + minor);
  EXPECT_EQ(QUARNEL_BUILD,
            major + "." + (QUARNEL_VERSION_MINOR < 10 ? minor + "0" : minor));
  EXPECT_EQ(std::string(QUARNEL_ABOUT_TEXT),
            std::string(QUARNEL_TITLE) + "\nBuild Version " + QUARNEL_BUILD);
  EXPECT_EQ(std::string(QUARNEL_VERSION_DOTTED)
                .compare(0, major.size() + minor.size() + 2,
                         major + "." + minor + "."),
            0)
      << QUARNEL_VERSION_DOTTED;
  int numbers[] = {QUARNEL_VERSION_NUMBERS};
  EXPECT_EQ(sizeof numbers / sizeof numbers[0], 4u);
  EXPECT_EQ(numbers[0], QUARNEL_VERSION_MAJOR);
  EXPECT_EQ(numbers[1], QUARNEL_VERSION_MINOR);
}
