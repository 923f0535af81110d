#include <windows.h>

#include <commctrl.h>
#include <uxtheme.h>

#include "gui/messages.h"
#include "gui/pages.h"
#include "gui/property_list.h"
#include "gui/run_state.h"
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

// The list comes as the creation parameter: the user-data word is still
// empty.
BOOL InitMainWindow(HWND window, LPARAM creation_parameter) {
  PropertyList list = reinterpret_cast<PropertyList>(creation_parameter);
  AddTabs(GetDlgItem(window, IDC_TABS));
  CreatePages(window, list);
  ShowPage(static_cast<HWND>(PropertyListFind(list, PROP_SPLIT_PAGE)));
  return TRUE;
}

void SwitchPage(HWND window) {
  LRESULT index = SendDlgItemMessageA(window, IDC_TABS, TCM_GETCURSEL, 0, 0);
  // -1 (no tab selected) turns into a large unsigned value here.
  if (static_cast<unsigned>(index) >= kPageCount) return;
  ShowWindow(g_current_page, SW_HIDE);
  PropertyList list = WindowPropertyList(window);
  ShowPage(static_cast<HWND>(PropertyListFind(list, kPages[index].key)));
}

void Quit(HWND window) {
  BeginQuit();
  DestroyWindow(window);
}

void OnMainNotify(HWND window, const NMHDR* header) {
  if (header->code == TCN_SELCHANGE) SwitchPage(window);
}

void OnMainCommand(HWND window, int id) {
  if (id == IDC_QUIT) Quit(window);
}

void EndProgram() { PostQuitMessage(0); }

}  // namespace

INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wparam,
                                LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: return InitMainWindow(window, lparam);
    case WM_NOTIFY:
      OnMainNotify(window, reinterpret_cast<NMHDR*>(lparam));
      break;
    case WM_COMMAND: OnMainCommand(window, LOWORD(wparam)); break;
    case WM_CLOSE: Quit(window); break;
    case WM_DESTROY: EndProgram(); break;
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
    SetWindowLongPtrA(page, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(list));
    SetWindowPos(page, HWND_TOP, kPageX, kPageY, 0, 0, SWP_NOSIZE);
    // The page lies over the tab control: in a visual style it takes the
    // tab's background, so that it does not show as a grey panel.
    EnableThemeDialogTexture(page, ETDT_ENABLETAB);
    PropertyListAdd(list, page, nullptr, row.key, PropertyRecordName(row.key));
  }
}
