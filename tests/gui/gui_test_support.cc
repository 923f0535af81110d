/*
 * Gives each GUI test case a freshly started program and an empty folder, and turns user actions
 * on its pages into single calls that check their own outcome. SetUp prepares the folder and calls
 * Restart, which launches the program and stores the page handles that the action and checking
 * methods work on. Actions post a click or a drop and then wait for the dialog or message that
 * follows from it, so they must run in order on one program at a time. TearDown ends whatever the
 * case started. The free functions read, list and build files, and take MP3 streams apart so that
 * a test can work out the bytes it expects.
 */
#include "gui_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "gui/messages.h"
#include "res/resource.h"
#include "winamp_standin.h"

namespace {

const char* IconName(Icon icon) {
  switch (icon) {
    case Icon::kNone: return "no icon";
    case Icon::kWarning: return "warning";
    case Icon::kInformation: return "information";
    case Icon::kOther: return "another icon";
  }
  return "?";
}

// Empties the folder depth first, because RemoveDirectory takes only an empty one. Errors are
// ignored: a folder that does not exist is simply left at that, and SetUp notices a leftover when
// its CreateDirectory fails.
void DeleteTree(const std::string& folder) {
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = entry.cFileName;
      // Following these two entries would recurse into the same folder or its parent.
      if (name == "." || name == "..") continue;
      std::string path = folder + "\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        DeleteTree(path);
      } else {
        // DeleteFile refuses a read-only file, so the attribute is cleared first.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(find, &entry));
    // An open search handle would keep the folder itself from being removed below.
    FindClose(find);
  }
  RemoveDirectoryA(folder.c_str());
}

// Deletes both keys whole, so other programs of the same user lose their remembered folders too. A
// key that does not exist only yields an error code, which is ignored.
void ClearDialogMemory() {
  // The file dialogs remember the last folder per program.
  RegDeleteTreeA(HKEY_CURRENT_USER,
                 "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
                 "ComDlg32\\LastVisitedMRU");
  RegDeleteTreeA(HKEY_CURRENT_USER,
                 "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
                 "ComDlg32\\LastVisitedPidlMRU");
}

struct BusyCheck {
  HWND page;
  bool busy_as_expected;
};

// Only the start button and the status line may be enabled, so a child whose enabled state differs
// from `exempt` breaks the rule. The flag only ever goes from true to false; the caller must set
// it to true before each enumeration.
BOOL CALLBACK BusyCheckProc(HWND child, LPARAM param) {
  BusyCheck* check = reinterpret_cast<BusyCheck*>(param);
  int id = GetDlgCtrlID(child);
  bool exempt = id == IDC_RUN || id == IDC_STATUS;
  if (IsWindowEnabled(child) != exempt) check->busy_as_expected = false;
  return TRUE;
}

// The program under test: the build's own, or the one that
// QUARNEL_APP_EXE in the environment names (an installed copy).
std::string AppExe() {
  const char* installed = std::getenv("QUARNEL_APP_EXE");
  // A variable that is set but empty counts as unset. The last operand is the build's macro of the
  // same name, not the environment variable.
  return installed && *installed ? installed : QUARNEL_APP_EXE;
}

}  // namespace

// The folder is named after suite and case, such as "Suite.Case" under the work root, so cases do
// not share files. Creating the root fails harmlessly once it exists, whereas the case's own
// folder must be new: the assertion then proves that it starts empty. A fatal failure here makes
// GoogleTest skip the test body but still run TearDown.
void QuarnelGuiTest::SetUp() {
  const ::testing::TestInfo* info =
      ::testing::UnitTest::GetInstance()->current_test_info();
  std::string root = WindowsPath(QUARNEL_GUI_WORK);
  CreateDirectoryA(root.c_str(), nullptr);
  work_ = root + "\\" + info->test_suite_name() + "." + info->name();
  DeleteTree(work_);
  ASSERT_TRUE(CreateDirectoryA(work_.c_str(), nullptr)) << work_;
  Restart();
}

