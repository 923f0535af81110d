#include <windows.h>

#include <shellapi.h>

#include <string>

#include "gui/pages.h"
#include "res/resource.h"

namespace {

// The link's underlined font, alive as long as the About page.
HFONT g_link_font;
// The home page address: the link's text and what a click opens.
char g_home_page[260];

const COLORREF kLinkColour = RGB(0, 0, 255);

void LoadHelpText(HWND page) {
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(IDR_HELP_TEXT), "TEXT");
  if (!found) return;
  HGLOBAL loaded = LoadResource(module, found);
  const char* bytes =
      loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  if (!bytes) return;
  // The resource has no terminator: only its size says where the text ends.
  std::string text(bytes, SizeofResource(module, found));
  SetDlgItemTextA(page, IDC_HELP_TEXT, text.c_str());
}

BOOL InitAboutPage(HWND page) {
  LoadStringA(GetModuleHandleA(nullptr), IDS_HOME_PAGE, g_home_page,
              sizeof(g_home_page));
  SetDlgItemTextA(page, IDC_HOME_LINK, g_home_page);
  LOGFONTA description = {};
  GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof(description),
             &description);
  description.lfUnderline = TRUE;
  g_link_font = CreateFontIndirectA(&description);
  SendDlgItemMessageA(page, IDC_HOME_LINK, WM_SETFONT,
                      reinterpret_cast<WPARAM>(g_link_font), FALSE);
  return TRUE;
}

INT_PTR ColourLink(HWND page, WPARAM dc_parameter, LPARAM control) {
  if (reinterpret_cast<HWND>(control) != GetDlgItem(page, IDC_HOME_LINK))
    return FALSE;
  HDC dc = reinterpret_cast<HDC>(dc_parameter);
  SetTextColor(dc, kLinkColour);
  SetBkMode(dc, TRANSPARENT);
  return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
}

// Only a web address is handed to the shell, which would as readily start a
// program or open a file.
bool IsWebAddress(const char* address) {
  return _strnicmp(address, "http://", 7) == 0 ||
         _strnicmp(address, "https://", 8) == 0;
}

void OpenHomePage(HWND page) {
  if (!IsWebAddress(g_home_page)) return;
  ShellExecuteA(page, "open", g_home_page, nullptr, nullptr, SW_SHOW);
}

BOOL SetLinkCursor(HWND page, HWND window) {
  if (window != GetDlgItem(page, IDC_HOME_LINK)) return FALSE;
  SetCursor(LoadCursorA(nullptr, IDC_HAND));
  SetWindowLongPtrA(page, DWLP_MSGRESULT, TRUE);
  return TRUE;
}

void OnAboutCommand(HWND page, int id, int code) {
  if (id == IDC_HOME_LINK && code == STN_CLICKED) OpenHomePage(page);
}

void DeleteLinkFont() {
  DeleteObject(g_link_font);
  g_link_font = nullptr;
}

}  // namespace

INT_PTR CALLBACK HelpPageProc(HWND page, UINT message, WPARAM wparam,
                              LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: LoadHelpText(page); break;
  }
  // No default focus, not even after initialisation: focusing the text box
  // would select the whole document and scroll it to its last line.
  return FALSE;
}

INT_PTR CALLBACK AboutPageProc(HWND page, UINT message, WPARAM wparam,
                               LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: return InitAboutPage(page);
    case WM_CTLCOLORSTATIC: return ColourLink(page, wparam, lparam);
    case WM_SETCURSOR:
      return SetLinkCursor(page, reinterpret_cast<HWND>(wparam));
    case WM_COMMAND:
      OnAboutCommand(page, LOWORD(wparam), HIWORD(wparam));
      break;
    case WM_DESTROY: DeleteLinkFont(); break;
  }
  return FALSE;
}
