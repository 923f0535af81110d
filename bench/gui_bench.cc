// Times one split or one join in mp3quarnel.exe the way a user runs it: the
// inputs are chosen through the program's own dialogs, then the clock runs
// from the click on the start button to the outcome message. Built by
// bench.py over the GUI test driver and run under Wine.
//
//   gui_bench split APP SOURCE OUT_FOLDER TEMPLATE [--equal] TIME...
//   gui_bench join APP DEST FOLDER NAME...
//
// Paths are Windows paths. Prints "seconds=S peak_kib=K" and exits 0 when
// the message is the completion message, else prints what happened and
// exits 1.

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/version.h"
#include "res/resource.h"
#include "tests/gui/gui_driver.h"

namespace {

constexpr char kMainTitle[] = QUARNEL_TITLE;
constexpr char kCaption[] = QUARNEL_NAME;
constexpr DWORD kRunTimeoutMs = 5 * 60 * 1000;

int Fail(const std::string& what) {
  std::printf("failed: %s\n", what.c_str());
  return 1;
}

double Now() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / f.QuadPart;
}

// Clicks `run`, waits for the outcome message, reports and ends the program.
int TimeRun(Program* app, HWND run, const char* success) {
  if (!IsWindowEnabled(run)) return Fail("the start button is disabled");
  double start = Now();
  Click(run);
  // The clock stops when the box appears; reading it (its icon is
  // classified from captures of the screen) is not part of the run.
  if (!WaitForTopWindow(app->info.dwProcessId, "#32770", kCaption, nullptr,
                        kRunTimeoutMs)) {
    StopProcess(&app->info);
    return Fail("no outcome message");
  }
  double seconds = Now() - start;
  MessageBoxInfo box;
  if (!WaitForMessageBox(app->info.dwProcessId, kCaption, &box)) {
    StopProcess(&app->info);
    return Fail("no outcome message");
  }
  // The box can be found a moment before its text is in place.
  WaitUntil(
      [&] {
        box.text = Text(GetDlgItem(box.window, 0xFFFF));
        return !box.text.empty();
      },
      2000);
  PROCESS_MEMORY_COUNTERS memory = {};
  memory.cb = sizeof memory;
  GetProcessMemoryInfo(app->info.hProcess, &memory, sizeof memory);
  DismissMessageBox(box);
  PostMessageA(app->main, WM_CLOSE, 0, 0);
  WaitForExit(app->info);
  StopProcess(&app->info);
  if (box.text != success) return Fail("message \"" + box.text + "\"");
  std::printf(
      "seconds=%.6f peak_kib=%llu\n", seconds,
      static_cast<unsigned long long>(memory.PeakWorkingSetSize / 1024));
  return 0;
}

int Split(Program* app, int argc, char** argv) {
  if (argc < 4) return Fail("split needs SOURCE OUT_FOLDER TEMPLATE");
  HWND page = FindPage(app->main, IDC_SOURCE);
  if (!page) return Fail("no Split page");
  DWORD pid = app->info.dwProcessId;
  if (!UserClick(GetDlgItem(page, IDC_BROWSE_SOURCE)) ||
      !AnswerFileDialog(pid, "Select An MP3 Source File", argv[1]))
    return Fail("choosing the source");
  if (!WaitUntil([&] {
        return Text(GetDlgItem(page, IDC_BIT_RATE)).find("kbps") !=
               std::string::npos;
      }))
    return Fail("the source was not accepted");
  if (!UserClick(GetDlgItem(page, IDC_CHOOSE_FOLDER)) ||
      !AnswerFolderBrowser(app->info, argv[2]))
    return Fail("choosing the output folder");
  SetText(GetDlgItem(page, IDC_DESTINATION), argv[3]);
  size_t times = 0;
  for (int i = 4; i < argc; ++i) {
    if (std::strcmp(argv[i], "--equal") == 0) {
      if (!UserClickAndWait(GetDlgItem(page, IDC_SPLIT_EQUAL)))
        return Fail("checking the equal-length box");
      continue;
    }
    SetText(GetDlgItem(page, IDC_TIME_ENTRY), argv[i]);
    if (!UserClickAndWait(GetDlgItem(page, IDC_ADD_TIME)))
      return Fail("adding a time");
    ++times;
  }
  if (ListTexts(GetDlgItem(page, IDC_TIME_LIST)).size() != times)
    return Fail("the time list does not hold every time");
  return TimeRun(app, GetDlgItem(page, IDC_RUN),
                 "Track creation completed successfully.");
}

int Join(Program* app, int argc, char** argv) {
  if (argc < 5) return Fail("join needs DEST FOLDER NAME NAME...");
  HWND page = FindPage(app->main, IDC_MOVE_SPIN);
  if (!page) return Fail("no Join page");
  ChooseTab(GetDlgItem(app->main, IDC_TABS), 1);
  DWORD pid = app->info.dwProcessId;
  if (!UserClick(GetDlgItem(page, IDC_CHOOSE_DESTINATION)) ||
      !AnswerFileDialog(pid, "Select MP3 Destination File", argv[1]))
    return Fail("choosing the destination");
  std::vector<std::string> names(argv + 3, argv + argc);
  // A few names at a time keep the dialog's name field short.
  const size_t kBatch = 20;
  for (size_t i = 0; i < names.size(); i += kBatch) {
    std::vector<std::string> batch(
        names.begin() + i, names.begin() + std::min(names.size(), i + kBatch));
    if (!UserClick(GetDlgItem(page, IDC_ADD_FILES))) return Fail("Add...");
    bool ok = batch.size() == 1
                  ? AnswerFileDialog(pid, "Select MP3 Source File(s)",
                                     std::string(argv[2]) + "\\" + batch[0])
                  : AnswerMultiSelect(pid, "Select MP3 Source File(s)", argv[2],
                                      batch);
    if (!ok) return Fail("adding the inputs");
  }
  HWND list = GetDlgItem(page, IDC_JOIN_LIST);
  if (!WaitUntil([&] { return ListTexts(list).size() == names.size(); }))
    return Fail("the list does not hold every input");
  return TimeRun(app, GetDlgItem(page, IDC_RUN),
                 "Track joining completed successfully.");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: gui_bench split|join APP ...\n");
    return 2;
  }
  Program app;
  if (!StartProgram(argv[2], "", kMainTitle, &app))
    return Fail("the program did not start");
  // The remaining arguments, with the command in place of the program name.
  std::vector<char*> rest = {argv[1]};
  rest.insert(rest.end(), argv + 3, argv + argc);
  int rc = std::strcmp(argv[1], "split") == 0
               ? Split(&app, static_cast<int>(rest.size()), rest.data())
           : std::strcmp(argv[1], "join") == 0
               ? Join(&app, static_cast<int>(rest.size()), rest.data())
               : Fail("unknown command");
  StopProcess(&app.info);
  return rc;
}
