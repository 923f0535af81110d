/*
 * Bounded reads from memory, and an all-or-nothing read over any ByteSource.
 */
#include "platform/byte_source.h"

#include <cstring>

int64_t MemorySource::ReadAt(int64_t offset, void* buf, size_t n) {
  if (offset < 0) return -1;
  if (static_cast<uint64_t>(offset) >= size_) return 0;
  // The offset is below size_ here, so the subtraction cannot wrap.
  size_t left = size_ - static_cast<size_t>(offset);
  if (n > left) n = left;
  memcpy(buf, data_ + offset, n);
  return static_cast<int64_t>(n);
}

bool ReadExactly(ByteSource& src, int64_t offset, void* buf, size_t n) {
  return offset >= 0 && src.ReadAt(offset, buf, n) == static_cast<int64_t>(n);
}
