#ifndef QUARNEL_CLI_CONSOLE_RUN_H_
#define QUARNEL_CLI_CONSOLE_RUN_H_

#include <cstdint>
#include <string>

#include "base/run_control.h"

// The front end of a run in a console: Ctrl-C plays the Cancel button, the
// track files are listed on standard output as they are done, and a
// progress bar is drawn on standard error when that is a terminal (a
// console window on Windows; NUL and other devices are none).

// Catches Ctrl-C from here on. The first one asks the run to stop before its
// next unit (ShouldContinue turns false); the second one asks it to stop at
// once (ShouldAbort turns true); a third one ends the program.
void InstallInterruptHandler();

// Buffers standard output whole when it goes into a device that is no
// terminal (NUL, /dev/null), where nobody reads it line by line; Windows' C
// library would otherwise write each printf into it at once. Called before
// anything is written.
void BufferOutputIntoDevices();

class ConsoleRun : public RunControl {
 public:
  // With `list_units`, every finished unit's path goes to standard output.
  explicit ConsoleRun(bool list_units);
  ~ConsoleRun() override;

  bool ShouldContinue() override;
  bool ShouldAbort() override;
  void UnitDone(int index, const std::string& path) override;
  void Progress(int64_t done, int64_t total) override;

  // Removes the progress bar, if one is drawn.
  void ClearProgress();

 private:
  bool list_units_;
  bool draw_progress_;
  bool flush_lines_;  // each listed path at once, for a reader of the pipe
  int drawn_percent_ = -1;
};

#endif  // QUARNEL_CLI_CONSOLE_RUN_H_
