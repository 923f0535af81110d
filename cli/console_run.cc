#include "cli/console_run.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "cli/cli_messages.h"
#include "platform/output_file.h"

#ifdef _WIN32
#include <windows.h>

#include <io.h>
#else
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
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
// Whether the run in progress keeps nothing when stopped, so that a first
// Ctrl-C stops it at once.
std::atomic<bool> g_all_or_nothing{false};
// Whether the progress bar holds the last line of standard error.
std::atomic<bool> g_bar_drawn{false};
// The terminal has changed its size since the bar was last drawn.
std::atomic<bool> g_resized{false};

constexpr int kBarWidth = 40;
constexpr int kLeastBarWidth = 10;

// The columns of the terminal that standard error is, 80 when it cannot
// be told.
int TerminalColumns() {
#ifdef _WIN32
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) {
    return info.srWindow.Right - info.srWindow.Left + 1;
  }
#else
  struct winsize size;
  if (ioctl(fileno(stderr), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
    return size.ws_col;
#endif
  return 80;
}

void SayStopping() {
  const char* text =
      g_all_or_nothing.load() ? kCliStoppingAtOnce : kCliStopping;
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
extern "C" void OnResize(int) { g_resized.store(true); }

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
  // The bar is drawn again at once to the new width; the file calls that
  // the signal meets go on.
  struct sigaction resize = {};
  resize.sa_handler = OnResize;
  resize.sa_flags = SA_RESTART;
  sigemptyset(&resize.sa_mask);
  sigaction(SIGWINCH, &resize, nullptr);
#endif
}

void BufferOutputIntoDevices() {
  if (SinkOf(stdout) == Sink::kDevice)
    setvbuf(stdout, nullptr, _IOFBF, 1 << 14);
}

std::string ProgressLine(int unit, int units, int64_t done, int64_t total,
                         double seconds, bool bytes, int columns) {
  const double mb = 1e6;
  const double rate = seconds > 0 ? done / seconds : 0;
  char left[32] = "--:--";
  if (rate > 0 && done > 0) {
    const long long s = static_cast<long long>((total - done) / rate + 0.5);
    if (s >= 3600) {
      snprintf(left, sizeof left, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60,
               s % 60);
    } else {
      snprintf(left, sizeof left, "%lld:%02lld", s / 60, s % 60);
    }
  }
  char head[32];
  if (units > 0) {
    snprintf(head, sizeof head, "%d/%d", unit, std::max(units, unit));
  } else {
    snprintf(head, sizeof head, "%d", unit);
  }
  char amount[64] = "";
  if (bytes) {
    snprintf(amount, sizeof amount, " %.1f/%.1f MB %.0f MB/s", done / mb,
             total / mb, rate / mb);
  }
  const size_t room = static_cast<size_t>(std::max(columns - 1, 1));
  std::string line = std::string(head) + amount + " " + left + " left";
  if (line.size() > room) line = std::string(head) + " " + left + " left";
  if (line.size() > room) return line.substr(0, room);
  if (line.size() + 3 + kLeastBarWidth > room) return line;
  const int width =
      std::min<int>(kBarWidth, static_cast<int>(room - line.size() - 3));
  const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
  const int filled = percent * width / 100;
  return line + " [" + std::string(filled, '#') +
         std::string(width - filled, '.') + "]";
}

ConsoleRun::ConsoleRun(bool list_units, int units, bool bytes,
                       bool all_or_nothing)
    : list_units_(list_units),
      units_(units),
      bytes_(bytes),
      draw_progress_(SinkOf(stderr) == Sink::kTerminal),
      flush_lines_(SinkOf(stdout) != Sink::kDevice) {
  g_all_or_nothing.store(all_or_nothing);
}

ConsoleRun::~ConsoleRun() { ClearProgress(); }

bool ConsoleRun::ShouldContinue() { return g_interrupts.load() == 0; }

bool ConsoleRun::ShouldAbort() {
  return g_interrupts.load() >= (g_all_or_nothing.load() ? 1 : 2);
}

void ConsoleRun::UnitsPlanned(int count) { units_ = count; }

void ConsoleRun::UnitStarted(int index, const std::string&) {
  unit_ = index + 1;
  Draw();
}

void ConsoleRun::UnitDone(int index, const std::string& path) {
  if (!list_units_) return;
  // The bar shares the terminal with standard output: take it away first,
  // the next Progress call draws it again below the new line.
  ClearProgress();
  printf("%s\n", path.c_str());
  if (flush_lines_) fflush(stdout);
}

void ConsoleRun::Progress(int64_t done, int64_t total) {
  if (!join_bytes_) Count(done, total);
}

void ConsoleRun::BytesDone(int64_t done, int64_t total) {
  join_bytes_ = true;
  bytes_ = true;
  Count(done, total);
}

void ConsoleRun::Count(int64_t done, int64_t total) {
  done_ = std::min(done, total);
  total_ = total;
  // A tenth of a second between drawings is smooth to the eye and costs
  // nothing; a new unit, and a new width, are drawn at once.
  const auto now = std::chrono::steady_clock::now();
  if (drawn_width_ > 0 && now - drawn_at_ < std::chrono::milliseconds(100) &&
      !g_resized.load()) {
    return;
  }
  Draw();
}

void ConsoleRun::Draw() {
  if (!draw_progress_ || total_ <= 0 || unit_ == 0) return;
  drawn_at_ = std::chrono::steady_clock::now();
  const double seconds =
      std::chrono::duration<double>(drawn_at_ - start_).count();
  // Measured at every drawing: Windows tells no resize.
  g_resized.store(false);
  columns_ = TerminalColumns();
  const std::string line =
      ProgressLine(unit_, units_, done_, total_, seconds, bytes_, columns_);
  // Blanks cover what a longer line before left, as far as the terminal
  // holds them on this line.
  const size_t room = static_cast<size_t>(std::max(columns_ - 1, 1));
  const size_t covered = std::min(drawn_width_, room);
  const size_t pad = covered > line.size() ? covered - line.size() : 0;
  fprintf(stderr, "\r%s%*s", line.c_str(), static_cast<int>(pad), "");
  fflush(stderr);
  drawn_width_ = std::max(line.size(), covered);
  g_bar_drawn.store(true);
}

void ConsoleRun::ClearProgress() {
  if (drawn_width_ == 0) return;
  const size_t room = static_cast<size_t>(std::max(TerminalColumns() - 1, 1));
  fprintf(stderr, "\r%*s\r", static_cast<int>(std::min(drawn_width_, room)),
          "");
  fflush(stderr);
  drawn_width_ = 0;
  g_bar_drawn.store(false);
}
