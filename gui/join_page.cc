// The Join page: the destination, the ordered list of files to join, and
// the worker that runs a join from what the page holds.

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <memory>
#include <string>

#include "base/run_control.h"
#include "gui/file_dialog.h"
#include "gui/file_selection.h"
#include "gui/messages.h"
#include "gui/outcome_messages.h"
#include "gui/pages.h"
#include "gui/work_page.h"
#include "join/join_engine.h"
#include "res/resource.h"

namespace {

constexpr int kListExtentPixels = 1000;
constexpr DWORD kSelectionBufferSize = 64000;
// Paths hold at most this many characters, without the NUL.
constexpr size_t kMaxPathChars = MAX_PATH - 1;

void AppendJoinItem(HWND list, const std::string& path) {
  SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(path.c_str()));
}

void AddJoinFiles(HWND page) {
  std::string names(kSelectionBufferSize, '\0');
  // Without OFN_NOCHANGEDIR the dialog moves the program's current folder.
  OPENFILENAMEA dialog =
      FileDialogRecord(page, kMp3DialogFilter, &names[0], kSelectionBufferSize,
                       kTitleAddJoinFiles,
                       OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST |
                           OFN_NOCHANGEDIR);
  if (!GetOpenFileNameA(&dialog)) return;
  HWND list = GetDlgItem(page, IDC_JOIN_LIST);
  for (const std::string& path : SelectedFilePaths(
           names.data(), names.size(), dialog.nFileOffset, kMaxPathChars)) {
    AppendJoinItem(list, path);
  }
}

void ChooseJoinDestination(HWND page) {
  char path[MAX_PATH] = {};
  // No overwrite prompt: choosing an existing file is accepted at once.
  OPENFILENAMEA dialog = FileDialogRecord(
      page, kMp3DialogFilter, path, sizeof path, kTitleChooseJoinDestination,
      OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR);
  // The dialog puts the point in front of the default extension itself.
  dialog.lpstrDefExt = "mp3";
  if (!GetSaveFileNameA(&dialog)) return;
  SetDlgItemTextA(page, IDC_DESTINATION, path);
}

// Only the sign of `delta` counts: every notification moves the item one
// place, however far the up-down control proposes to go.
void MoveJoinItem(HWND list, int delta) {
  LRESULT selected = SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (selected == LB_ERR || delta == 0) return;
  LRESULT target = delta < 0 ? selected - 1 : selected + 1;
  if (target < 0 || target >= SendMessageA(list, LB_GETCOUNT, 0, 0)) return;
  std::string text = ListItemText(list, selected);
  SendMessageA(list, LB_DELETESTRING, selected, 0);
  SendMessageA(list, LB_INSERTSTRING, target,
               reinterpret_cast<LPARAM>(text.c_str()));
  SendMessageA(list, LB_SETCURSEL, target, 0);
}

// Dropped files are appended in the order given, only while the page is
// idle. Folders are left out, as the file dialog would not return them.
void AcceptDroppedFiles(HWND page, HDROP drop) {
  if (!PageIsBusy(page, kJoinIdleCaption)) {
    HWND list = GetDlgItem(page, IDC_JOIN_LIST);
    UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      char path[MAX_PATH] = {};
      if (DragQueryFileA(drop, i, nullptr, 0) > kMaxPathChars) continue;
      if (DragQueryFileA(drop, i, path, sizeof path) == 0) continue;
      DWORD attributes = GetFileAttributesA(path);
      if (attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        continue;
      }
      AppendJoinItem(list, path);
    }
  }
  DragFinish(drop);
}

void OnJoinNotify(HWND page, const NMHDR* header) {
  if (header->idFrom != IDC_MOVE_SPIN || header->code != UDN_DELTAPOS) return;
  MoveJoinItem(GetDlgItem(page, IDC_JOIN_LIST),
               reinterpret_cast<const NMUPDOWN*>(header)->iDelta);
}

void InitJoinPage(HWND page) {
  SendDlgItemMessageA(page, IDC_JOIN_LIST, LB_SETHORIZONTALEXTENT,
                      kListExtentPixels, 0);
  DragAcceptFiles(page, TRUE);
}

void OnJoinCommand(HWND page, int id) {
  switch (id) {
    case IDC_CHOOSE_DESTINATION: ChooseJoinDestination(page); break;
    case IDC_ADD_FILES: AddJoinFiles(page); break;
    case IDC_RUN: StartJoin(page); break;
    case IDC_REMOVE: RemoveSelectedItem(page, IDC_JOIN_LIST); break;
    case IDC_CLEAR_LIST: ClearList(page, IDC_JOIN_LIST); break;
  }
}

class JoinPageJob : public PageJob {
 public:
  void Read(HWND page) override;
  PageOutcome Run(RunControl* run) override;

 private:
  JoinJob job_;
};

void JoinPageJob::Read(HWND page) {
  job_.destination = ControlText(page, IDC_DESTINATION);
  job_.keep_joined_when_cancelled = true;
  HWND list = GetDlgItem(page, IDC_JOIN_LIST);
  LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i)
    job_.inputs.push_back(ListItemText(list, i));
}

PageOutcome JoinPageJob::Run(RunControl* run) {
  JoinResult result = RunJoin(job_, run);
  const RunEnd end =
      result.outcome == JoinOutcome::kCompleted   ? RunEnd::kCompleted
      : result.outcome == JoinOutcome::kAborted   ? RunEnd::kAborted
      : result.outcome == JoinOutcome::kCancelled ? RunEnd::kCancelled
                                                  : RunEnd::kFailed;
  return PageOutcomeOf(end, JoinOutcomeMessage(result));
}

std::unique_ptr<PageJob> NewJoinJob() {
  return std::make_unique<JoinPageJob>();
}

const WorkPage kJoinPage = {kJoinIdleCaption, kStatusJoining,
                            kMsgJoinMissingInput, NewJoinJob};

DWORD WINAPI JoinWorker(LPVOID page) { return RunPageWorker(page, kJoinPage); }

}  // namespace

void StartJoin(HWND page) {
  StartOrHaltRun(
      page, kJoinPage,
      !ControlIsEmpty(page, IDC_DESTINATION) &&
          SendDlgItemMessageA(page, IDC_JOIN_LIST, LB_GETCOUNT, 0, 0) >= 2,
      JoinWorker);
}

INT_PTR CALLBACK JoinPageProc(HWND page, UINT message, WPARAM wparam,
                              LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: InitJoinPage(page); return TRUE;
    case WM_COMMAND: OnJoinCommand(page, LOWORD(wparam)); break;
    case WM_NOTIFY: OnJoinNotify(page, reinterpret_cast<NMHDR*>(lparam)); break;
    case WM_DROPFILES:
      AcceptDroppedFiles(page, reinterpret_cast<HDROP>(wparam));
      break;
    case kReadPageJob: ReadPageJob(page, lparam); break;
  }
  return FALSE;
}
