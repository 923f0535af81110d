/*
 * Keeps one play position in a window that is never shown and returns it to a sender of the query.
 * The position starts from the command line, and a registered message replaces it. WinMain
 * registers that message before creating the window, so StandinProc knows its number from the
 * first message on.
 */
#include "winamp_standin.h"

#include <windows.h>

#include <cstdlib>

namespace {

constexpr LPARAM kPositionQuery = 105;

LONG g_position_ms = 0;
UINT g_set_position = 0;

LRESULT CALLBACK StandinProc(HWND window, UINT message, WPARAM wparam,
                             LPARAM lparam) {
  if (message == WM_USER && wparam == 0 && lparam == kPositionQuery)
    return static_cast<LRESULT>(g_position_ms);
  // A failed registration leaves 0, which is also WM_NULL; the second test keeps that message from
  // setting the position.
  if (message == g_set_position && g_set_position != 0) {
    g_position_ms = static_cast<LONG>(wparam);
    return 1;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
  g_position_ms = static_cast<LONG>(std::strtol(command_line, nullptr, 10));
  g_set_position = RegisterWindowMessageA(kStandinSetPosition);

  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = StandinProc;
  window_class.hInstance = instance;
  window_class.lpszClassName = kWinampClass;
  if (!RegisterClassA(&window_class)) return 1;
  if (!CreateWindowA(kWinampClass, "Winamp", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                     100, nullptr, nullptr, instance, nullptr))
    return 1;

  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}