void QuarnelGuiTest::TearDown() {
  StopProcess(&app_.info);
  // Only a case that called StartWinamp has a handle here. The window is asked to close and gets
  // two seconds before the process is ended by force.
  if (winamp_.hProcess) {
    HWND window = FindWindowA(kWinampClass, nullptr);
    if (window) PostMessageA(window, WM_CLOSE, 0, 0);
    WaitForExit(winamp_, 2000);
    StopProcess(&winamp_);
  }
}

// The old program is ended before the dialog memory is cleared, so that it cannot write its last
// folder back. All window handles from before the call are stale afterwards; the members are
// looked up anew, but a handle kept by a test is not.
void QuarnelGuiTest::Restart(const std::string& args) {
  StopProcess(&app_.info);
  ClearDialogMemory();
  ASSERT_TRUE(StartProgram(WindowsPath(AppExe()), args, kMainTitle, &app_))
      << "no window \"" << kMainTitle << "\" from " << AppExe();
  tabs_ = GetDlgItem(app_.main, IDC_TABS);
  // Each page is recognised by one control on it, so the id used must not occur on another page.
  split_ = FindPage(app_.main, IDC_SOURCE);
  join_ = FindPage(app_.main, IDC_MOVE_SPIN);
  help_ = FindPage(app_.main, IDC_HELP_TEXT);
  about_ = FindPage(app_.main, IDC_HOME_LINK);
  ASSERT_TRUE(tabs_ && split_ && join_ && help_ && about_);
}

std::string QuarnelGuiTest::WorkPath(const std::string& name) const {
  return work_ + "\\" + name;
}

std::string QuarnelGuiTest::FixturePath(const std::string& name) {
  const char* folder = getenv("QUARNEL_FIXTURES");
  // Without the variable the result is just "\name", and the copy or open that uses it fails with
  // that path.
  return WindowsPath(folder ? folder : "") + "\\" + name;
}

std::string QuarnelGuiTest::LongStreamPath() {
  return WindowsPath(QUARNEL_GUI_LONG_STREAM);
}

// Arguments are only wrapped in quotes, so none may contain a quote or end in a backslash. A tool
// still running after 60 seconds is not ended; the status is then STILL_ACTIVE (259).
int RunQuarnelCli(const std::vector<std::string>& args) {
  std::string line = "\"" + WindowsPath(QUARNEL_CLI_EXE) + "\"";
  for (const std::string& arg : args) line += " \"" + arg + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
    return -1;
  }
  WaitForSingleObject(process.hProcess, 60000);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return static_cast<int>(status);
}

std::string QuarnelGuiTest::CopyFixture(const std::string& name) const {
  std::string copy = WorkPath(name);
  // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value. The
  // path comes back even when the copy failed.
  EXPECT_TRUE(CopyFileA(FixturePath(name).c_str(), copy.c_str(), FALSE))
      << FixturePath(name);
  return copy;
}

void QuarnelGuiTest::ChooseSource(const std::string& path) {
  // The click is posted, so this returns while the dialog is still opening and the next call can
  // wait for it. It fails at once when the button is disabled.
  ASSERT_TRUE(UserClick(SplitItem(IDC_BROWSE_SOURCE)));
  ASSERT_TRUE(AnswerFileDialog(app_.info.dwProcessId, kSourceDialogTitle, path))
      << path;
}

void QuarnelGuiTest::ChooseOutputFolder(const std::string& folder) {
  ASSERT_TRUE(UserClick(SplitItem(IDC_CHOOSE_FOLDER)));
  ASSERT_TRUE(AnswerFolderBrowser(app_.info, folder)) << folder;
}

void QuarnelGuiTest::ChooseJoinDestination(const std::string& path) {
  ASSERT_TRUE(UserClick(JoinItem(IDC_CHOOSE_DESTINATION)));
  ASSERT_TRUE(
      AnswerFileDialog(app_.info.dwProcessId, kDestinationDialogTitle, path))
      << path;
}

