#include "platform/file.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

#ifdef _WIN32
// Few calls: the Windows build is measured under Wine, where a call costs
// more than natively.
constexpr size_t kCopyBuffer = 1 << 20;
constexpr size_t kWritePiece = kCopyBuffer;
#else
// Large enough to keep the reads few, small enough that the buffer and the
// pages it is copied from and to stay in the processor's cache: with 1 MiB
// a split, with 256 KiB a join took half as long again as with 128 KiB.
constexpr size_t kCopyBuffer = 128 << 10;
// A write of up to eight pages gets page-cache pages from the kernel's
// per-processor lists of recently freed ones; a larger one gets a folio
// from the free lists, whose pages, on a virtual machine that hands free
// memory back to its host, each cost a fault to clear: with 128 KiB writes
// a 4 GB split took 1.8 times as long as cp, with 32 KiB 1.03 times (1 GB:
// 0.99 and 1.04). The walked join's 1 MiB writes gained nothing from the
// same pieces at 4 GB and lost a fifth at 1 GB: only this loop writes so.
constexpr size_t kWritePiece = 32 << 10;
#endif

// Whole pages: with a buffer that starts inside a page, the kernel's copies
// into it took 1.4 times as long on the machine measured.
struct alignas(4096) Page {
  uint8_t bytes[4096];
};

// Buffers kept for the next copies: a split makes one call per track and
// block, and allocating a megabyte costs over a millisecond under Wine.
// There are never more than copies at one time. They are lent from one
// list, not kept per thread: MinGW's runtime frees a thread's thread_local
// objects wrongly when the thread ends, and the process dies there.
class CopyBuffer {
 public:
  CopyBuffer() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!free_.empty()) {
      pages_ = std::move(free_.back());
      free_.pop_back();
    }
  }
  ~CopyBuffer() {
    if (!pages_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    try {
      free_.push_back(std::move(pages_));
    } catch (const std::bad_alloc&) {
      // Not kept, then: freed here.
    }
  }
  CopyBuffer(const CopyBuffer&) = delete;
  CopyBuffer& operator=(const CopyBuffer&) = delete;

  // kCopyBuffer bytes; null when they cannot be had.
  uint8_t* bytes() {
    if (!pages_)
      pages_.reset(new (std::nothrow) Page[kCopyBuffer / sizeof(Page)]);
    return pages_ ? pages_[0].bytes : nullptr;
  }

 private:
  static std::mutex mutex_;
  static std::vector<std::unique_ptr<Page[]>> free_;
  std::unique_ptr<Page[]> pages_;
};

std::mutex CopyBuffer::mutex_;
std::vector<std::unique_ptr<Page[]>> CopyBuffer::free_;

}  // namespace

File::CopyResult File::AppendFrom(File& src, int64_t offset, int64_t length,
                                  int64_t* copied, const CopyWatcher* watch) {
  if (copied) *copied = 0;
  if (!IsOpen() || !src.IsOpen() || offset < 0 || length < 0) return kReadError;
  int64_t done = 0;
  if (!watch) {
    const CopyResult r = CopyInSystem(src, offset, length, &done);
    if (copied) *copied = done;
    if (r != kCopied || done == length) return r;
  }
  CopyBuffer buffer;
  uint8_t* buf = buffer.bytes();
  if (!buf) return kReadError;
  while (done < length) {
    const size_t want = static_cast<size_t>(
        std::min<int64_t>(length - done, static_cast<int64_t>(kCopyBuffer)));
    const int64_t r = src.ReadAt(offset + done, buf, want);
    if (r < 0) return kReadError;
    const size_t got = static_cast<size_t>(r);
    if (watch && got > 0) (*watch)(buf, got);
    for (size_t at = 0; at < got; at += kWritePiece) {
      if (!Write(buf + at, std::min(got - at, kWritePiece))) return kWriteError;
    }
    done += r;
    if (copied) *copied = done;
    if (got < want) return kShortSource;
  }
  return kCopied;
}
