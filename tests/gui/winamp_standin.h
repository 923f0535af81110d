#ifndef QUARNEL_TESTS_GUI_WINAMP_STANDIN_H_
#define QUARNEL_TESTS_GUI_WINAMP_STANDIN_H_

// The stand-in for a running Winamp: a hidden window of the class that the
// program looks for, answering the play-position query.
//   winamp_standin.exe <milliseconds>
// A sent kStandinSetPosition message with the new position in wParam changes
// the answer; WM_CLOSE ends the program.

constexpr char kWinampClass[] = "Winamp v1.x";
constexpr char kStandinSetPosition[] = "QuarnelStandinSetPosition";

#endif  // QUARNEL_TESTS_GUI_WINAMP_STANDIN_H_
