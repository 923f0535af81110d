/*
 * Shows a modal message box under the program's own caption.
 */
#include "app/show_message.h"

#include "base/messages.h"

void ShowMessage(HWND owner, const char* text, UINT icon) {
  MessageBoxA(owner, text, kMsgCaption, MB_OK | icon);
}
