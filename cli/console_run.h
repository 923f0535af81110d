#ifndef QUARNEL_CLI_CONSOLE_RUN_H_
#define QUARNEL_CLI_CONSOLE_RUN_H_

#include <chrono>
#include <cstdint>
#include <string>

#include "base/run_control.h"

// The front end of a run in a console: Ctrl-C plays the Cancel button, the
// track files are listed on standard output as they are done, and a
// progress bar is drawn on standard error when that is a terminal (a
// console window on Windows; NUL and other devices are none).

// Catches the stop signals from here on. The first Ctrl-C asks the run to
// stop before its next unit (ShouldContinue turns false), or at once when
// the run keeps nothing of a stopped job (a join), and says so on standard
// error. A hard stop (a second Ctrl-C; on POSIX SIGTERM and SIGHUP,
// on Windows Ctrl-Break and the console closing) removes the temporary
// files of the unfinished outputs at once and keeps the finished ones; on
// POSIX the process then ends by that signal, on Windows the run ends
// through ShouldAbort and a further press ends the program. On POSIX,
// SIGXFSZ is ignored: a write beyond the file-size limit fails and is
// reported.
void InstallInterruptHandler();

// Buffers standard output whole when it goes into a device that is no
// terminal (NUL, /dev/null), where nobody reads it line by line; Windows' C
// library would otherwise write each printf into it at once. Called before
// anything is written.
void BufferOutputIntoDevices();

// The line of the progress bar: the unit k of N (N 0 when unknown), with
// `bytes` the bytes done of all and the rate, the time left at the rate so
// far after `seconds`, then the bar, fitted into `columns` - 1 characters
// (the last column would wrap on some terminals): the bar shrinks down to
// 10 characters, then goes, then the bytes and the rate go.
std::string ProgressLine(int unit, int units, int64_t done, int64_t total,
                         double seconds, bool bytes, int columns);

class ConsoleRun : public RunControl {
 public:
  // With `list_units`, every finished unit's path goes to standard output.
  // `units` is the number of units the run is expected to have, 0 when it
  // cannot be told (UnitsPlanned may tell it later). `bytes`: the run's
  // progress counts bytes (a split), not shares of the units (a join).
  // `all_or_nothing`: a stopped run keeps none of its units (a join, whose one
  // output is whole or absent), so that a first Ctrl-C stops it at once
  // (ShouldAbort turns true too).
  ConsoleRun(bool list_units, int units, bool bytes,
             bool all_or_nothing = false);
  ~ConsoleRun() override;

  bool ShouldContinue() override;
  bool ShouldAbort() override;
  void UnitsPlanned(int count) override;
  void UnitStarted(int index, const std::string& path) override;
  void UnitDone(int index, const std::string& path) override;
  void Progress(int64_t done, int64_t total) override;
  // A join's bytes: from the first, the line counts them in place of the
  // shares of Progress.
  void BytesDone(int64_t done, int64_t total) override;

  // Removes the progress bar, if one is drawn.
  void ClearProgress();

 private:
  void Draw();
  void Count(int64_t done, int64_t total);

  bool list_units_;
  int units_;
  bool bytes_;
  bool draw_progress_;
  bool flush_lines_;  // each listed path at once, for a reader of the pipe
  std::chrono::steady_clock::time_point start_ =
      std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point drawn_at_{};
  int unit_ = 0;  // the unit in progress, from 1
  int64_t done_ = 0;
  int64_t total_ = 0;
  bool join_bytes_ = false;  // BytesDone has been told
  int columns_ = 80;         // of the terminal, when last measured
  size_t drawn_width_ = 0;   // 0: no bar on the screen
};

#endif  // QUARNEL_CLI_CONSOLE_RUN_H_
