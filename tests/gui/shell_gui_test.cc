/*
 * Checks the program's window as a whole, apart from the work of splitting and joining: its state
 * at the start, its tabs, theme, exit codes, help text and link. It works from outside the
 * process, through window handles, messages and captured pixels. VisiblePages and Lines turn what
 * is seen into vectors that can be compared whole. Handles belong to one process, so after Restart
 * they are taken from the fixture's members again.
 */
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>
#include <uxtheme.h>

#include <algorithm>

#include "gui/messages.h"
#include "gui_test_support.h"
#include "res/resource.h"

namespace {

using ShellGui = QuarnelGuiTest;

// Keeps the order of the arguments, so comparing with a vector of one page checks both that it is
// shown and that no other is. IsWindowVisible also needs every parent window to be visible.
std::vector<HWND> VisiblePages(HWND split, HWND join, HWND help, HWND about) {
  std::vector<HWND> visible;
  for (HWND page : {split, join, help, about})
    if (IsWindowVisible(page)) visible.push_back(page);
  return visible;
}

// Empty lines are kept, and so is whatever follows the last break: "a\r\n" gives "a" and "". A
// trailing line break thus shows as an empty last line, which the help case relies on.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (;;) {
    size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end == std::string::npos ? end : end - at));
    if (end == std::string::npos) return lines;
    at = end + 2;
  }
}

TEST_F(ShellGui, StartStateOfEveryPage) {
  EXPECT_EQ(SendMessageA(tabs_, TCM_GETCURSEL, 0, 0), kSplitTab);
  EXPECT_EQ(VisiblePages(split_, join_, help_, about_),
            std::vector<HWND>{split_});

  // The page is part of the key because ids repeat: IDC_DESTINATION, IDC_STATUS and IDC_RUN exist
  // on both the Split and the Join page.
  struct Expected {
    HWND page;
    int id;
    const char* text;
  };
  const Expected kTexts[] = {
      {split_, IDC_SOURCE, ""},
      {split_, IDC_DESTINATION, "%file% - %track%"},
      {split_, IDC_OUTPUT_FOLDER, ""},
      {split_, IDC_TIME_ENTRY, ""},
      {split_, IDC_BIT_RATE, kBitRateNone},
      {split_, IDC_STATUS, kStatusIdle},
      {split_, IDC_RUN, kSplitIdleCaption},
      {split_, IDC_SPLIT_EQUAL, "Split all by first listed time"},
      {split_, IDC_IMPORT_CUE, "Import Track Times From .CUE File"},
      {split_, IDC_EXPORT_CUE, "Export Track Times To .CUE File"},
      {join_, IDC_DESTINATION, ""},
      {join_, IDC_STATUS, kStatusIdle},
      {join_, IDC_RUN, kJoinIdleCaption},
      {join_, IDC_ADD_FILES, "Add..."},
      {join_, IDC_CHOOSE_DESTINATION, "Choose..."},
      {app_.main, IDC_QUIT, "Quit"},
  };
  for (const Expected& e : kTexts) {
    HWND control = GetDlgItem(e.page, e.id);
    ASSERT_TRUE(control) << "control " << e.id;
    EXPECT_EQ(Text(control), e.text) << "control " << e.id;
    EXPECT_TRUE(IsWindowEnabled(control)) << "control " << e.id;
  }
  EXPECT_FALSE(IsChecked(SplitItem(IDC_SPLIT_EQUAL)));
  EXPECT_TRUE(ListTexts(SplitItem(IDC_TIME_LIST)).empty());
  EXPECT_TRUE(ListTexts(JoinItem(IDC_JOIN_LIST)).empty());
  EXPECT_TRUE(PageIdle(split_, kSplitIdleCaption));
  EXPECT_TRUE(PageIdle(join_, kJoinIdleCaption));
}

