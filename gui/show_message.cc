/*
 * Shows a modal box with the program's shared caption.
 */
#include "gui/show_message.h"

#include "gui/messages.h"

void ShowMessage(HWND owner, const char* text, UINT icon) {
  MessageBoxA(owner, text, kMsgCaption, MB_OK | icon);
}
