/*
 * Runs the main window's dialog: a tab control with a child dialog for each tab. WM_INITDIALOG
 * inserts the tabs, creates the pages, records them under their keys and shows the split page. A
 * tab change hides g_current_page and looks up the next page by the tab's row in kPages. The quit
 * button and WM_CLOSE both go through Quit, and WM_DESTROY then ends the message loop.
 */
#include <windows.h>

#include <commctrl.h>

#include "app/messages.h"
#include "app/pages.h"
#include "app/property_list.h"
#include "app/run_state.h"
#include "res/resource.h"

namespace {

// Tab index i selects the page recorded under kPages[i].key; the pages are
// created and recorded in this order.
struct PageRow {
  const char* tab_text;
  WORD template_id;
  DLGPROC procedure;
  PropertyKey key;
};

const PageRow kPages[] = {
    {kTabSplit, IDD_SPLIT, SplitPageProc, PROP_SPLIT_PAGE},
    {kTabJoin, IDD_JOIN, JoinPageProc, PROP_JOIN_PAGE},
    {kTabHelp, IDD_HELP, HelpPageProc, PROP_HELP_PAGE},
    {kTabAbout, IDD_ABOUT, AboutPageProc, PROP_ABOUT_PAGE},
};
const unsigned kPageCount = sizeof(kPages) / sizeof(kPages[0]);

// Where every page sits in the main window's client area, in pixels.
const int kPageX = 25;
const int kPageY = 40;

// The page now shown.
HWND g_current_page;

void ShowPage(HWND page) {
  g_current_page = page;
  ShowWindow(page, SW_SHOW);
}

// CreatePages has to come before ShowPage, since the lookup needs the records it makes. Returning
// TRUE lets Windows set the keyboard focus to the first control.
BOOL InitMainWindow(HWND window, PropertyList list) {
  AddTabs(GetDlgItem(window, IDC_TABS));
  CreatePages(window, list);
  ShowPage(static_cast<HWND>(PropertyListFind(list, PROP_SPLIT_PAGE)));
  return TRUE;
}

void SwitchPage(HWND window) {
  LRESULT index = SendDlgItemMessageA(window, IDC_TABS, TCM_GETCURSEL, 0, 0);
  // -1 (no tab selected) turns into a large unsigned value here.
  if (static_cast<unsigned>(index) >= kPageCount) return;
  // The old page is hidden first, because ShowPage overwrites g_current_page, which is what tells
  // which page is up.
  ShowWindow(g_current_page, SW_HIDE);
  PropertyList list = WindowPropertyList(window);
  ShowPage(static_cast<HWND>(PropertyListFind(list, kPages[index].key)));
}

void Quit(HWND window) {
  // The quit mark comes before the destruction, or a worker could still turn to a window that is
  // gone.
  BeginQuit();
  DestroyWindow(window);
}

}  // namespace

INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wparam,
                                LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return InitMainWindow(window, reinterpret_cast<PropertyList>(lparam));
    case WM_NOTIFY:
      if (reinterpret_cast<NMHDR*>(lparam)->code == TCN_SELCHANGE)
        SwitchPage(window);
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wparam) == IDC_QUIT) Quit(window);
      return FALSE;
    case WM_CLOSE:
      Quit(window);
      return FALSE;
    case WM_DESTROY:
      PostQuitMessage(0);
      return FALSE;
  }
  return FALSE;
}

void AddTabs(HWND tabs) {
  for (unsigned i = 0; i < kPageCount; ++i) {
    TCITEMA item = {};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char*>(kPages[i].tab_text);
    SendMessageA(tabs, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
  }
}

void CreatePages(HWND main_window, PropertyList list) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  for (const PageRow& row : kPages) {
    HWND page = CreateDialogParamA(instance, MAKEINTRESOURCEA(row.template_id),
                                   main_window, row.procedure,
                                   reinterpret_cast<LPARAM>(list));
    // A page that is missing or unrecorded is found by the start-up check.
    if (!page) continue;
    // WM_INITDIALOG reaches the page inside CreateDialogParamA, before this slot is set, so during
    // it the list is at hand only as the message's lparam.
    SetWindowLongPtrA(page, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(list));
    // SWP_NOSIZE makes the two zeros ignored, so the page keeps the size of its template.
    SetWindowPos(page, HWND_TOP, kPageX, kPageY, 0, 0, SWP_NOSIZE);
    PropertyListAdd(list, page, nullptr, row.key, PropertyRecordName(row.key));
  }
}

void ShowMessage(HWND owner, const char* text, UINT icon) {
  MessageBoxA(owner, text, kMsgCaption, MB_OK | icon);
}
