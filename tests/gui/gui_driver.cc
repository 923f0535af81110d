#include "gui_driver.h"

#include <commctrl.h>
#include <shlobj.h>

#include <cstring>

namespace {

constexpr UINT kSendTimeoutMs = 3000;

// The ids of the parts of Wine's common dialogs that the driver touches.
constexpr int kFileNameField = 1148;
constexpr int kFolderTree = 14145;
constexpr int kMessageText = 0xFFFF;
constexpr int kMessageIcon = 1088;

// The program's answer, or 0 when it does not answer in time: callers cannot tell that from a real
// answer of 0.
LRESULT Send(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  DWORD_PTR result = 0;
  SendMessageTimeoutA(window, message, wparam, lparam, SMTO_ABORTIFHUNG,
                      kSendTimeoutMs, &result);
  return static_cast<LRESULT>(result);
}

// As Send, but through the wide call, so that the texts a message carries stay UTF-16 and
// characters outside the ANSI code page survive.
LRESULT SendWide(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(window, message, wparam, lparam, SMTO_ABORTIFHUNG,
                      kSendTimeoutMs, &result);
  return static_cast<LRESULT>(result);
}

// The program may change a text between the length and the read (a button's
// caption as a run ends): a text that fills the buffer may be cut off, so it
// is read again with room to spare until it fits.
template <typename Char>
std::basic_string<Char> ReadText(HWND window,
                                 LRESULT (*send)(HWND, UINT, WPARAM, LPARAM)) {
  size_t room = static_cast<size_t>(send(window, WM_GETTEXTLENGTH, 0, 0)) + 1;
  for (;;) {
    std::basic_string<Char> text(room, Char());
    const size_t got = static_cast<size_t>(
        send(window, WM_GETTEXT, room, reinterpret_cast<LPARAM>(&text[0])));
    // A text that just fits is read twice. "OK" has length 2 and gets room for 3; 2 + 1 is not
    // below 3, so it is read again with room for 6. An empty text, or a program that does not
    // answer, gives 0 and ends on the second pass with room for 2.
    if (got + 1 < room) {
      text.resize(got);
      return text;
    }
    room *= 2;
  }
}

std::string ClassOf(HWND window) {
  char name[64] = "";
  GetClassNameA(window, name, sizeof name);
  return name;
}

// What to look for and, in `found`, the answer. A null `class_name` or `title` matches any window,
// and a null `except` leaves none out.
struct TopSearch {
  DWORD pid;
  const char* class_name;
  const char* title;
  HWND except;
  HWND found;
};

// TRUE goes on to the next window; FALSE stops the enumeration at the first match.
BOOL CALLBACK TopSearchProc(HWND window, LPARAM param) {
  TopSearch* search = reinterpret_cast<TopSearch*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != search->pid || window == search->except ||
      !IsWindowVisible(window))
    return TRUE;
  if (search->class_name && ClassOf(window) != search->class_name) return TRUE;
  if (search->title) {
    char title[512] = "";
    // For a window of another process this reads the title that the system keeps and sends no
    // message, so a busy program cannot hold up the search.
    GetWindowTextA(window, title, sizeof title);
    if (std::strcmp(title, search->title) != 0) return TRUE;
  }
  search->found = window;
  return FALSE;
}

struct ChildSearch {
  HWND parent;  // only direct children of it when not null
  int id;       // any id when -1
  const char* class_name;
  int required_child;  // the found window must hold this control, -1: none
  HWND found;
};

// Unlike the search for top-level windows this one also matches hidden windows, so a page or
// control is found while another tab covers it.
BOOL CALLBACK ChildSearchProc(HWND window, LPARAM param) {
  ChildSearch* search = reinterpret_cast<ChildSearch*>(param);
  // EnumChildWindows visits windows at every depth; this keeps the search to direct children when
  // a parent is given.
  if (search->parent && GetParent(window) != search->parent) return TRUE;
  if (search->id != -1 && GetDlgCtrlID(window) != search->id) return TRUE;
  if (search->class_name && ClassOf(window) != search->class_name) return TRUE;
  if (search->required_child != -1 &&
      !GetDlgItem(window, search->required_child))
    return TRUE;
  search->found = window;
  return FALSE;
}

