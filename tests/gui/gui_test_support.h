#ifndef QUARNEL_TESTS_GUI_GUI_TEST_SUPPORT_H_
#define QUARNEL_TESTS_GUI_GUI_TEST_SUPPORT_H_

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "gui_driver.h"
#include "support/message_text.h"

// The program's dialog titles, as the tests look for them.
constexpr char kSourceDialogTitle[] = "Select An MP3 Source File";
constexpr char kAddFilesDialogTitle[] = "Select MP3 Source File(s)";
constexpr char kDestinationDialogTitle[] = "Select MP3 Destination File";

enum Tab { kSplitTab = 0, kJoinTab = 1, kHelpTab = 2, kAboutTab = 3 };

// Every case starts the program afresh, with an empty folder of its own
// for the files it makes, and ends it.
class QuarnelGuiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Ends the running program (if any) and starts a new one.
  void Restart(const std::string& args = "");

  HWND SplitItem(int id) const { return GetDlgItem(split_, id); }
  HWND JoinItem(int id) const { return GetDlgItem(join_, id); }

  std::string WorkPath(const std::string& name) const;
  // A copy of the fixture file `name` in the case's own folder.
  std::string CopyFixture(const std::string& name) const;
  // A file made by the build's lame fixture (QUARNEL_FIXTURES).
  static std::string FixturePath(const std::string& name);
  // The 200 MB stream of one repeated 128 kbps frame.
  static std::string LongStreamPath();

  // Picks `path` through the Split page's "Browse..." and its open dialog.
  void ChooseSource(const std::string& path);
  // Picks `folder` through "Choose Destination Folder" and the browser.
  void ChooseOutputFolder(const std::string& folder);
  // Picks `path` through the Join page's "Choose..." and its save dialog.
  void ChooseJoinDestination(const std::string& path);
  // Adds `names` from `folder` through "Add..." and its multi-select dialog.
  void AddJoinFiles(const std::string& folder,
                    const std::vector<std::string>& names);

  // Types `text` into the time entry and presses Enter in it; returns the
  // entry's text once the Enter has been handled.
  std::string EnterTime(const std::string& text);

  // A message box of the program shows `text` with `icon`, owned by `owner`
  // (null: by no window) and with an OK button only; it is dismissed.
  ::testing::AssertionResult MessageShown(const std::string& text, Icon icon,
                                          HWND owner);
  // No message box shows within a short while.
  ::testing::AssertionResult NoMessageShown();
  // The page is idle: `caption` on its start button, "Status: Idle", every
  // control enabled.
  ::testing::AssertionResult PageIdle(HWND page, const char* caption) const;
  // Waits until the page's controls but the start button and the status
  // line are disabled and the start button reads "Cancel".
  ::testing::AssertionResult WaitForBusy(HWND page) const;

  void StartWinamp(LONG position_ms);
  void SetWinampPosition(LONG position_ms);

  // A hard link to the long stream in the case's own folder, so that its
  // tracks go there without the folder browser.
  std::string LinkLongStream() const;

  // Drops `paths` onto `page` (Split or Join) as the shell would and waits
  // until the program has handled the drop.
  void DropOnPage(HWND page, const std::vector<std::wstring>& paths,
                  bool wide = true);

  Program app_;
  HWND tabs_ = nullptr;
  HWND split_ = nullptr;
  HWND join_ = nullptr;
  HWND help_ = nullptr;
  HWND about_ = nullptr;
  std::string work_;  // the case's own folder, a Windows path

 private:
  PROCESS_INFORMATION winamp_ = {};
};

// Files.
std::string ReadWholeFile(const std::string& path);
bool WriteWholeFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// The names of the files in `folder` that match `pattern`, sorted.
std::vector<std::string> FilesIn(const std::string& folder,
                                 const char* pattern = "*");
// Runs the command-line tool quarnel.exe with `args` (each quoted) and
// returns its exit status, -1 when it could not be started.
int RunQuarnelCli(const std::vector<std::string>& args);
// `text` with its two "%s" replaced by `path` and the system's text for
// `error`, as the program's messages give the reason.
std::string WithPathAndReason(const char* text, const std::string& path,
                              DWORD error);

// The length of the lame "Info" frame that begins `stream`, 0 when it
// begins otherwise. The program keeps such a frame out of tracks and joins:
// it describes the whole file it came from.
size_t InfoFrameLength(const std::string& stream);

// A small stream of `count` copies of the frame with the four header bytes
// `header` (the body filled so that no header occurs inside it).
std::string RepeatedFrames(const char header[4], int frame_length, int count);

// What a join copies of an input: all but its ID3v1 tag and lame's leading
// "Info" frame.
std::string JoinedPart(const std::string& bytes);
// A joined file of inputs whose bit rates differ opens with a Xing frame
// for the whole stream (of MPEG 1 stereo at 44.1 kHz: 208 bytes, the least
// that holds it): the file without that frame, or "" when it has none.
std::string WithoutXingFrame(const std::string& joined);

// Removes `folder` with everything in it.
void RemoveFolder(const std::string& folder);

// Files by wide path, for names that the driver's code page cannot hold.
std::wstring Wide(const std::string& utf8);
std::string ReadWholeFileW(const std::wstring& path);
std::vector<std::wstring> FilesInW(const std::wstring& folder,
                                   const wchar_t* pattern = L"*");

#endif  // QUARNEL_TESTS_GUI_GUI_TEST_SUPPORT_H_
