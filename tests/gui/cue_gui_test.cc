#include <cstdio>

#include "gui/messages.h"
#include "gui_test_support.h"
#include "res/resource.h"

namespace {

using CueGui = QuarnelGuiTest;

constexpr int kFileNameField = 1148;

// The edit in which the file dialog takes the name.
HWND FileNameEdit(HWND dialog) {
  HWND field = FindDescendant(dialog, kFileNameField);
  if (!field) return nullptr;
  char name[16] = "";
  GetClassNameA(field, name, sizeof name);
  return std::string(name) == "Edit" ? field
                                     : FindDescendant(field, -1, "Edit");
}

// What OwnedSearchProc looks for (`pid`, `owner`) and the place for its answer, in one record
// because EnumWindows passes a single value to its callback.
struct OwnedSearch {
  DWORD pid;
  HWND owner;
  HWND found;
};

BOOL CALLBACK OwnedSearchProc(HWND window, LPARAM param) {
  OwnedSearch* search = reinterpret_cast<OwnedSearch*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  // GW_OWNER tells the owner and not a parent: a prompt is a top-level window of its own, tied to
  // the dialog only by ownership. Returning TRUE goes on to the next window.
  if (pid != search->pid || !IsWindowVisible(window) ||
      GetWindow(window, GW_OWNER) != search->owner)
    return TRUE;
  search->found = window;
  return FALSE;
}

// A visible top-level window of `pid` owned by `owner`, such as the save
// dialog's overwrite prompt.
HWND WaitForOwnedPopup(DWORD pid, HWND owner) {
  OwnedSearch search = {pid, owner, nullptr};
  WaitUntil([&] {
    search.found = nullptr;
    // EnumWindows also returns FALSE when the callback stops it, so the answer is read from
    // `found` and not from the return value. It stays null when the wait runs out.
    EnumWindows(OwnedSearchProc, reinterpret_cast<LPARAM>(&search));
    return search.found != nullptr;
  });
  return search.found;
}

// Presses `id` in `window` and waits until `gone` has closed.
bool Press(HWND window, int id, HWND gone) {
  // `gone` need not be `window`: the export tests press Yes in the prompt and wait for the save
  // dialog behind it. False when the button is missing or `gone` is still visible after the wait.
  HWND button = FindDescendant(window, id, "Button");
  if (!button) return false;
  Click(button);
  return WaitUntil([&] { return !IsWindow(gone) || !IsWindowVisible(gone); });
}

// `text` is a printf format with one int conversion, for the line of the sheet at fault. A result
// longer than 511 characters is cut.
std::string WithLine(const char* text, int line) {
  char formatted[512];
  snprintf(formatted, sizeof formatted, text, line);
  return formatted;
}

// REM headers, a pregap, a track that starts at 0 (no cut), a REM time that
// beats its rounded INDEX (10:00:02 alone would give 010:00.03), and a
// second FILE whose tracks do not count.
const char kTwoFileSheet[] =
    "REM GENRE Mix\r\n"
    "REM DATE 2001\r\n"
    "PERFORMER \"Someone\"\r\n"
    "FILE \"live set.mp3\" MP3\r\n"
    "  TRACK 01 AUDIO\r\n"
    "    INDEX 01 00:00:00\r\n"
    "  TRACK 02 AUDIO\r\n"
    "    TITLE \"Two\"\r\n"
    "    INDEX 00 00:03:00\r\n"
    "    INDEX 01 00:05:00\r\n"
    "  TRACK 03 AUDIO\r\n"
    "    INDEX 01 01:02:37\r\n"
    "  TRACK 04 AUDIO\r\n"
    "    REM QUARNEL_TIME 010:00.02\r\n"
    "    INDEX 01 10:00:02\r\n"
    "FILE \"encore.mp3\" MP3\r\n"
    "  TRACK 05 AUDIO\r\n"
    "    INDEX 01 00:02:00\r\n";

TEST_F(CueGui, ImportAddsTheTrackStartsOfTheFirstFile) {
  std::string source = CopyFixture("cbr128_id3v1.mp3");
  ChooseSource(source);
  ASSERT_TRUE(WaitForText(SplitItem(IDC_SOURCE), source));
  // Typed before the import, so that the list below shows both that the import keeps what was
  // there and that it places its own times around it in order.
  EnterTime("0:08");
  std::string sheet = WorkPath("live set.cue");
  ASSERT_TRUE(WriteWholeFile(sheet, kTwoFileSheet));

  ASSERT_TRUE(UserClick(SplitItem(IDC_IMPORT_CUE)));
  ASSERT_TRUE(AnswerFileDialog(app_.info.dwProcessId, kTitleImportCue, sheet));
  EXPECT_TRUE(MessageShown(Formatted(kMsgCueSeveralFiles, "live set.mp3"),
                           Icon::kInformation, split_));
  HWND list = SplitItem(IDC_TIME_LIST);
  EXPECT_EQ(ListTexts(list),
            (std::vector<std::string>{"000:05.00", "000:08.00", "001:02.49",
                                      "010:00.02"}));
  // The items carry their times in hundredths of a second. INDEX 01:02:37 is 62 s and 37 frames of
  // 1/75 s, which is 49.33 hundredths: 6249. The REM time 010:00.02 gives 60002.
  EXPECT_EQ(ListData(list), (std::vector<LRESULT>{500, 800, 6249, 60002}));
  EXPECT_EQ(Text(SplitItem(IDC_SOURCE)), source);
  EXPECT_EQ(Text(SplitItem(IDC_BIT_RATE)), "Bit Rate: 128 kbps");
}

TEST_F(CueGui, RefusedSheetWarnsAndAddsNothing) {
  const struct {
    const char* name;
    const char* bytes;
    std::string message;
  } kCases[] = {
      {"seconds.cue",
       "FILE \"a.mp3\" MP3\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
       "  TRACK 02 AUDIO\r\n    INDEX 01 04:75:00\r\n",
       WithLine(kMsgCueSecondsAbove59, 5)},
      {"frames.cue",
       "FILE \"a.mp3\" MP3\r\n  TRACK 02 AUDIO\r\n    INDEX 01 04:00:75\r\n",
       WithLine(kMsgCueFramesAbove74, 3)},
      {"start.cue",
       "FILE \"a.mp3\" MP3\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n",
       kMsgCueNoTrackStart},
      // Valid as a sheet, but the list would place it out of time order.
      {"long.cue",
       "FILE \"a.mp3\" MP3\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
       "  TRACK 02 AUDIO\r\n    INDEX 01 500:00:00\r\n"
       "  TRACK 03 AUDIO\r\n    INDEX 01 1000:00:00\r\n",
       kMsgCueBeyondList},
  };
  EnterTime("0:30");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string sheet = WorkPath(c.name);
    ASSERT_TRUE(WriteWholeFile(sheet, c.bytes));
    ASSERT_TRUE(UserClick(SplitItem(IDC_IMPORT_CUE)));
    ASSERT_TRUE(
        AnswerFileDialog(app_.info.dwProcessId, kTitleImportCue, sheet));
    EXPECT_TRUE(MessageShown(c.message, Icon::kWarning, split_));
    EXPECT_EQ(ListTexts(SplitItem(IDC_TIME_LIST)),
              std::vector<std::string>{"000:30.00"});
  }
}

