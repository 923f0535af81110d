#ifndef QUARNEL_TESTS_GUI_GUI_DRIVER_H_
#define QUARNEL_TESTS_GUI_GUI_DRIVER_H_

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "png_writer.h"

// Drives another process's windows the way a user would, from outside:
// starting the program, finding its windows and controls, reading and
// typing texts, clicking, answering its common dialogs and message boxes.
// Every wait polls with a time-out; none sleeps for a fixed time.

// Generous, since a loaded two-core machine can take seconds to open a
// dialog; a wait ends as soon as its condition holds.
constexpr DWORD kWaitMs = 20000;

// Polls `done` every few milliseconds until it is true or `timeout_ms` has
// passed; returns its last value.
bool WaitUntil(const std::function<bool()>& done, DWORD timeout_ms = kWaitMs);

// A Unix path (as CMake knows it) turned into the Windows path that Wine
// maps to it; a path that does not start with a slash is returned as is.
std::string WindowsPath(const std::string& path);

struct Program {
  PROCESS_INFORMATION info = {};
  HWND main = nullptr;
};

// Starts `exe` with `args` and waits until it shows a visible top-level
// dialog titled `title`. False (and nothing left running) on failure.
bool StartProgram(const std::string& exe, const std::string& args,
                  const char* title, Program* program);
// Starts `exe` with `args` without waiting for a window.
bool StartProcess(const std::string& exe, const std::string& args,
                  PROCESS_INFORMATION* info);
// Waits for the process to end; its exit code, or STILL_ACTIVE on time-out.
DWORD WaitForExit(const PROCESS_INFORMATION& info, DWORD timeout_ms = kWaitMs);
// Ends the process if it still runs and releases the handles.
void StopProcess(PROCESS_INFORMATION* info);

// The first visible top-level window of process `pid` with class `class_name`
// and exact title `title` (any title when null), other than `except`.
HWND FindTopWindow(DWORD pid, const char* class_name, const char* title,
                   HWND except = nullptr);
HWND WaitForTopWindow(DWORD pid, const char* class_name, const char* title,
                      HWND except = nullptr, DWORD timeout_ms = kWaitMs);

// The child dialog (#32770) of `main` that holds a control with `control_id`.
HWND FindPage(HWND main, int control_id);
// The first descendant of `parent` with `id` and, when given, `class_name`.
HWND FindDescendant(HWND parent, int id, const char* class_name = nullptr);

std::string Text(HWND window);
void SetText(HWND window, const std::string& text);
// Sends WM_CHAR for each character, as typing would.
void TypeChars(HWND window, const std::string& text);
bool WaitForText(HWND window, const std::string& text,
                 DWORD timeout_ms = kWaitMs);

// List boxes.
std::vector<std::string> ListTexts(HWND list);
std::vector<LRESULT> ListData(HWND list);
int ListSelection(HWND list);
void ListSelect(HWND list, int index);

// A click as the button would receive it; posted, so that a modal dialog
// opened by the click does not block the driver.
void Click(HWND button);
// The user's click: false, and nothing sent, when the button is disabled.
bool UserClick(HWND button);
// The user's click, sent: returns once the program has handled it. Only for
// clicks that open no modal window.
bool UserClickAndWait(HWND button);
bool IsChecked(HWND check_box);
// Gives `control` the keyboard focus within `dialog` and posts Enter to it.
void PressEnter(HWND dialog, HWND control);
// The window with the keyboard focus in the thread that owns `window`.
HWND FocusOf(HWND window);
// The arrow of an up-down control, clicked with the mouse.
void ClickUpDownArrow(HWND up_down, bool upper);

// Selects tab `index` of a tab control so that its owner is notified.
void ChooseTab(HWND tabs, int index);

// Common dialogs of process `pid`, found by title. Each returns false when
// the dialog did not show or did not close.
bool AnswerFileDialog(DWORD pid, const char* title, const std::string& name);
// Moves the dialog to `folder`, then selects `names` (quoted, in order).
bool AnswerMultiSelect(DWORD pid, const char* title, const std::string& folder,
                       const std::vector<std::string>& names);
bool CancelFileDialog(DWORD pid, const char* title);
// Selects `folder` (a full Windows path) in the folder browser and confirms.
bool AnswerFolderBrowser(const PROCESS_INFORMATION& program,
                         const std::string& folder);

enum class Icon { kNone, kWarning, kInformation, kOther };

struct MessageBoxInfo {
  HWND window = nullptr;
  HWND owner = nullptr;
  std::string caption;
  std::string text;
  Icon icon = Icon::kNone;
  int buttons = 0;  // number of push buttons
};

// Waits for a message box of process `pid` titled `caption` and reads it.
bool WaitForMessageBox(DWORD pid, const char* caption, MessageBoxInfo* box,
                       DWORD timeout_ms = kWaitMs);
// Presses OK and waits until the box has gone.
bool DismissMessageBox(const MessageBoxInfo& box);

// The window's pixels as they show on the screen.
bool CaptureWindow(HWND window, RgbImage* image);
bool SaveScreenshot(HWND window, const std::string& path);

// Wide-character counterparts of the above, for texts that the driver's own
// code page cannot hold (the program itself runs in UTF-8).
std::wstring WideText(HWND window);
void SetWideText(HWND window, const std::wstring& text);
std::vector<std::wstring> WideListTexts(HWND list);
bool AnswerFileDialogW(DWORD pid, const char* title, const std::wstring& name);
bool AnswerMultiSelectW(DWORD pid, const char* title,
                        const std::wstring& folder,
                        const std::vector<std::wstring>& names);

// Drops `paths` onto `target`, a window of `program`, as the shell does: a
// DROPFILES block placed in the program's memory and posted with
// WM_DROPFILES, so that the program's own handler reads it with
// DragQueryFile. The names go as UTF-16 when `wide`, otherwise as UTF-8,
// the program's code page. The block is left to the program (its DragFinish
// cannot free it; that is harmless). False when the block could not be
// placed or posted.
bool DropFiles(const PROCESS_INFORMATION& program, HWND target,
               const std::vector<std::wstring>& paths, bool wide = true);

// Returns once the thread of `edit`, an edit control of the program, has
// handled every message posted to it before the call: a flag that a posted
// message sets comes back. Uses, and leaves cleared, the edit's modify flag.
bool WaitForPostedMessages(HWND edit);

#endif  // QUARNEL_TESTS_GUI_GUI_DRIVER_H_