// True when `process` has loaded the side-by-side comctl32 of version 6,
// which only a manifest that asks for it brings in.
bool LoadsCommonControls6(HANDLE process) {
  HMODULE modules[512];
  DWORD bytes = 0;
  if (!K32EnumProcessModules(process, modules, sizeof modules, &bytes))
    return false;
  for (DWORD i = 0; i < bytes / sizeof(HMODULE); ++i) {
    char path[MAX_PATH] = "";
    K32GetModuleFileNameExA(process, modules[i], path, sizeof path);
    std::string name = path;
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    // A side-by-side copy lies in a folder whose name holds both "common-controls" and the
    // version, while the plain copy in the system folder has neither. The leading backslash ties
    // the first test to the start of the file name.
    if (name.find("\\comctl32.dll") != std::string::npos &&
        name.find("common-controls") != std::string::npos &&
        name.find("_6.0.") != std::string::npos)
      return true;
  }
  return false;
}

// The vector's address travels in the LPARAM. EnumChildWindows makes its calls before it returns,
// so a local vector lives long enough. Returning FALSE would end the enumeration early.
BOOL CALLBACK CollectText(HWND child, LPARAM texts) {
  reinterpret_cast<std::vector<std::string>*>(texts)->push_back(Text(child));
  return TRUE;
}

// The program's look: Common Controls 6 (from its manifest) and pages that
// take the tab's themed background; and the version in its texts.
TEST_F(ShellGui, ThemedControlsAndTheVersionTexts) {
  EXPECT_TRUE(LoadsCommonControls6(app_.info.hProcess));
  for (HWND page : {split_, join_, help_, about_})
    EXPECT_TRUE(IsThemeDialogTextureEnabled(page));

  EXPECT_EQ(Text(app_.main), QUARNEL_TITLE);
  std::vector<std::string> texts;
  EnumChildWindows(about_, CollectText, reinterpret_cast<LPARAM>(&texts));
  EXPECT_NE(std::find(texts.begin(), texts.end(), QUARNEL_ABOUT_TEXT),
            texts.end());
}

TEST_F(ShellGui, CommandLineArgumentsChangeNothing) {
  Restart("\"Z:\\no such file.mp3\" /split extra");
  EXPECT_EQ(Text(SplitItem(IDC_SOURCE)), "");
  EXPECT_EQ(Text(SplitItem(IDC_DESTINATION)), "%file% - %track%");
  EXPECT_EQ(VisiblePages(split_, join_, help_, about_),
            std::vector<HWND>{split_});
}

TEST_F(ShellGui, EachTabShowsExactlyOnePageAndSplitKeepsItsContents) {
  SetText(SplitItem(IDC_DESTINATION), "Side A %track%");
  EnterTime("4:00");

  // Indexed by the tab constants below, so the order here has to match their values.
  const HWND kPages[] = {split_, join_, help_, about_};
  for (int tab :
       {kJoinTab, kHelpTab, kAboutTab, kSplitTab, kAboutTab, kSplitTab}) {
    ChooseTab(tabs_, tab);
    EXPECT_TRUE(WaitUntil([&] {
      return VisiblePages(split_, join_, help_, about_) ==
             std::vector<HWND>{kPages[tab]};
    })) << "tab "
        << tab;
  }
  EXPECT_EQ(Text(SplitItem(IDC_DESTINATION)), "Side A %track%");
  EXPECT_EQ(ListTexts(SplitItem(IDC_TIME_LIST)),
            std::vector<std::string>{"004:00.00"});
}

TEST_F(ShellGui, QuitButtonAndCloseBoxExitWithZero) {
  struct Way {
    const char* name;
    void (*close)(HWND main);
  };
  const Way kWays[] = {
      {"Quit button", [](HWND main) { Click(GetDlgItem(main, IDC_QUIT)); }},
      {"close box",
       [](HWND main) { PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0); }},
  };
  for (const Way& way : kWays) {
    // The way before has ended its process, so each one needs a new program, and app_.main is read
    // only after the restart.
    Restart();
    way.close(app_.main);
    EXPECT_EQ(WaitForExit(app_.info), 0u) << way.name;
  }
}

