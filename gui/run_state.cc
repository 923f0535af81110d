#include "gui/run_state.h"

#include <atomic>
#include <cstring>

#include "res/resource.h"

namespace {

// 19 characters and the terminator: every caption is shorter.
const int kCaptionBuffer = 20;

// The pages whose worker is alive, one slot per work page. A slot is filled
// only by the window thread while it is empty, and emptied only by the
// worker it names, so no lock is needed.
const int kWorkerSlots = 2;
std::atomic<HWND> g_workers[kWorkerSlots];

std::atomic<bool> g_quitting{false};

// Long enough for a worker to finish the block it is copying and leave;
// short enough that a stuck one does not hold the program open.
const ULONGLONG kWorkerWaitMs = 3000;
const DWORD kServeIntervalMs = 10;

bool AnyWorkerAlive() {
  for (const std::atomic<HWND>& slot : g_workers) {
    if (slot.load()) return true;
  }
  return false;
}

}  // namespace

void SetPageBusy(HWND page, BOOL busy) {
  EnumChildWindows(page, BusyEnumProc, busy);
}

BOOL CALLBACK BusyEnumProc(HWND child, LPARAM busy) {
  if (!busy) {
    EnableWindow(child, TRUE);
    return TRUE;
  }
  // Found through the child's own parent, so the callback serves both pages.
  HWND parent = GetParent(child);
  if (child != GetDlgItem(parent, IDC_RUN) &&
      child != GetDlgItem(parent, IDC_STATUS)) {
    EnableWindow(child, FALSE);
  }
  return TRUE;
}

bool RunCaptionIs(HWND page, const char* caption) {
  char text[kCaptionBuffer] = "";
  GetDlgItemTextA(page, IDC_RUN, text, kCaptionBuffer);
  return std::strcmp(text, caption) == 0;
}

bool PageWorkerAlive(HWND page) {
  for (const std::atomic<HWND>& slot : g_workers) {
    if (slot.load() == page) return true;
  }
  return false;
}

bool StartPageWorker(HWND page, LPTHREAD_START_ROUTINE worker) {
  if (PageWorkerAlive(page)) return false;
  std::atomic<HWND>* free_slot = nullptr;
  for (std::atomic<HWND>& slot : g_workers) {
    if (!slot.load()) {
      free_slot = &slot;
      break;
    }
  }
  if (!free_slot) return false;
  // Recorded before the thread exists, so that even a worker that ends at
  // once finds its slot to empty.
  free_slot->store(page);
  HANDLE thread = CreateThread(nullptr, 0, worker, page, 0, nullptr);
  if (!thread) {
    free_slot->store(nullptr);
    return false;
  }
  CloseHandle(thread);
  return true;
}

void EndPageWorker(HWND page) {
  for (std::atomic<HWND>& slot : g_workers) {
    HWND expected = page;
    if (slot.compare_exchange_strong(expected, nullptr)) return;
  }
}

bool ProgramQuitting() { return g_quitting.load(); }

void BeginQuit() { g_quitting.store(true); }

bool WaitForWorkers() {
  ULONGLONG deadline = GetTickCount64() + kWorkerWaitMs;
  while (AnyWorkerAlive()) {
    if (GetTickCount64() >= deadline) return false;
    // A worker blocked in SendMessage to a window of this thread goes on
    // only once this thread has served the message.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, kServeIntervalMs,
                              QS_SENDMESSAGE);
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  return true;
}
