#ifndef QUARNEL_APP_PAGE_RUN_H_
#define QUARNEL_APP_PAGE_RUN_H_

#include <windows.h>
#include <commdlg.h>

#include <string>

#include "app/run_control.h"

// What the two work pages share: reading their controls, their file
// dialogs, and the bridge between a page's run state and an engine run.

// The full text of control `id` of `page`.
std::string ControlText(HWND page, int id);

// The lStructSize for an OPENFILENAMEA record. 64-bit comdlg32 takes only
// the 64-bit sizes: the full record where the platform's major version is 5,
// the pre-Windows 2000 one otherwise.
DWORD FileDialogRecordSize();

// An open or save dialog record, zero-filled but for these fields, owned by
// `owner`, answering into `buffer` of `size` characters.
OPENFILENAMEA FileDialogRecord(HWND owner, const char* filter, char* buffer,
                               DWORD size, const char* title, DWORD flags);

// A page is busy while its start button does not show its idle caption, or
// while its worker has not ended yet (the worker's outcome message is up).
bool PageIsBusy(HWND page, const char* idle_caption);

// An engine run as the page shows it: Started makes the page busy with the
// caption "Cancel", the poll reads the caption for "Halting...", each unit
// writes `status_format` with its 1-based number. Once the program quits,
// the run touches no window any more (they may be gone) and aborts.
class PageRun : public RunControl {
 public:
  PageRun(HWND page, const char* status_format)
      : page_(page), status_format_(status_format) {}
  bool started() const { return started_; }

  void Started() override;
  bool ShouldContinue() override;
  bool ShouldAbort() override;
  void UnitStarted(int index, const std::string& path) override;

 private:
  HWND page_;
  const char* status_format_;
  bool started_ = false;
};

// The end of a run that made the page busy: the idle caption, "Status:
// Idle", every control enabled again.
void EndPageRun(HWND page, const char* idle_caption);

#endif  // QUARNEL_APP_PAGE_RUN_H_