TEST_F(CueGui, ExportProposesTheSourcesNameAndFolderAndAsksToReplace) {
  std::string source = CopyFixture("cbr128_id3v1.mp3");
  ChooseSource(source);
  ASSERT_TRUE(WaitForText(SplitItem(IDC_SOURCE), source));
  // An import from another folder, so that the save dialog would open
  // there if it followed the dialogs' memory instead of the source.
  std::string sheets = WorkPath("sheets");
  ASSERT_TRUE(CreateDirectoryA(sheets.c_str(), nullptr));
  std::string in = sheets + "\\in.cue";
  ASSERT_TRUE(WriteWholeFile(
      in,
      "FILE \"x.mp3\" MP3\r\n  TRACK 02 AUDIO\r\n"
      "    REM QUARNEL_TIME 000:10.01\r\n    INDEX 01 00:10:01\r\n"));
  ASSERT_TRUE(UserClick(SplitItem(IDC_IMPORT_CUE)));
  ASSERT_TRUE(AnswerFileDialog(app_.info.dwProcessId, kTitleImportCue, in));
  EnterTime("1:00");
  EnterTime("0:05");
  std::string out = WorkPath("cbr128_id3v1.cue");
  ASSERT_TRUE(WriteWholeFile(out, "an older sheet"));

  ASSERT_TRUE(UserClick(SplitItem(IDC_EXPORT_CUE)));
  HWND dialog =
      WaitForTopWindow(app_.info.dwProcessId, "#32770", kTitleExportCue);
  ASSERT_TRUE(dialog);
  HWND name = FileNameEdit(dialog);
  ASSERT_TRUE(name);
  EXPECT_EQ(Text(name), "cbr128_id3v1.cue");
  HWND ok = FindDescendant(dialog, IDOK, "Button");
  ASSERT_TRUE(ok);
  Click(ok);
  HWND prompt = WaitForOwnedPopup(app_.info.dwProcessId, dialog);
  ASSERT_TRUE(prompt) << "no overwrite prompt: the dialog is not in " << work_;
  ASSERT_TRUE(Press(prompt, IDYES, dialog));
  EXPECT_TRUE(NoMessageShown());
  EXPECT_EQ(ReadWholeFile(out),
            "FILE \"cbr128_id3v1.mp3\" MP3\r\n"
            "  TRACK 01 AUDIO\r\n"
            "    TITLE \"Track 01\"\r\n"
            "    INDEX 01 00:00:00\r\n"
            "  TRACK 02 AUDIO\r\n"
            "    TITLE \"Track 02\"\r\n"
            "    REM QUARNEL_TIME 000:05.00\r\n"
            "    INDEX 01 00:05:00\r\n"
            "  TRACK 03 AUDIO\r\n"
            "    TITLE \"Track 03\"\r\n"
            "    REM QUARNEL_TIME 000:10.01\r\n"
            "    INDEX 01 00:10:01\r\n"
            "  TRACK 04 AUDIO\r\n"
            "    TITLE \"Track 04\"\r\n"
            "    REM QUARNEL_TIME 001:00.00\r\n"
            "    INDEX 01 01:00:00\r\n");
  EXPECT_FALSE(FileExists(sheets + "\\cbr128_id3v1.cue"));
}