// The id may belong to the edit itself or to a control that holds it. Null when the dialog has
// neither.
HWND FileNameEdit(HWND dialog) {
  HWND field = FindDescendant(dialog, kFileNameField);
  if (!field || ClassOf(field) == "Edit") return field;
  return FindDescendant(field, -1, "Edit");
}

bool WaitGone(HWND window) {
  return WaitUntil(
      [&] { return !IsWindow(window) || !IsWindowVisible(window); });
}

// True means only that the click was posted. Callers that need its effect follow with WaitGone.
bool PressDialogButton(HWND dialog, int id) {
  HWND button = FindDescendant(dialog, id, "Button");
  if (!button) return false;
  Click(button);
  return true;
}

// Tells the icon by its average colour, leaving out the pixels that equal the top left one, which
// is taken for the background. An average of red 230 and blue 30 is a warning, red 40 and blue 200
// an information, and red and blue about equal neither.
Icon ClassifyIcon(HWND icon) {
  RgbImage image;
  std::vector<uint8_t> last;
  long sum[3] = {0, 0, 0};
  long count = 0;
  // The box may show before its icon is painted, and another box (of a run
  // on the other page) may lie over it, centred on the same owner and raised
  // or not as the display pleases: move it to the screen's corner, where
  // nothing of the program lies, then wait for coloured pixels that stay the
  // same from one capture to the next.
  HWND box = GetAncestor(icon, GA_ROOT);
  WaitUntil(
      [&] {
        SetWindowPos(box, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
        if (!CaptureWindow(icon, &image) || image.pixels.empty()) return false;
        // The first capture is compared with an empty one and so never counts as settled: at least
        // two equal captures are needed.
        bool settled = image.pixels == last;
        last = image.pixels;
        if (!settled) return false;
        const uint8_t* corner = &image.pixels[0];
        // Cleared on each pass, since the sums outlive the lambda and an earlier pass may have
        // found too few coloured pixels.
        sum[0] = sum[1] = sum[2] = 0;
        count = 0;
        for (size_t i = 0; i + 2 < image.pixels.size(); i += 3) {
          if (std::memcmp(&image.pixels[i], corner, 3) == 0) continue;
          for (int c = 0; c < 3; ++c) sum[c] += image.pixels[i + c];
          ++count;
        }
        return count > 20;
      },
      kWaitMs);
  // Too few coloured pixels when the wait ended: no icon can be told. This also keeps the
  // divisions below from a count of 0.
  if (count <= 20) return Icon::kNone;
  long r = sum[0] / count, b = sum[2] / count;
  if (r > b + 40) return Icon::kWarning;
  if (b > r + 20) return Icon::kInformation;
  return Icon::kOther;
}

}  // namespace

bool WaitUntil(const std::function<bool()>& done, DWORD timeout_ms) {
  ULONGLONG end = GetTickCount64() + timeout_ms;
  for (;;) {
    if (done()) return true;
    // One last try at the deadline, so that a condition met during the last sleep still counts.
    // `done` is thus called at least once, even with a limit of 0.
    if (GetTickCount64() >= end) return done();
    Sleep(5);
  }
}

// Wine shows the Unix root as drive Z:, so /tmp/a.mp3 becomes Z:\tmp\a.mp3. A path that does not
// start with a slash, an empty one included, is returned as it is.
std::string WindowsPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return path;
  std::string out = "Z:" + path;
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

bool StartProcess(const std::string& exe, const std::string& args,
                  PROCESS_INFORMATION* info) {
  // Quoted, so that a path with spaces stays one argument. CreateProcess takes the command line as
  // a writable buffer, hence the string of its own. On success the caller owns the handles in
  // `info` until StopProcess closes them.
  std::string command = "\"" + exe + "\"";
  if (!args.empty()) command += " " + args;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  *info = {};
  return CreateProcessA(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, info) != 0;
}

bool StartProgram(const std::string& exe, const std::string& args,
                  const char* title, Program* program) {
  if (!StartProcess(exe, args, &program->info)) return false;
  program->main = WaitForTopWindow(program->info.dwProcessId, "#32770", title,
                                   nullptr, 10000);
  // A program whose window never came is stopped here, so that a false result leaves no process
  // and no handles behind.
  if (!program->main) StopProcess(&program->info);
  return program->main != nullptr;
}