void QuarnelGuiTest::AddJoinFiles(const std::string& folder,
                                  const std::vector<std::string>& names) {
  ASSERT_TRUE(UserClick(JoinItem(IDC_ADD_FILES)));
  // A single file is entered as a full path; several need the dialog moved to their folder first,
  // then a list of quoted names.
  if (names.size() == 1) {
    ASSERT_TRUE(AnswerFileDialog(app_.info.dwProcessId, kAddFilesDialogTitle,
                                 folder + "\\" + names[0]));
  } else {
    ASSERT_TRUE(AnswerMultiSelect(app_.info.dwProcessId, kAddFilesDialogTitle,
                                  folder, names));
  }
}

// Uses a typed '~' as the sign that Enter has been handled: if the program leaves "1:00", the
// entry becomes "1:00~", and the marker is cut out again and "1:00" put back. `text` must hold no
// '~' itself, or the wait would end before the Enter was handled.
std::string QuarnelGuiTest::EnterTime(const std::string& text) {
  HWND entry = SplitItem(IDC_TIME_ENTRY);
  SetText(entry, text);
  PressEnter(split_, entry);
  // A character posted after the Enter arrives after it has been handled;
  // typed at the end, since the focus change selected the whole text.
  PostMessageA(entry, EM_SETSEL, 0x7FFF, 0x7FFF);
  PostMessageA(entry, WM_CHAR, '~', 1);
  std::string now;
  EXPECT_TRUE(WaitUntil([&] {
    now = Text(entry);
    return now.find('~') != std::string::npos;
  })) << "the entry never took the typed marker";
  size_t marker = now.find('~');
  if (marker != std::string::npos) now.erase(marker, 1);
  SetText(entry, now);
  return now;
}

::testing::AssertionResult QuarnelGuiTest::MessageShown(const std::string& text,
                                                        Icon icon, HWND owner) {
  MessageBoxInfo box;
  if (!WaitForMessageBox(app_.info.dwProcessId, kMsgCaption, &box))
    return ::testing::AssertionFailure()
           << "no message box; expected \"" << text << "\"";
  // A box owned by a page belongs, as every owned window, to the page's
  // top-level window.
  HWND top_owner = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  // The box is dismissed below even when it is the wrong one, because an open modal box would
  // block the steps that follow.
  bool ok = box.text == text && box.icon == icon && box.owner == top_owner &&
            box.buttons == 1;
  bool dismissed = DismissMessageBox(box);
  if (ok && dismissed) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "message box \"" << box.text << "\" (" << IconName(box.icon)
         << ", owner " << box.owner << ", " << box.buttons << " buttons"
         << (dismissed ? "" : ", would not close") << "); expected \"" << text
         << "\" (" << IconName(icon) << ", owner " << top_owner
         << ", 1 button)";
}

::testing::AssertionResult QuarnelGuiTest::NoMessageShown() {
  MessageBoxInfo box;
  // Every successful check costs the full 400 ms, and a box that opens later goes unnoticed.
  if (!WaitForMessageBox(app_.info.dwProcessId, kMsgCaption, &box, 400))
    return ::testing::AssertionSuccess();
  DismissMessageBox(box);
  return ::testing::AssertionFailure()
         << "unexpected message box \"" << box.text << "\"";
}

::testing::AssertionResult QuarnelGuiTest::PageIdle(HWND page,
                                                    const char* caption) const {
  // Looks once, without waiting, so the page must already have finished its work.
  std::string run = Text(GetDlgItem(page, IDC_RUN));
  std::string status = Text(GetDlgItem(page, IDC_STATUS));
  std::vector<int> disabled;
  for (HWND child = GetWindow(page, GW_CHILD); child;
       child = GetWindow(child, GW_HWNDNEXT))
    if (!IsWindowEnabled(child)) disabled.push_back(GetDlgCtrlID(child));
  if (run == caption && status == kStatusIdle && disabled.empty())
    return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << "start button \"" << run << "\", status \"" << status << "\", "
          << disabled.size() << " controls disabled:";
  for (int id : disabled) failure << " " << id;
  return failure;
}

