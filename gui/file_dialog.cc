/*
 * Builds dialog records on request, asking Windows for its version each time to choose the size
 * field.
 */
#include "gui/file_dialog.h"

DWORD FileDialogRecordSize() {
  OSVERSIONINFOA version = {};
  // GetVersionExA fails unless the size is set first.
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  return version.dwMajorVersion == 5 ? sizeof(OPENFILENAMEA)
                                     : OPENFILENAME_SIZE_VERSION_400A;
}

OPENFILENAMEA FileDialogRecord(HWND owner, const char* filter, char* buffer,
                               DWORD size, const char* title, DWORD flags) {
  OPENFILENAMEA dialog = {};
  dialog.lStructSize = FileDialogRecordSize();
  dialog.hwndOwner = owner;
  // Only pointers are stored, so filter, buffer and title must outlive the dialog call.
  dialog.lpstrFilter = filter;
  dialog.lpstrFile = buffer;
  dialog.nMaxFile = size;
  dialog.lpstrTitle = title;
  dialog.Flags = flags;
  return dialog;
}
