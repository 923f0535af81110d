#include "cli/console_run.h"

#include <atomic>
#include <csignal>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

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

ConsoleRun::ConsoleRun(bool list_units)
    : list_units_(list_units), draw_progress_(isatty(fileno(stderr)) != 0) {}

ConsoleRun::~ConsoleRun() { ClearProgress(); }

bool ConsoleRun::ShouldContinue() { return g_interrupts.load() == 0; }

bool ConsoleRun::ShouldAbort() { return g_interrupts.load() >= 2; }

void ConsoleRun::UnitDone(int index, const std::string& path) {
  if (!list_units_) return;
  // The bar shares the terminal with standard output: take it away first,
  // the next Progress call draws it again below the new line.
  ClearProgress();
  printf("%s\n", path.c_str());
  fflush(stdout);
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