::testing::AssertionResult QuarnelGuiTest::WaitForBusy(HWND page) const {
  // The program may be caught halfway through disabling its controls, so a mismatch only means
  // another poll. `check` is made afresh each time because its flag cannot recover.
  bool busy = WaitUntil([&] {
    if (Text(GetDlgItem(page, IDC_RUN)) != kCaptionCancel) return false;
    BusyCheck check = {page, true};
    EnumChildWindows(page, BusyCheckProc, reinterpret_cast<LPARAM>(&check));
    return check.busy_as_expected;
  });
  if (busy) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "page not busy; start button \"" << Text(GetDlgItem(page, IDC_RUN))
         << "\"";
}

void QuarnelGuiTest::StartWinamp(LONG position_ms) {
  ASSERT_TRUE(StartProcess(WindowsPath(QUARNEL_STANDIN_EXE),
                           std::to_string(position_ms), &winamp_));
  // SetWinampPosition looks for this window without waiting, so it has to exist before this
  // returns.
  ASSERT_TRUE(WaitUntil([] { return FindWindowA(kWinampClass, nullptr); }));
}

void QuarnelGuiTest::SetWinampPosition(LONG position_ms) {
  HWND window = FindWindowA(kWinampClass, nullptr);
  ASSERT_TRUE(window);
  DWORD_PTR result = 0;
  // Registering the same string gives both processes the same message number. The message is sent,
  // not posted, so the new position holds on return; `result` starts at 0, so an unanswered
  // message fails the check below.
  SendMessageTimeoutA(window, RegisterWindowMessageA(kStandinSetPosition),
                      static_cast<WPARAM>(position_ms), 0, SMTO_ABORTIFHUNG,
                      2000, &result);
  ASSERT_EQ(result, 1u);
}

std::string ReadWholeFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string, just like an empty file.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool FileExists(const std::string& path) {
  // Also true for a folder.
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> FilesIn(const std::string& folder,
                                 const char* pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA((folder + "\\" + pattern).c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      names.push_back(entry.cFileName);
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  // The search order depends on the file system. Names sort by character, so "a10" comes before
  // "a2".
  std::sort(names.begin(), names.end());
  return names;
}

std::string WithPathAndReason(const char* text, const std::string& path,
                              DWORD error) {
  char buffer[512] = {};
  DWORD n =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, buffer, sizeof buffer, nullptr);
  std::string reason(buffer, n);
  // System texts end in a full stop and a line break: "Access is denied.\r\n" becomes "Access is
  // denied". An unknown error leaves the reason empty.
  while (!reason.empty() && strchr("\r\n .", reason.back()) != nullptr)
    reason.pop_back();
  return Formatted(Formatted(text, path).c_str(), reason);
}

std::string RepeatedFrames(const char header[4], int frame_length, int count) {
  std::string frame(header, 4);
  // Body bytes stay at or below 0x7F, so the 0xFF that begins a frame header cannot occur among
  // them.
  for (int i = 4; i < frame_length; ++i)
    frame.push_back(static_cast<char>(i & 0x7F));
  std::string stream;
  for (int i = 0; i < count; ++i) stream += frame;
  return stream;
}

size_t InfoFrameLength(const std::string& stream) {
  static const int kMpeg1Kbps[] = {0,   32,  40,  48,  56,  64,  80, 96,
                                   112, 128, 160, 192, 224, 256, 320};
  static const int kMpeg2Kbps[] = {0,  8,  16, 24,  32,  40,  48, 56,
                                   64, 80, 96, 112, 128, 144, 160};
  static const int kHz[3][3] = {{11025, 12000, 8000},    // MPEG 2.5
                                {22050, 24000, 16000},   // MPEG 2
                                {44100, 48000, 32000}};  // MPEG 1
  // The size check keeps the header bytes and the search range within the string. "Info" is
  // searched for because its offset varies with MPEG version and channel mode.
  if (stream.size() < 64 || static_cast<uint8_t>(stream[0]) != 0xFF ||
      (static_cast<uint8_t>(stream[1]) & 0xE0) != 0xE0 ||
      stream.substr(4, 40).find("Info") == std::string::npos)
    return 0;
  // The two version bits mean 0 for MPEG 2.5, 2 for MPEG 2 and 3 for MPEG 1; 1 is reserved.
  int version = (static_cast<uint8_t>(stream[1]) >> 3) & 3;
  uint8_t b2 = static_cast<uint8_t>(stream[2]);
  int index = b2 >> 4, rate = (b2 >> 2) & 3, padding = (b2 >> 1) & 1;
  // These values are invalid in a header and would index past the tables.
  if (index == 15 || rate == 3 || version == 1) return 0;
  int hz = kHz[version == 0 ? 0 : version == 2 ? 1 : 2][rate];
  // For example, a third byte of 0x90 gives index 9 (128 kbps), rate 0 (44100 Hz) and no padding:
  // 144000 * 128 / 44100 = 417 bytes, rounded down. The lower versions hold half as many samples
  // per frame, hence 72000.
  if (version == 3) return 144000 * kMpeg1Kbps[index] / hz + padding;
  return 72000 * kMpeg2Kbps[index] / hz + padding;
}

std::wstring Wide(const std::string& utf8) {
  // The first call only measures. With the length passed explicitly, no terminator is counted; an
  // empty input gives length 0 and an empty result.
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                                   static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                      &wide[0], length);
  return wide;
}

