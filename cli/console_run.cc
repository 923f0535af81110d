#include "cli/console_run.h"

#include <atomic>
#include <csignal>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>

#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

enum class Sink { kTerminal, kDevice, kOther };

// Windows' isatty() holds every character device for a terminal, NUL
// included. Drawing a bar into a device that is no terminal, or flushing
// every line into it, is work for nothing (under Wine, about 2 ms a line).
Sink SinkOf(FILE* stream) {
#ifdef _WIN32
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_CHAR) {
    return Sink::kOther;
  }
  DWORD mode;
  return GetConsoleMode(handle, &mode) ? Sink::kTerminal : Sink::kDevice;
#else
  int fd = fileno(stream);
  if (isatty(fd)) return Sink::kTerminal;
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) ? Sink::kDevice
                                                    : Sink::kOther;
#endif
}

std::atomic<int> g_interrupts{0};

constexpr int kBarWidth = 40;

extern "C" void OnInterrupt(int) {
  int count = ++g_interrupts;
  // Windows resets the handler before calling it; POSIX keeps it. Either
  // way the next press must find the right one.
  signal(SIGINT, count >= 2 ? SIG_DFL : OnInterrupt);
}

}  // namespace

void InstallInterruptHandler() { signal(SIGINT, OnInterrupt); }

void BufferOutputIntoDevices() {
  if (SinkOf(stdout) == Sink::kDevice) setvbuf(stdout, nullptr, _IOFBF, 1 << 14);
}

ConsoleRun::ConsoleRun(bool list_units)
    : list_units_(list_units),
      draw_progress_(SinkOf(stderr) == Sink::kTerminal),
      flush_lines_(SinkOf(stdout) != Sink::kDevice) {}

ConsoleRun::~ConsoleRun() { ClearProgress(); }

bool ConsoleRun::ShouldContinue() { return g_interrupts.load() == 0; }

bool ConsoleRun::ShouldAbort() { return g_interrupts.load() >= 2; }

void ConsoleRun::UnitDone(int index, const std::string& path) {
  if (!list_units_) return;
  // The bar shares the terminal with standard output: take it away first,
  // the next Progress call draws it again below the new line.
  ClearProgress();
  printf("%s\n", path.c_str());
  if (flush_lines_) fflush(stdout);
}

void ConsoleRun::Progress(int64_t done, int64_t total) {
  if (!draw_progress_ || total <= 0) return;
  if (done > total) done = total;
  int percent = static_cast<int>(done * 100 / total);
  if (percent == drawn_percent_) return;
  drawn_percent_ = percent;
  char bar[kBarWidth + 1];
  int filled = percent * kBarWidth / 100;
  for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kBarWidth] = '\0';
  fprintf(stderr, "\r[%s] %3d%%", bar, percent);
  fflush(stderr);
}

void ConsoleRun::ClearProgress() {
  if (drawn_percent_ < 0) return;
  fprintf(stderr, "\r%*s\r", kBarWidth + 7, "");
  fflush(stderr);
  drawn_percent_ = -1;
}
