/*
 * Runs a page's job on a worker thread, with the caption of IDC_RUN as the state that the click
 * handler and the worker share. A click during a run only changes that caption, and the run stops
 * when its next poll reads it. The worker has its job filled through a message to the page before
 * it runs it, and ends its page worker last. Small helpers read and edit the page's text and list
 * controls.
 */
#include "gui/work_page.h"

#include <cstdio>

#include "gui/messages.h"
#include "gui/run_state.h"
#include "gui/show_message.h"
#include "res/resource.h"

std::string ControlText(HWND page, int id) {
  HWND control = GetDlgItem(page, id);
  int length = GetWindowTextLengthA(control);
  if (length <= 0) return std::string();
  // One more than the length, for the terminating null that GetWindowTextA writes: "abc" needs 4
  // bytes, and the resize to the 3 copied drops the null again.
  std::string text(length + 1, '\0');
  int copied = GetWindowTextA(control, &text[0], length + 1);
  text.resize(copied > 0 ? copied : 0);
  return text;
}

bool ControlIsEmpty(HWND page, int id) {
  return GetWindowTextLengthA(GetDlgItem(page, id)) <= 0;
}

std::string ListItemText(HWND list, LRESULT index) {
  LRESULT length = SendMessageA(list, LB_GETTEXTLEN, index, 0);
  // LB_ERR is -1, so a bad index ends here together with an empty item.
  if (length <= 0) return std::string();
  std::string text(length + 1, '\0');
  LRESULT copied =
      SendMessageA(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(&text[0]));
  text.resize(copied > 0 ? copied : 0);
  return text;
}

void RemoveSelectedItem(HWND page, int list_id) {
  HWND list = GetDlgItem(page, list_id);
  LRESULT selected = SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (selected != LB_ERR) SendMessageA(list, LB_DELETESTRING, selected, 0);
  // With nothing selected this passes LB_ERR, -1, which leaves the list without a selection.
  SendMessageA(list, LB_SETCURSEL, selected, 0);
}

void ClearList(HWND page, int list_id) {
  SendDlgItemMessageA(page, list_id, LB_RESETCONTENT, 0, 0);
}

PageOutcome PageOutcomeOf(RunEnd end, const std::string& message) {
  PageOutcome outcome;
  outcome.aborted = end == RunEnd::kAborted;
  outcome.completed = end == RunEnd::kCompleted;
  if (!outcome.aborted) outcome.message = message;
  outcome.icon = outcome.completed ? MB_ICONINFORMATION : MB_ICONWARNING;
  return outcome;
}

bool PageIsBusy(HWND page, const char* idle_caption) {
  return PageWorkerAlive(page) || !RunCaptionIs(page, idle_caption);
}

void ReadPageJob(HWND page, LPARAM job) {
  reinterpret_cast<PageJob*>(job)->Read(page);
}

void StartOrHaltRun(HWND page, const WorkPage& work, bool has_input,
                    LPTHREAD_START_ROUTINE worker) {
  if (!has_input) {
    ShowMessage(page, work.missing_input, MB_ICONWARNING);
    return;
  }
  if (!RunCaptionIs(page, work.idle_caption)) {
    SetDlgItemTextA(page, IDC_RUN, kCaptionHalting);
    return;
  }
  StartPageWorker(page, worker);
}

namespace {

DWORD RunPageJob(HWND page, const WorkPage& work) {
  std::unique_ptr<PageJob> job = work.new_job();
  // The window thread owns the controls and the property list.
  SendMessageA(page, kReadPageJob, 0, reinterpret_cast<LPARAM>(job.get()));
  PageRun run(page, work.status_format);
  PageOutcome outcome = job->Run(&run);
  // Comes before any use of the page, whose window may be gone by now.
  if (ProgramQuitting() || outcome.aborted) return 0;
  // A job that ended before Started never changed the caption or the controls, so there is nothing
  // to restore.
  if (run.started()) EndPageRun(page, work.idle_caption);
  if (!outcome.message.empty())
    ShowMessage(page, outcome.message.c_str(), outcome.icon);
  return outcome.completed ? 1 : 0;
}

}  // namespace

DWORD RunPageWorker(LPVOID parameter, const WorkPage& work) {
  HWND page = static_cast<HWND>(parameter);
  DWORD result = ProgramQuitting() ? 0 : RunPageJob(page, work);
  EndPageWorker(page);
  return result;
}

void PageRun::Started() {
  started_ = true;
  if (ProgramQuitting()) return;
  SetPageBusy(page_, TRUE);
  SetDlgItemTextA(page_, IDC_RUN, kCaptionCancel);
}

bool PageRun::ShouldContinue() {
  // The quit check comes first, so the caption is not read once the program is quitting.
  return !ProgramQuitting() && !RunCaptionIs(page_, kCaptionHalting);
}

bool PageRun::ShouldAbort() { return ProgramQuitting(); }

void PageRun::UnitStarted(int index, const std::string& path) {
  if (ProgramQuitting()) return;
  char status[64];
  // Index 0 with "%03d" shows 001; a longer text is cut to 63 characters and its null.
  snprintf(status, sizeof status, status_format_, index + 1);
  SetDlgItemTextA(page_, IDC_STATUS, status);
}

void EndPageRun(HWND page, const char* idle_caption) {
  SetDlgItemTextA(page, IDC_RUN, idle_caption);
  SetDlgItemTextA(page, IDC_STATUS, kStatusIdle);
  SetPageBusy(page, FALSE);
}