DWORD WaitForExit(const PROCESS_INFORMATION& info, DWORD timeout_ms) {
  // STILL_ACTIVE stands both for no process and for one that is still running when the time is up.
  if (!info.hProcess) return STILL_ACTIVE;
  WaitForSingleObject(info.hProcess, timeout_ms);
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(info.hProcess, &code);
  return code;
}

void StopProcess(PROCESS_INFORMATION* info) {
  if (!info->hProcess) return;
  // A process that has already ended is not terminated, so its own exit code stays.
  // TerminateProcess returns before the process is gone, which the second wait makes up for, so
  // that its files are released. Clearing `info` at the end makes a second call do nothing.
  if (WaitForSingleObject(info->hProcess, 0) == WAIT_TIMEOUT) {
    TerminateProcess(info->hProcess, 99);
    WaitForSingleObject(info->hProcess, 5000);
  }
  CloseHandle(info->hThread);
  CloseHandle(info->hProcess);
  *info = {};
}

HWND FindTopWindow(DWORD pid, const char* class_name, const char* title,
                   HWND except) {
  TopSearch search = {pid, class_name, title, except, nullptr};
  EnumWindows(TopSearchProc, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND WaitForTopWindow(DWORD pid, const char* class_name, const char* title,
                      HWND except, DWORD timeout_ms) {
  HWND found = nullptr;
  // The assignment is the condition: the wait ends with the first window found, and `found` is
  // null when the time runs out.
  WaitUntil(
      [&] { return (found = FindTopWindow(pid, class_name, title, except)); },
      timeout_ms);
  return found;
}

// The pages are dialogs of the same class, so a page is told by a control that it holds.
HWND FindPage(HWND main, int control_id) {
  ChildSearch search = {main, -1, "#32770", control_id, nullptr};
  EnumChildWindows(main, ChildSearchProc, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Searches at every depth, for hidden controls too. An id of -1 and a null class name each match
// anything.
HWND FindDescendant(HWND parent, int id, const char* class_name) {
  ChildSearch search = {nullptr, id, class_name, -1, nullptr};
  EnumChildWindows(parent, ChildSearchProc, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string Text(HWND window) { return ReadText<char>(window, Send); }

void SetText(HWND window, const std::string& text) {
  Send(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Sends the characters straight to the window, which needs no focus for it. The cast keeps bytes
// from 0x80 up from turning into negative values.
void TypeChars(HWND window, const std::string& text) {
  for (char c : text) Send(window, WM_CHAR, static_cast<unsigned char>(c), 1);
}

bool WaitForText(HWND window, const std::string& text, DWORD timeout_ms) {
  return WaitUntil([&] { return Text(window) == text; }, timeout_ms);
}

std::vector<std::string> ListTexts(HWND list) {
  // The ANSI LB_GETTEXT loses all but the first character across processes;
  // the wide one arrives whole.
  std::vector<std::string> texts;
  for (const std::wstring& wide : WideListTexts(list)) {
    std::string text(wide.size() * 2 + 1, '\0');
    int n = WideCharToMultiByte(
        CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), &text[0],
        static_cast<int>(text.size()), nullptr, nullptr);
    text.resize(n);
    texts.push_back(text);
  }
  return texts;
}

// One value for each item, in list order. A count of LB_ERR is negative and gives an empty result.
std::vector<LRESULT> ListData(HWND list) {
  std::vector<LRESULT> data;
  LRESULT count = Send(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i)
    data.push_back(Send(list, LB_GETITEMDATA, i, 0));
  return data;
}

int ListSelection(HWND list) {
  return static_cast<int>(Send(list, LB_GETCURSEL, 0, 0));
}

// LB_SETCURSEL does not notify the list's owner, so the program does not react as it would to a
// user's click on the item.
void ListSelect(HWND list, int index) { Send(list, LB_SETCURSEL, index, 0); }

// Posted and not sent: a click that opens a modal dialog would not return until that dialog
// closes, and the driver could not go on to answer it.
void Click(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

// Refuses a missing or disabled button, which a user could not press either.
bool UserClick(HWND button) {
  if (!button || !IsWindowEnabled(button)) return false;
  Click(button);
  return true;
}

// Sent, so the click's handler has normally finished on return. Not for buttons that open a modal
// window: the call would wait out its time limit.
bool UserClickAndWait(HWND button) {
  if (!button || !IsWindowEnabled(button)) return false;
  Send(button, BM_CLICK, 0, 0);
  return true;
}

bool IsChecked(HWND check_box) {
  return Send(check_box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void PressEnter(HWND dialog, HWND control) {
  // Moves the focus through the dialog, which also keeps its default button up to date. The keys
  // are then posted, because the program's message loop must see them for Enter to act as it does
  // in a dialog.
  Send(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
  PostMessageA(control, WM_KEYDOWN, VK_RETURN, 0x001C0001);
  PostMessageA(control, WM_KEYUP, VK_RETURN, 0xC01C0001);
}

// GetFocus would see only the driver's own thread. Null when the window's thread has no focus
// window or cannot be asked.
HWND FocusOf(HWND window) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
  return info.hwndFocus;
}

void ClickUpDownArrow(HWND up_down, bool upper) {
  RECT rect;
  GetClientRect(up_down, &rect);
  int x = rect.right / 2;
  // The middle of each half: in a control 20 pixels high the arrows are pressed at 5 and at 15.
  int y = upper ? rect.bottom / 4 : rect.bottom * 3 / 4;
  PostMessageA(up_down, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  PostMessageA(up_down, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

void ChooseTab(HWND tabs, int index) {
  // TCM_SETCURSEL would not notify the owner; setting the focus item does.
  Send(tabs, TCM_SETCURFOCUS, index, 0);
}

// True only when the dialog has closed. One that does not accept the name stays open, and the wait
// then ends with false.
bool AnswerFileDialog(DWORD pid, const char* title, const std::string& name) {
  HWND dialog = WaitForTopWindow(pid, "#32770", title);
  HWND edit = dialog ? FileNameEdit(dialog) : nullptr;
  if (!edit) return false;
  SetText(edit, name);
  return PressDialogButton(dialog, IDOK) && WaitGone(dialog);
}

bool AnswerMultiSelect(DWORD pid, const char* title, const std::string& folder,
                       const std::vector<std::string>& names) {
  HWND dialog = WaitForTopWindow(pid, "#32770", title);
  HWND edit = dialog ? FileNameEdit(dialog) : nullptr;
  if (!edit) return false;
  SetText(edit, folder);
  if (!PressDialogButton(dialog, IDOK)) return false;
  // The dialog changes to the folder, stays open and empties the field;
  // when it is in that folder already the field may keep the text.
  WaitUntil([&] { return Text(edit).empty(); }, 1000);
  // Each name in quotes with a space after it, as the dialog expects several names: "a.mp3"
  // "b.mp3". The names are relative to the folder entered before.
  std::string quoted;
  for (const std::string& name : names) quoted += "\"" + name + "\" ";
  SetText(edit, quoted);
  return PressDialogButton(dialog, IDOK) && WaitGone(dialog);
}

bool CancelFileDialog(DWORD pid, const char* title) {
  HWND dialog = WaitForTopWindow(pid, "#32770", title);
  return dialog && PressDialogButton(dialog, IDCANCEL) && WaitGone(dialog);
}

bool AnswerFolderBrowser(const PROCESS_INFORMATION& program,
                         const std::string& folder) {
  HWND dialog =
      WaitForTopWindow(program.dwProcessId, "#32770", "Browse for Folder");
  HWND tree = dialog ? FindDescendant(dialog, kFolderTree) : nullptr;
  if (!tree) return false;
  // BFFM_SETSELECTIONA and TVM_GETITEMA take pointers into the program's
  // own memory: the path and the item record are placed there.
  const SIZE_T kSize = 4096;
  char* remote = static_cast<char*>(VirtualAllocEx(
      program.hProcess, nullptr, kSize, MEM_COMMIT, PAGE_READWRITE));
  if (!remote) return false;
  char* remote_item = remote + 1024;
  char* remote_text = remote + 2048;
  WriteProcessMemory(program.hProcess, remote, folder.c_str(),
                     folder.size() + 1, nullptr);
  std::string leaf = folder;
  while (!leaf.empty() && leaf.back() == '\\') leaf.pop_back();
  leaf = leaf.substr(leaf.find_last_of('\\') + 1);

  bool shown = WaitUntil([&] {
    Send(dialog, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(remote));
    LRESULT item = Send(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
    if (!item) return false;
    TVITEMA record = {};
    record.mask = TVIF_TEXT;
    record.hItem = reinterpret_cast<HTREEITEM>(item);
    record.pszText = remote_text;
    record.cchTextMax = 260;
    WriteProcessMemory(program.hProcess, remote_item, &record, sizeof record,
                       nullptr);
    if (!Send(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(remote_item)))
      return false;
    char text[261] = "";
    ReadProcessMemory(program.hProcess, remote_text, text, 260, nullptr);
    return lstrcmpiA(text, leaf.c_str()) == 0;
  });
  VirtualFreeEx(program.hProcess, remote, 0, MEM_RELEASE);
  return shown && PressDialogButton(dialog, IDOK) && WaitGone(dialog);
}

bool WaitForMessageBox(DWORD pid, const char* caption, MessageBoxInfo* box,
                       DWORD timeout_ms) {
  HWND found = nullptr;
  WaitUntil(
      [&] {
        found = FindTopWindow(pid, "#32770", caption);
        // The caption alone is not enough: a dialog without the message text control may have the
        // same title, or the box may not be complete yet.
        return found && GetDlgItem(found, kMessageText);
      },
      timeout_ms);
  // Tested again because after a timeout `found` may still hold a window that failed the
  // condition.
  if (!found || !GetDlgItem(found, kMessageText)) return false;
  *box = MessageBoxInfo();
  box->window = found;
  box->owner = GetWindow(found, GW_OWNER);
  box->caption = caption;
  box->text = Text(GetDlgItem(found, kMessageText));
  HWND icon = GetDlgItem(found, kMessageIcon);
  box->icon = icon && IsWindowVisible(icon) ? ClassifyIcon(icon) : Icon::kNone;
  // Walks the direct children only, and counts the visible buttons.
  for (HWND child = GetWindow(found, GW_CHILD); child;
       child = GetWindow(child, GW_HWNDNEXT))
    if (ClassOf(child) == "Button" && IsWindowVisible(child)) ++box->buttons;
  return true;
}

bool DismissMessageBox(const MessageBoxInfo& box) {
  return PressDialogButton(box.window, IDOK) && WaitGone(box.window);
}

namespace {

BOOL CALLBACK FindPendingPaint(HWND child, LPARAM found) {
  // Asks only whether there is something to paint. With FALSE no background is erased, so the
  // asking does not disturb the painting.
  if (GetUpdateRect(child, nullptr, FALSE)) {
    *reinterpret_cast<bool*>(found) = true;
    return FALSE;
  }
  return TRUE;
}

// True while some part of `window` or of a window inside it waits to be
// painted.
bool PaintPending(HWND window) {
  bool found = GetUpdateRect(window, nullptr, FALSE) != FALSE;
  if (!found)
    EnumChildWindows(window, FindPendingPaint,
                     reinterpret_cast<LPARAM>(&found));
  return found;
}

}  // namespace

// Copies the window's rectangle from the screen, so whatever lies over the window is captured with
// it. The image holds rows from the top, three bytes a pixel: red, green, blue.
bool CaptureWindow(HWND window, RgbImage* image) {
  RedrawWindow(window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN |
                   RDW_UPDATENOW);
  // The program paints on its own thread: the capture waits until nothing
  // is left to paint, and until that thread has finished the painting in
  // progress (it answers a sent message only between messages).
  WaitUntil([window] { return !PaintPending(window); });
  DWORD_PTR answer = 0;
  SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, kWaitMs, &answer);
  RECT rect;
  if (!GetWindowRect(window, &rect)) return false;
  int width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return false;

  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP bitmap =
      CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  bool ok = BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top,
                   SRCCOPY) != 0;
  // GDI may hold drawing calls back in a batch; they must be done before the bitmap's memory is
  // read directly.
  GdiFlush();
  if (ok) {
    image->width = width;
    image->height = height;
    image->pixels.resize(static_cast<size_t>(width) * height * 3);
    const uint8_t* bgra = static_cast<const uint8_t*>(bits);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
      // The bitmap keeps blue first and a fourth unused byte. Rows of four-byte pixels need no
      // padding, so one index runs over the whole image.
      image->pixels[i * 3] = bgra[i * 4 + 2];
      image->pixels[i * 3 + 1] = bgra[i * 4 + 1];
      image->pixels[i * 3 + 2] = bgra[i * 4];
    }
  }
  // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
  // back first.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return ok;
}

bool SaveScreenshot(HWND window, const std::string& path) {
  RgbImage image;
  return CaptureWindow(window, &image) && WritePng(image, path);
}

std::wstring WideText(HWND window) {
  return ReadText<wchar_t>(window, SendWide);
}

void SetWideText(HWND window, const std::wstring& text) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(window, WM_SETTEXT, 0,
                      reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG,
                      kSendTimeoutMs, &result);
}

std::vector<std::wstring> WideListTexts(HWND list) {
  std::vector<std::wstring> texts;
  LRESULT count = Send(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    DWORD_PTR length = 0;
    SendMessageTimeoutW(list, LB_GETTEXTLEN, i, 0, SMTO_ABORTIFHUNG,
                        kSendTimeoutMs, &length);
    std::wstring wide(length + 1, L'\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(&wide[0]),
                        SMTO_ABORTIFHUNG, kSendTimeoutMs, &got);
    // Cuts off the terminator. An item that cannot be read becomes an empty text and keeps its
    // place, so that indices still match the list.
    wide.resize(got == static_cast<DWORD_PTR>(LB_ERR) ? 0 : got);
    texts.push_back(wide);
  }
  return texts;
}

bool AnswerFileDialogW(DWORD pid, const char* title, const std::wstring& name) {
  HWND dialog = WaitForTopWindow(pid, "#32770", title);
  HWND edit = dialog ? FileNameEdit(dialog) : nullptr;
  if (!edit) return false;
  SetWideText(edit, name);
  return PressDialogButton(dialog, IDOK) && WaitGone(dialog);
}

bool AnswerMultiSelectW(DWORD pid, const char* title,
                        const std::wstring& folder,
                        const std::vector<std::wstring>& names) {
  HWND dialog = WaitForTopWindow(pid, "#32770", title);
  HWND edit = dialog ? FileNameEdit(dialog) : nullptr;
  if (!edit) return false;
  SetWideText(edit, folder);
  if (!PressDialogButton(dialog, IDOK)) return false;
  WaitUntil([&] { return WideText(edit).empty(); }, 1000);
  std::wstring quoted;
  for (const std::wstring& name : names) quoted += L"\"" + name + L"\" ";
  SetWideText(edit, quoted);
  return PressDialogButton(dialog, IDOK) && WaitGone(dialog);
}

bool DropFiles(const PROCESS_INFORMATION& program, HWND target,
               const std::vector<std::wstring>& paths, bool wide) {
  // DROPFILES, then each name with its terminator, then one more.
  std::string names;
  for (const std::wstring& path : paths) {
    if (wide) {
      names.append(reinterpret_cast<const char*>(path.c_str()),
                   (path.size() + 1) * sizeof(wchar_t));
    } else {
      int length = WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, nullptr, 0,
                                       nullptr, nullptr);
      std::string utf8(static_cast<size_t>(length), '\0');
      WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, &utf8[0], length,
                          nullptr, nullptr);
      names += utf8;  // with its terminator
    }
  }
  names.append(wide ? sizeof(wchar_t) : 1, '\0');
  DROPFILES header = {};
  header.pFiles = sizeof header;
  header.fWide = wide;
  std::string block(reinterpret_cast<const char*>(&header), sizeof header);
  block += names;
  // A page-aligned block is a fixed pointer to GlobalLock, which is how
  // DragQueryFile reads the handle.
  void* remote = VirtualAllocEx(program.hProcess, nullptr, block.size(),
                                MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!remote) return false;
  if (!WriteProcessMemory(program.hProcess, remote, block.data(), block.size(),
                          nullptr) ||
      !PostMessageA(target, WM_DROPFILES, reinterpret_cast<WPARAM>(remote),
                    0)) {
    VirtualFreeEx(program.hProcess, remote, 0, MEM_RELEASE);
    return false;
  }
  return true;
}

// Uses the edit's modified flag as a marker. The message that sets it is posted and so comes after
// those already in the queue; once the flag is seen set, the earlier posted messages have been
// taken from it. The polling is sent, which does not wait behind posted messages. The flag is left
// cleared, whatever it was before.
bool WaitForPostedMessages(HWND edit) {
  Send(edit, EM_SETMODIFY, FALSE, 0);
  if (!PostMessageA(edit, EM_SETMODIFY, TRUE, 0)) return false;
  bool handled = WaitUntil([&] { return Send(edit, EM_GETMODIFY, 0, 0) != 0; });
  Send(edit, EM_SETMODIFY, FALSE, 0);
  return handled;
}
