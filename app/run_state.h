#ifndef QUARNEL_APP_RUN_STATE_H_
#define QUARNEL_APP_RUN_STATE_H_

#include <windows.h>

// The run state of a work page is the caption of its IDC_RUN button: the
// page's idle caption, "Cancel" while a worker runs, "Halting..." once a
// stop was asked. The worker reads it between units of work.

// Disables every control of `page` but IDC_RUN and IDC_STATUS (busy), or
// enables them all again.
void SetPageBusy(HWND page, BOOL busy);
BOOL CALLBACK BusyEnumProc(HWND child, LPARAM busy);

// True when the caption of the page's IDC_RUN equals `caption` exactly (at
// most 19 characters are read).
bool RunCaptionIs(HWND page, const char* caption);

// Starts `worker` on a thread of its own with the page as its argument,
// unless a worker of that page is still alive (the interval between the
// click and the worker's "Cancel" admits no second run). False when nothing
// was started.
bool StartPageWorker(HWND page, LPTHREAD_START_ROUTINE worker);
// Called by a worker as its last act, after its outcome message.
void EndPageWorker(HWND page);

// True once the program has begun to quit. Workers then touch no window and
// no property list again and end as soon as they can.
bool ProgramQuitting();
// Marks the program as quitting; called before the main window is destroyed.
void BeginQuit();
// After the message loop: waits, briefly and while serving messages sent by
// workers, until every worker has ended, so that none outlives the windows
// and the property list it uses.
void WaitForWorkers();

#endif  // QUARNEL_APP_RUN_STATE_H_
