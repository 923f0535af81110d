#include "split/track_copier.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "mp3/crc16.h"
#include "platform/processors.h"

namespace {

// Workers beyond this gained nothing on the machine measured: the copies
// then wait on the memory and on the walk.
constexpr int kMostWorkers = 4;

}  // namespace

int TrackCopier::Workers() {
  // A worker per core that the process may use, the walk's core too, and at
  // least two: a copy waits on the system's copies often enough that on two
  // cores two workers beside the walk took 0.62 s of a 1 GB split where one
  // took 0.82 s. On one core threads only take turns: the walk copies.
  const int cores = UsableProcessors();
  return cores <= 1 ? 0 : std::clamp(cores, 2, kMostWorkers);
}

TrackCopier::TrackCopier(File& source, int workers) : source_(source) {
  try {
    for (int i = 0; i < workers; ++i) {
      workers_.emplace_back([this] { Work(); });
    }
  } catch (const std::system_error&) {
    // Fewer workers, or none: then Wait copies on the caller's thread.
  }
  inline_ = workers_.empty();
}

TrackCopier::~TrackCopier() { Stop(); }

int TrackCopier::Add(File* out, int64_t from, uint16_t crc) {
  std::lock_guard<std::mutex> lock(mutex_);
  Copy c;
  c.out = out;
  c.next = c.allowed = from;
  c.result.crc = crc;
  c.result.copied_to = from;
  copies_.push_back(c);
  return static_cast<int>(copies_.size()) - 1;
}

void TrackCopier::Allow(int id, int64_t upto) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Copy& c = copies_[id];
    if (c.closed || upto <= c.allowed) return;
    c.allowed = upto;
  }
  work_.notify_one();
}

void TrackCopier::Close(int id, int64_t end) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Copy& c = copies_[id];
    c.allowed = std::max(c.allowed, end);
    c.closed = true;
    if (!c.busy && c.next >= c.allowed) c.result.over = true;
  }
  work_.notify_one();
}

void TrackCopier::Drop(int id) {
  std::unique_lock<std::mutex> lock(mutex_);
  Copy& c = copies_[id];
  c.closed = true;
  c.allowed = c.next;
  if (!c.busy) c.result.over = true;
  over_.wait(lock, [&] { return !c.busy || stopping_; });
  c.result.over = true;
}

TrackCopier::Result TrackCopier::Peek(int id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return copies_[id].result;
}

TrackCopier::Result TrackCopier::Wait(int id) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (inline_) {
    while (!stopping_ && !copies_[id].result.over) Step(id, lock);
  }
  over_.wait(lock, [&] { return copies_[id].result.over || stopping_; });
  return copies_[id].result;
}

TrackCopier::Result TrackCopier::WaitFor(int id, int milliseconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (inline_) {
    if (!stopping_ && !copies_[id].result.over) Step(id, lock);
  } else {
    over_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                   [&] { return copies_[id].result.over || stopping_; });
  }
  return copies_[id].result;
}

int TrackCopier::FirstFailed() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < copies_.size(); ++i) {
    const Result& r = copies_[i].result;
    if (!r.over) return -1;
    if (r.copy != File::kCopied) return static_cast<int>(i);
  }
  return -1;
}

void TrackCopier::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  over_.notify_all();
  for (std::thread& w : workers_) w.join();
  workers_.clear();
}

int TrackCopier::Pick() {
  while (first_ < copies_.size() && copies_[first_].result.over) ++first_;
  for (size_t i = first_; i < copies_.size(); ++i) {
    const Copy& c = copies_[i];
    if (!c.busy && !c.result.over && c.next < c.allowed) return static_cast<int>(i);
  }
  return -1;
}

void TrackCopier::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    int id = -1;
    work_.wait(lock, [&] { return stopping_ || (id = Pick()) >= 0; });
    if (stopping_) return;
    Step(id, lock);
  }
}

void TrackCopier::Step(int id, std::unique_lock<std::mutex>& lock) {
  {
    Copy& c = copies_[id];
    c.busy = true;
    const int64_t from = c.next;
    // A step of at most a copy block, so that a stop is not kept waiting.
    const int64_t length = std::min(c.allowed - c.next, kCopyBlock);
    File* out = c.out;
    uint16_t crc = c.result.crc;
    lock.unlock();
    int64_t copied = 0;
    const File::CopyWatcher watch = [&crc](const uint8_t* data, size_t size) {
      crc = Crc16(crc, data, size);
    };
    const File::CopyResult r = out->AppendFrom(source_, from, length, &copied, &watch);
    // A source that ended early has no system reason.
    const bool system = r == File::kReadError || r == File::kWriteError;
    const std::string reason = system ? LastFileError() : "";
    lock.lock();
    c.busy = false;
    c.next = from + copied;
    c.result.crc = crc;
    c.result.copied_to = c.next;
    if (r != File::kCopied) {
      c.result.copy = r;
      c.result.reason = reason;
      c.result.over = true;
    } else if (c.closed && c.next >= c.allowed) {
      c.result.over = true;
    }
    if (!c.result.over) return;
  }
  over_.notify_all();
}
