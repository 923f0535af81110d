#include <windows.h>

#include <commctrl.h>
#include <ole2.h>

#include "gui/messages.h"
#include "gui/pages.h"
#include "gui/property_list.h"
#include "gui/run_state.h"
#include "gui/show_message.h"
#include "platform/output_file.h"
#include "res/resource.h"

namespace {

// Start-up failures have no window to own their message; the program then
// exits with 1 instead of running without its pages.
int StartFailed() {
  ShowMessage(nullptr, kMsgStartFailed, MB_ICONWARNING);
  return 1;
}

bool AllPagesRecorded(PropertyList list) {
  static const PropertyKey kPageKeys[] = {PROP_SPLIT_PAGE, PROP_JOIN_PAGE,
                                          PROP_HELP_PAGE, PROP_ABOUT_PAGE};
  for (PropertyKey key : kPageKeys) {
    if (!PropertyListFind(list, key)) return false;
  }
  return true;
}

// Keyboard handling (Tab, Enter for the default button) for the two work
// pages only; every other message is dispatched as it is.
WPARAM RunMessageLoop(HWND split_page, HWND join_page) {
  MSG message = {};
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (IsDialogMessageA(split_page, &message)) continue;
    if (IsDialogMessageA(join_page, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return message.wParam;
}

int RunProgram(HINSTANCE instance) {
  PropertyList list = PropertyListCreate(nullptr, nullptr, 0, nullptr);
  if (!list) return StartFailed();

  HWND main_window =
      CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_MAIN), nullptr,
                         MainDialogProc, reinterpret_cast<LPARAM>(list));
  if (!main_window || !AllPagesRecorded(list)) {
    // The message comes first: destroying the main window posts the quit
    // message, which would end the message box at once.
    int exit_code = StartFailed();
    if (main_window) DestroyWindow(main_window);
    PropertyListDestroy(list);
    return exit_code;
  }
  SetWindowLongPtrA(main_window, GWLP_USERDATA,
                    reinterpret_cast<LONG_PTR>(list));
  HWND split_page = static_cast<HWND>(PropertyListFind(list, PROP_SPLIT_PAGE));
  HWND join_page = static_cast<HWND>(PropertyListFind(list, PROP_JOIN_PAGE));

  // Loaded unshared so that it can be released after the loop; a missing
  // icon leaves the class's default.
  HICON icon = static_cast<HICON>(LoadImageA(
      instance, MAKEINTRESOURCEA(IDI_APP), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
  if (icon) {
    SetClassLongPtrA(main_window, GCLP_HICON, reinterpret_cast<LONG_PTR>(icon));
  }
  ShowWindow(main_window, SW_SHOW);

  WPARAM exit_code = RunMessageLoop(split_page, join_page);

  // Quitting during a run is a hard stop: the wait lets a worker reach its
  // abort check, where it removes its unfinished output itself; what a
  // worker still alive past the wait is writing is removed here, and goes
  // from the disk when the process ends and closes it. A worker still
  // alive may yet read the list; the process ends in a moment, so the list
  // is left to it rather than freed under it.
  bool workers_ended = WaitForWorkers();
  RemoveUnfinishedOutputs();
  if (icon) DestroyIcon(icon);
  if (workers_ended) PropertyListDestroy(list);
  return static_cast<int>(exit_code);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  INITCOMMONCONTROLSEX controls = {};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_TAB_CLASSES | ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES;
  InitCommonControlsEx(&controls);
  // The folder browser and drag and drop need an apartment on this thread.
  HRESULT ole = OleInitialize(nullptr);

  int exit_code = RunProgram(instance);

  if (SUCCEEDED(ole)) OleUninitialize();
  return exit_code;
}