TEST_F(ShellGui, HelpShowsTheWholeDocumentAndNothingAfterIt) {
  ChooseTab(tabs_, kHelpTab);
  HWND text_box = GetDlgItem(help_, IDC_HELP_TEXT);
  std::string text = Text(text_box);
  std::vector<std::string> lines = Lines(text);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "MP3 Quarnel v1.4 (Build Version 1.40)");
  EXPECT_EQ(lines[1], std::string(lines[0].size(), '-'));
  EXPECT_EQ(lines[2], "");

  // In document order. "--Destination File--" stands in both parts, so headings are matched by
  // position and not searched for.
  static const char* const kHeadings[] = {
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
      "--Remove--"};
  size_t next = 0;
  size_t remove_line = 0;
  for (size_t i = 3; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // Empty lines and lines indented by four spaces are body text; any other line must be the next
    // heading. A body line that lost its indent therefore fails as a wrong heading. The limit of
    // 51 includes the indent, which leaves 47 characters of text.
    if (line.empty() || line.compare(0, 4, "    ") == 0) {
      EXPECT_LE(line.size(), 51u) << "line " << i + 1 << ": " << line;
      continue;
    }
    ASSERT_LT(next, std::size(kHeadings)) << "after the last heading: " << line;
    EXPECT_EQ(line, kHeadings[next]) << "line " << i + 1;
    // With the last heading at index 60, the check after the loop wants at least 63 lines, that
    // is, two or more after the heading.
    if (++next == std::size(kHeadings)) remove_line = i;
  }
  EXPECT_EQ(next, std::size(kHeadings));
  // The "--Remove--" section has a body and the document ends with it:
  // no line break, no stray bytes from behind the resource.
  EXPECT_GE(lines.size(), remove_line + 3);
  EXPECT_NE(lines.back(), "");
  // Where char is signed, bytes from 0x80 up are negative and fail c >= 0x20. The cast to unsigned
  // char makes the message show them as 128 to 255.
  for (char c : text)
    EXPECT_TRUE(c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7F))
        << "byte " << static_cast<int>(static_cast<unsigned char>(c));
  EXPECT_TRUE(GetWindowLongA(text_box, GWL_STYLE) & ES_READONLY);
}

TEST_F(ShellGui, ScreenshotOfEveryPageAndTheBlueLink) {
  std::string folder = WindowsPath(QUARNEL_SCREENSHOTS);
  // The result is not checked because the folder may remain from an earlier run.
  CreateDirectoryA(folder.c_str(), nullptr);
  struct Shot {
    int tab;
    const char* file;
  };
  // About has to stay last: the link is captured after the loop and needs its page on screen.
  const Shot kShots[] = {{kSplitTab, "split.png"},
                         {kJoinTab, "join.png"},
                         {kHelpTab, "help.png"},
                         {kAboutTab, "about.png"}};
  for (const Shot& shot : kShots) {
    ChooseTab(tabs_, shot.tab);
    EXPECT_TRUE(SaveScreenshot(app_.main, folder + "\\" + shot.file))
        << shot.file;
  }

  // The About page is showing now.
  HWND link = GetDlgItem(about_, IDC_HOME_LINK);
  std::string address = Text(link);
  EXPECT_EQ(address.compare(0, 7, "http://") == 0 ||
                address.compare(0, 8, "https://") == 0,
            true)
      << address;
  RgbImage image;
  ASSERT_TRUE(CaptureWindow(link, &image));
  // Pure blue does not count as dark, since its blue channel is 255. Lighter pixels, such as a
  // pale background, are counted in neither group.
  int blue = 0, other_ink = 0;
  for (size_t i = 0; i + 2 < image.pixels.size(); i += 3) {
    uint8_t r = image.pixels[i], g = image.pixels[i + 1],
            b = image.pixels[i + 2];
    if (r == 0 && g == 0 && b == 255) {
      ++blue;
    } else if (r < 128 && g < 128 && b < 128) {
      ++other_ink;
    }
  }
  EXPECT_GT(blue, 20) << "pure blue pixels in the link";
  EXPECT_EQ(other_ink, 0) << "dark pixels that are not the link's blue";
  // Underlined: some row of the link is blue across most of the text.
  int widest_row = 0;
  // A row's blue pixels are counted whether or not they touch. In a link 150 pixels wide some row
  // needs more than 50 of them.
  for (int y = 0; y < image.height; ++y) {
    int run = 0;
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = &image.pixels[(y * image.width + x) * 3];
      if (p[0] == 0 && p[1] == 0 && p[2] == 255) ++run;
    }
    widest_row = std::max(widest_row, run);
  }
  EXPECT_GT(widest_row, image.width / 3) << "no underline";
}

}  // namespace
