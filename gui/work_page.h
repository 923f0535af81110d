#ifndef QUARNEL_GUI_WORK_PAGE_H_
#define QUARNEL_GUI_WORK_PAGE_H_

#include <windows.h>

#include <memory>
#include <string>

#include "base/run_control.h"

// What the Split and Join pages share: reading their controls, their lists'
// Remove button, and a run from the click on IDC_RUN to the outcome message.
//
// A run, as both pages go through it:
//   the click on IDC_RUN -> StartOrHaltRun: refused with the page's message
//   when its input is missing; "Halting..." when a run is going on;
//   otherwise the page's worker starts (StartPageWorker, run_state.h);
//   the worker -> RunPageWorker: sends kReadPageJob so that the window
//   thread copies what the run needs from the controls into the page's
//   PageJob, runs the job with a PageRun, restores the page and shows the
//   outcome.

// The full text of control `id` of `page`.
std::string ControlText(HWND page, int id);
// True when control `id` of `page` holds no text.
bool ControlIsEmpty(HWND page, int id);
// The text of list box item `index`, or "" when there is no such item.
std::string ListItemText(HWND list, LRESULT index);
// Removes the selected item of list box `list_id`, if one is selected, and
// selects the item that took its place.
void RemoveSelectedItem(HWND page, int list_id);
// Empties list box `list_id`.
void ClearList(HWND page, int list_id);

// A page is busy while its start button does not show its idle caption, or
// while its worker has not ended yet (the worker's outcome message is up).
bool PageIsBusy(HWND page, const char* idle_caption);

// How a job ended, as the page reports it.
struct PageOutcome {
  // The program is quitting: nothing more is shown.
  bool aborted = false;
  bool completed = false;
  // Shown in a message box with `icon` once the page is idle again; none
  // when empty.
  std::string message;
  UINT icon = MB_ICONINFORMATION;
};

// The outcome of a run that ended as `end` with the engine's `message`:
// the information icon for a completed run, the warning icon otherwise,
// nothing for an aborted one.
PageOutcome PageOutcomeOf(RunEnd end, const std::string& message);

// One run's inputs and its engine call, for one page.
class PageJob {
 public:
  virtual ~PageJob() = default;
  // Window thread: copies everything the run needs from the page.
  virtual void Read(HWND page) = 0;
  // Worker thread: runs the engine on what Read copied.
  virtual PageOutcome Run(RunControl* run) = 0;
};

// What tells one work page's runs from the other's.
struct WorkPage {
  const char* idle_caption;   // "Create Tracks"
  const char* status_format;  // "Status: Creating... [%03d]"
  const char* missing_input;  // the message when the input is missing
  std::unique_ptr<PageJob> (*new_job)();
};

// Sent by a worker to its page, with the PageJob at lParam: the page's
// dialog procedure answers it with ReadPageJob.
constexpr UINT kReadPageJob = WM_APP + 1;
void ReadPageJob(HWND page, LPARAM job);

// The click on the page's IDC_RUN. `has_input`: the page holds what a run
// needs. `worker` is the page's thread routine, which calls RunPageWorker.
void StartOrHaltRun(HWND page, const WorkPage& work, bool has_input,
                    LPTHREAD_START_ROUTINE worker);

// The whole of a worker's life, with its page as `parameter`; the thread's
// exit code: 1 when the job completed, 0 otherwise.
DWORD RunPageWorker(LPVOID parameter, const WorkPage& work);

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

#endif  // QUARNEL_GUI_WORK_PAGE_H_
