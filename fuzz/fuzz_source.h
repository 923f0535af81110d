#ifndef QUARNEL_FUZZ_FUZZ_SOURCE_H_
#define QUARNEL_FUZZ_FUZZ_SOURCE_H_

#include <cstdint>
#include <cstdlib>

#include "platform/byte_source.h"

// Bytes in memory whose reads fail from `fail_at` on, the way a disk error
// or a file cut short under a reader shows itself. -1: no read ever fails.
class FailingSource : public ByteSource {
 public:
  FailingSource(const uint8_t* data, size_t size, int64_t fail_at)
      : memory_(data, size),
        size_(static_cast<int64_t>(size)),
        fail_at_(fail_at) {}
  int64_t Size() override { return size_; }
  int64_t ReadAt(int64_t offset, void* buf, size_t n) override {
    if (fail_at_ >= 0 && offset + static_cast<int64_t>(n) > fail_at_) {
      return -1;
    }
    return memory_.ReadAt(offset, buf, n);
  }

 private:
  MemorySource memory_;
  int64_t size_;
  int64_t fail_at_;
};

// A broken promise of the code under test: libFuzzer keeps the input.
#define FUZZ_CHECK(condition)  \
  do {                         \
    if (!(condition)) abort(); \
  } while (0)

#endif  // QUARNEL_FUZZ_FUZZ_SOURCE_H_
