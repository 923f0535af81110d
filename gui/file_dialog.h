#ifndef QUARNEL_GUI_FILE_DIALOG_H_
#define QUARNEL_GUI_FILE_DIALOG_H_

#include <windows.h>
#include <commdlg.h>

// The records of the work pages' open and save dialogs.

// The lStructSize for an OPENFILENAMEA record. 64-bit comdlg32 takes only
// the 64-bit sizes: the full record where the platform's major version is 5,
// the pre-Windows 2000 one otherwise.
DWORD FileDialogRecordSize();

// An open or save dialog record, zero-filled but for these fields, owned by
// `owner`, answering into `buffer` of `size` characters.
OPENFILENAMEA FileDialogRecord(HWND owner, const char* filter, char* buffer,
                               DWORD size, const char* title, DWORD flags);

#endif  // QUARNEL_GUI_FILE_DIALOG_H_
