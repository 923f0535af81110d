#ifndef QUARNEL_PLATFORM_BYTE_SOURCE_H_
#define QUARNEL_PLATFORM_BYTE_SOURCE_H_

#include <cstddef>
#include <cstdint>
#include <string>

// Random-access reading of a stream of bytes: an open file, or bytes in memory
// (tests and fuzz targets). Everything that interprets outside data reads
// through this interface, so the same code runs on files and on buffers.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Total length in bytes, or -1 when it cannot be told.
  virtual int64_t Size() = 0;
  // Reads up to `n` bytes at `offset` into `buf`. Returns the number of bytes
  // delivered (fewer than `n` only at the end of the data, 0 at or past it),
  // or -1 on a read error. Never changes any shared file position.
  virtual int64_t ReadAt(int64_t offset, void* buf, size_t n) = 0;
};

// Reads the `n` bytes at `offset`; false when they cannot all be read (the
// data ends before them, or a read error).
bool ReadExactly(ByteSource& src, int64_t offset, void* buf, size_t n);

// A ByteSource over bytes that the caller keeps alive.
class MemorySource : public ByteSource {
 public:
  MemorySource(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  explicit MemorySource(const std::string& bytes)
      : MemorySource(bytes.data(), bytes.size()) {}
  // The source would outlive a temporary string.
  explicit MemorySource(std::string&&) = delete;
  int64_t Size() override { return static_cast<int64_t>(size_); }
  int64_t ReadAt(int64_t offset, void* buf, size_t n) override;

 private:
  const uint8_t* data_;
  size_t size_;
};

#endif  // QUARNEL_PLATFORM_BYTE_SOURCE_H_
