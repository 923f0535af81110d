#ifndef QUARNEL_TESTS_UNIT_SUPPORT_COUNTING_SOURCE_H_
#define QUARNEL_TESTS_UNIT_SUPPORT_COUNTING_SOURCE_H_

#include <cstdint>
#include <string>

#include "platform/byte_source.h"

// Bytes in memory that count what is read of them, and fail every read that
// reaches `fail_at` or beyond (-1: none fails).
class CountingSource : public ByteSource {
 public:
  explicit CountingSource(const std::string& bytes, int64_t fail_at = -1)
      : bytes_(bytes), mem_(bytes_), fail_at_(fail_at) {}
  int64_t Size() override { return mem_.Size(); }
  int64_t ReadAt(int64_t offset, void* buf, size_t n) override {
    if (fail_at_ >= 0 && offset + static_cast<int64_t>(n) > fail_at_) return -1;
    int64_t got = mem_.ReadAt(offset, buf, n);
    if (got > 0) read_ += got;
    ++reads_;
    return got;
  }
  int64_t read_ = 0;   // bytes delivered
  int64_t reads_ = 0;  // calls

 private:
  std::string bytes_;
  MemorySource mem_;
  int64_t fail_at_;
};

#endif  // QUARNEL_TESTS_UNIT_SUPPORT_COUNTING_SOURCE_H_