std::string ReadWholeFileW(const std::wstring& path) {
  std::string bytes;
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char block[65536];
  DWORD got = 0;
  while (ReadFile(file, block, sizeof block, &got, nullptr) && got > 0)
    bytes.append(block, got);
  CloseHandle(file);
  return bytes;
}

std::vector<std::wstring> FilesInW(const std::wstring& folder,
                                   const wchar_t* pattern) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + L"\\" + pattern).c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      names.push_back(entry.cFileName);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

void QuarnelGuiTest::DropOnPage(HWND page,
                                const std::vector<std::wstring>& paths,
                                bool wide) {
  // The drop and the marker message go through the queue of the same thread, so the marker is
  // handled after the drop.
  ASSERT_TRUE(DropFiles(app_.info, page, paths, wide));
  // An edit of the page to mark the end of the drop's handling: one whose
  // text the drop does not set.
  HWND edit =
      GetDlgItem(page, page == split_ ? IDC_TIME_ENTRY : IDC_DESTINATION);
  ASSERT_TRUE(WaitForPostedMessages(edit));
}

// With a 417-byte Info frame, 1000 bytes of audio and a 128-byte tag, `end` drops from 1545 to
// 1417 and bytes 417 to 1416 are returned. The Info frame must be complete, as its length comes
// from its header alone.
std::string JoinedPart(const std::string& bytes) {
  size_t end = bytes.size();
  if (end > 128 && bytes.compare(end - 128, 3, "TAG") == 0) end -= 128;
  size_t start = InfoFrameLength(bytes);
  return bytes.substr(start, end - start);
}

std::string WithoutXingFrame(const std::string& joined) {
  const size_t frame = 208;
  // The tag follows the 4 header bytes and the 32 bytes of side information of an MPEG 1 stereo
  // frame.
  if (joined.size() < frame || joined.compare(4 + 32, 4, "Xing") != 0)
    return "";
  return joined.substr(frame);
}

void RemoveFolder(const std::string& folder) { DeleteTree(folder); }

// A hard link needs the case's folder and the stream on the same volume. Deleting it leaves the
// stream in place, but writing through it would change the stream for every case.
std::string QuarnelGuiTest::LinkLongStream() const {
  std::string link = WorkPath("long.mp3");
  EXPECT_TRUE(CreateHardLinkA(link.c_str(), LongStreamPath().c_str(), nullptr))
      << link;
  return link;
}
