// The user guide (res/help.txt.in, with the version filled in by the build)
// is shown verbatim in a narrow read-only box, so its form is checked here:
// line ends, the heading sequence, the layout of every section and the width
// of every body line.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/version.h"

namespace {

const char kTitle[] = QUARNEL_TITLE " (Build Version " QUARNEL_BUILD ")";

// Every heading after the title line, in document order.
const char* const kHeadings[] = {
    "[ SPLITTING MP3 FILES ]",
    "--Source File--",
    "--Destination File--",
    "--Destination Folder--",
    "--Track Timing List--",
    "--Grab Winamp Position--",
    "--Split All By First Listed Time--",
    "--Import Track Times From Cue File--",
    "--Export Track Times To Cue File--",
    "[ MERGING MP3 FILES ]",
    "--Destination File--",
    "--Tracks To Join--",
    "--Add--",
    "--Remove--",
};

const size_t kHeadingCount = sizeof(kHeadings) / sizeof(kHeadings[0]);
const size_t kBodyIndent = 4;
const size_t kMaxLine = 51;

std::string ReadHelpText() {
  std::ifstream in(QUARNEL_HELP_FILE, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first fault in the form of `text`, or "" when there is none.
std::string FormFault(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r') {
      if (i + 1 == text.size() || text[i + 1] != '\n') return "bare CR";
      ++i;
    } else if (c == '\n') {
      return "bare LF";
    } else if (c < 0x20 || c > 0x7E) {
      return "control or non-ASCII byte";
    }
  }
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
    return "line break after the last line";

  std::vector<std::string> lines;
  for (size_t start = 0;;) {
    size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  if (lines.size() < 3 || lines[0] != kTitle) return "title line";
  if (lines[1] != std::string(lines[0].size(), '-')) return "title dashes";
  if (!lines[2].empty()) return "blank line after the title";

  size_t next_heading = 0;
  for (size_t i = 3; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty()) {
      if (lines[i - 1].empty()) return "two blank lines";
      continue;
    }
    if (line[0] != ' ') {
      if (next_heading == kHeadingCount || line != kHeadings[next_heading])
        return "unexpected heading: " + line;
      ++next_heading;
      if (!lines[i - 1].empty()) return "no blank line before " + line;
      if (i + 2 >= lines.size() || !lines[i + 1].empty())
        return "no blank line after " + line;
      // A chapter heading is followed by its first section's heading, a
      // section heading by its body.
      bool chapter = line[0] == '[';
      if (chapter != (lines[i + 2][0] != ' '))
        return (chapter ? "no section opens " : "empty section ") + line;
      continue;
    }
    if (line.compare(0, kBodyIndent, std::string(kBodyIndent, ' ')) != 0)
      return "body indent: " + line;
    if (line.size() > kMaxLine) return "body line too long: " + line;
    if (line.back() == ' ') return "trailing blank: " + line;
  }
  if (next_heading != kHeadingCount)
    return "missing heading: " + std::string(kHeadings[next_heading]);
  if (lines.back().empty() || lines.back()[0] != ' ')
    return "the document does not end with a body line";
  return "";
}

TEST(HelpText, HasTheDocumentForm) {
  std::string text = ReadHelpText();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ("", FormFault(text));
}

// Each damage is one that an editor or a checkout could do to the file; the
// check must see every one of them.
TEST(HelpText, FormCheckSeesDamage) {
  const std::string good = ReadHelpText();
  ASSERT_EQ("", FormFault(good));

  auto replace_first = [&good](const std::string& from, const std::string& to) {
    std::string text = good;
    size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  const std::string first_body = "\r\n\r\n    ";
  const std::string long_line = "    " + std::string(48, 'x');
  const struct {
    std::string text;
    std::string fault;
  } cases[] = {
      {good + "\r\n", "line break after the last line"},
      {replace_first("\r\n", "\n"), "bare LF"},
      {replace_first(first_body, "\r\n\r\n\t"), "control or non-ASCII byte"},
      {replace_first("-\r\n\r\n[", "\r\n\r\n["), "title dashes"},
      {replace_first("\r\n\r\n--Destination File--",
                     "\r\n--Destination File--"),
       "no blank line before --Destination File--"},
      {replace_first("--Grab Winamp Position--", "--Grab Winamp--"),
       "unexpected heading: --Grab Winamp--"},
      {replace_first(first_body, "\r\n\r\n" + long_line + "\r\n    "),
       "body line too long: " + long_line},
      {good + "\r\n\r\n--Extra--\r\n\r\n    text",
       "unexpected heading: --Extra--"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fault, FormFault(c.text));
}

}  // namespace
