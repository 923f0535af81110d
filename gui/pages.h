#ifndef QUARNEL_GUI_PAGES_H_
#define QUARNEL_GUI_PAGES_H_

#include <windows.h>

#include "gui/property_list.h"

// The dialog procedures of the main window and its four pages, and the
// page actions that other windows call.

INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wparam,
                                LPARAM lparam);
INT_PTR CALLBACK SplitPageProc(HWND page, UINT message, WPARAM wparam,
                               LPARAM lparam);
INT_PTR CALLBACK JoinPageProc(HWND page, UINT message, WPARAM wparam,
                              LPARAM lparam);
INT_PTR CALLBACK HelpPageProc(HWND page, UINT message, WPARAM wparam,
                              LPARAM lparam);
INT_PTR CALLBACK AboutPageProc(HWND page, UINT message, WPARAM wparam,
                               LPARAM lparam);

void AddTabs(HWND tabs);
void CreatePages(HWND main_window, PropertyList list);

// The click on a work page's start button: starts a run, or asks the
// running one to stop.
void StartSplit(HWND page);
void StartJoin(HWND page);

// The PropertyList kept in a window's user-data word.
inline PropertyList WindowPropertyList(HWND window) {
  return reinterpret_cast<PropertyList>(
      GetWindowLongPtrA(window, GWLP_USERDATA));
}

#endif  // QUARNEL_GUI_PAGES_H_