TEST_F(CueGui, ExportNeverReplacesTheSource) {
  std::string source = CopyFixture("cbr128_id3v1.mp3");
  std::string bytes = ReadWholeFile(source);
  ChooseSource(source);
  ASSERT_TRUE(WaitForText(SplitItem(IDC_SOURCE), source));
  EnterTime("0:05");
  ASSERT_TRUE(UserClick(SplitItem(IDC_EXPORT_CUE)));
  HWND dialog =
      WaitForTopWindow(app_.info.dwProcessId, "#32770", kTitleExportCue);
  ASSERT_TRUE(dialog);
  HWND name = FileNameEdit(dialog);
  ASSERT_TRUE(name);
  SetText(name, source);
  Click(FindDescendant(dialog, IDOK, "Button"));
  HWND prompt = WaitForOwnedPopup(app_.info.dwProcessId, dialog);
  ASSERT_TRUE(prompt);
  ASSERT_TRUE(Press(prompt, IDYES, dialog));
  EXPECT_TRUE(MessageShown(Formatted(kMsgCueReplacesSource, source),
                           Icon::kWarning, split_));
  EXPECT_TRUE(ReadWholeFile(source) == bytes) << "the source was changed";
}

TEST_F(CueGui, ExportRefusedBeforeAnyDialog) {
  std::string source = CopyFixture("cbr128_id3v1.mp3");
  const struct {
    const char* what;
    bool with_source;
    const char* time;  // null: the list stays empty
    const char* message;
  } kCases[] = {
      {"empty list", true, nullptr, kMsgCueExportEmpty},
      {"no source", false, "0:05", kMsgCueExportNoSource},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // The second case needs a program without a source, and the first one has chosen one.
    Restart();
    if (c.with_source) {
      ChooseSource(source);
      ASSERT_TRUE(WaitForText(SplitItem(IDC_SOURCE), source));
    }
    if (c.time) EnterTime(c.time);
    ASSERT_TRUE(UserClick(SplitItem(IDC_EXPORT_CUE)));
    EXPECT_TRUE(MessageShown(c.message, Icon::kWarning, split_));
    // No dialog is expected here, so the wait takes its full time whenever the test passes; 300 ms
    // keeps that short.
    EXPECT_FALSE(WaitForTopWindow(app_.info.dwProcessId, "#32770",
                                  kTitleExportCue, nullptr, 300));
  }
  EXPECT_EQ(FilesIn(work_, "*.cue"), std::vector<std::string>{});
}

}  // namespace
