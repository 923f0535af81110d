/*
 * Reads page controls, fills in file dialog records and shows a run's progress on its page.
 * PageRun keeps no stop flag: it learns of a stop from the start button's caption and of the
 * program's end from the quit flag. EndPageRun undoes what Started did to the page.
 */
#include "app/page_run.h"

#include <commdlg.h>

#include <cstdio>

#include "app/messages.h"
#include "app/run_state.h"
#include "res/resource.h"

std::string ControlText(HWND page, int id) {
  HWND control = GetDlgItem(page, id);
  int length = GetWindowTextLengthA(control);
  if (length <= 0) return std::string();
  // The extra character holds the terminator; the resize drops it, and any surplus if fewer
  // characters were copied.
  std::string text(length + 1, '\0');
  int copied = GetWindowTextA(control, &text[0], length + 1);
  text.resize(copied > 0 ? copied : 0);
  return text;
}

DWORD FileDialogRecordSize() {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  return version.dwMajorVersion == 5 ? sizeof(OPENFILENAMEA)
                                     : OPENFILENAME_SIZE_VERSION_400A;
}

OPENFILENAMEA FileDialogRecord(HWND owner, const char* filter, char* buffer,
                               DWORD size, const char* title, DWORD flags) {
  OPENFILENAMEA dialog = {};
  dialog.lStructSize = FileDialogRecordSize();
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter;
  dialog.lpstrFile = buffer;
  dialog.nMaxFile = size;
  dialog.lpstrTitle = title;
  dialog.Flags = flags;
  return dialog;
}

bool PageIsBusy(HWND page, const char* idle_caption) {
  // Both tests are needed: a worker is alive before its caption changes and after it is restored.
  return PageWorkerAlive(page) || !RunCaptionIs(page, idle_caption);
}

void PageRun::Started() {
  started_ = true;
  if (ProgramQuitting()) return;
  SetPageBusy(page_, TRUE);
  SetDlgItemTextA(page_, IDC_RUN, kCaptionCancel);
}

bool PageRun::ShouldContinue() {
  // The quit flag is tested first, so that short-circuiting skips the window call once the program
  // is quitting.
  return !ProgramQuitting() && !RunCaptionIs(page_, kCaptionHalting);
}

bool PageRun::ShouldAbort() { return ProgramQuitting(); }

void PageRun::UnitStarted(int index, const std::string& path) {
  if (ProgramQuitting()) return;
  char status[64];
  snprintf(status, sizeof status, status_format_, index + 1);
  SetDlgItemTextA(page_, IDC_STATUS, status);
}

void EndPageRun(HWND page, const char* idle_caption) {
  SetDlgItemTextA(page, IDC_RUN, idle_caption);
  SetDlgItemTextA(page, IDC_STATUS, kStatusIdle);
  SetPageBusy(page, FALSE);
}
