#ifndef QUARNEL_GUI_SHOW_MESSAGE_H_
#define QUARNEL_GUI_SHOW_MESSAGE_H_

#include <windows.h>

// A message box with the program's caption, an OK button and `icon`
// (MB_ICONWARNING or MB_ICONINFORMATION), owned by `owner` (may be null).
// Returns once the user has closed it.
void ShowMessage(HWND owner, const char* text, UINT icon);

#endif  // QUARNEL_GUI_SHOW_MESSAGE_H_
