#ifndef QUARNEL_GUI_RUN_STATE_H_
#define QUARNEL_GUI_RUN_STATE_H_

#include <windows.h>

// The run state of a work page is the caption of its IDC_RUN button: the
// page's idle caption, "Cancel" while a worker runs, "Halting..." once a
// stop was asked. The worker reads it between units of work.
//
// A worker's life, as the pages follow it:
//   click on IDC_RUN with the idle caption -> StartPageWorker(page, worker);
//   the worker runs on its own thread with the page as its argument and
//   touches the page only through window calls;
//   before each window call, and between copied blocks (the engines'
//   ShouldAbort), it checks ProgramQuitting(); once that is true it touches
//   no window and no property list again, closes its files and ends;
//   on every path, quitting included, its last act is EndPageWorker(page),
//   after its outcome message if it shows one.

// Disables every control of `page` but IDC_RUN and IDC_STATUS (busy), or
// enables them all again.
void SetPageBusy(HWND page, BOOL busy);
BOOL CALLBACK BusyEnumProc(HWND child, LPARAM busy);

// True when the caption of the page's IDC_RUN equals `caption` exactly (at
// most 19 characters are read).
bool RunCaptionIs(HWND page, const char* caption);

// Starts `worker` on a thread of its own with the page as its argument,
// unless a worker of that page is still alive (the interval between the
// click and the worker's "Cancel" admits no second run). The thread's handle
// is closed at once; nobody joins it. False when nothing was started: a
// worker of the page is alive, or no thread could be created.
// Window thread only.
bool StartPageWorker(HWND page, LPTHREAD_START_ROUTINE worker);
// True from StartPageWorker until that worker's EndPageWorker.
bool PageWorkerAlive(HWND page);
// Called by a worker as its last act, once on every path, after its outcome
// message. The page may start a new run from then on.
void EndPageWorker(HWND page);

// True once the program has begun to quit. Workers then touch no window and
// no property list again and end as soon as they can. Any thread.
bool ProgramQuitting();
// Marks the program as quitting; called before the main window is destroyed.
void BeginQuit();
// After the message loop: waits, for a few seconds at most and while serving
// messages sent by workers (so that one blocked in a window call goes on),
// until every worker has called EndPageWorker. True when none is left; false
// when one outlived the wait, and the property list must then not be freed.
bool WaitForWorkers();

#endif  // QUARNEL_GUI_RUN_STATE_H_
