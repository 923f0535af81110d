#include "cli/console_run.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "base/messages.h"
#include "platform/output_file.h"

#ifdef _WIN32
#include <windows.h>

#include <io.h>
#else
#include <pthread.h>
#include <signal.h>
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

// 0 running; 1 asked to stop after the unit in progress; 2 asked to stop
// at once.
std::atomic<int> g_interrupts{0};
// Whether the progress bar holds the last line of standard error.
std::atomic<bool> g_bar_drawn{false};

constexpr int kBarWidth = 40;

void SayStopping() {
  const char* text = kCliStopping;
  // Below the bar, not into it.
#ifdef _WIN32
  fprintf(stderr, "%s%s\n", g_bar_drawn.load() ? "\n" : "", text);
  fflush(stderr);
#else
  if (g_bar_drawn.load()) (void)!write(2, "\n", 1);
  (void)!write(2, text, strlen(text));
  (void)!write(2, "\n", 1);
#endif
}

#ifdef _WIN32
// The C library calls these on a thread of their own, resetting the
// handler first. A hard stop removes the temporary files at once (the
// system deletes one still open when its handle closes) and lets the run
// end through ShouldAbort; another press then ends the program.
extern "C" void OnInterrupt(int signal_number) {
  if (signal_number == SIGINT && ++g_interrupts == 1) {
    SayStopping();
    signal(SIGINT, OnInterrupt);
    return;
  }
  g_interrupts.store(2);
  RemoveUnfinishedOutputs();
  signal(SIGINT, SIG_DFL);
  signal(SIGBREAK, SIG_DFL);
}
#else
// A hard stop ends the program here, whatever the run is doing: the
// temporary files go, the tracks in place stay, and the process ends by
// the signal, as it would have without the handler. Only async-signal-safe
// calls.
extern "C" void OnStop(int signal_number) {
  if (signal_number == SIGINT && g_interrupts.fetch_add(1) == 0) {
    SayStopping();
    return;
  }
  g_interrupts.store(2);
  RemoveUnfinishedOutputs();
  struct sigaction plain = {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal_number, &plain, nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(signal_number);
}
#endif

}  // namespace

void InstallInterruptHandler() {
#ifdef _WIN32
  signal(SIGINT, OnInterrupt);
  // Ctrl-Break, and the console window closing.
  signal(SIGBREAK, OnInterrupt);
#else
  struct sigaction stop = {};
  stop.sa_handler = OnStop;
  sigemptyset(&stop.sa_mask);
  // One handler at a time: a second signal waits for the first to end.
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop.sa_mask, s);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &stop, nullptr);
  // A write beyond the file-size limit then fails ("File too large") and
  // is reported, instead of killing the program with its file cut short.
  signal(SIGXFSZ, SIG_IGN);
#endif
}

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
  g_bar_drawn.store(true);
}

void ConsoleRun::ClearProgress() {
  if (drawn_percent_ < 0) return;
  fprintf(stderr, "\r%*s\r", kBarWidth + 7, "");
  fflush(stderr);
  g_bar_drawn.store(false);
  drawn_percent_ = -1;
}
