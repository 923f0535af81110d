#include "platform/file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

constexpr size_t kCopyBuffer = 1 << 20;
// Sources are copied window by window from a mapping: written from mapped
// page cache, each byte is copied once. copy_file_range is as fast only when
// the source and destination offsets share their place within a page, which
// track boundaries almost never do (measured: 1.5 times slower then). Each
// window is faulted in at once (MAP_POPULATE) and unmapped after its write,
// so memory stays bounded.
constexpr int64_t kMapWindow = 2 << 20;

void SetError(std::string* err, int code) {
  if (err) *err = strerror(code);
}

// Refuses what is not a regular file: reading a folder fails late and
// obscurely, and a device or a FIFO may block or never end.
bool CheckRegular(int fd, std::string* err) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    SetError(err, errno);
    return false;
  }
  if (S_ISREG(st.st_mode)) return true;
  if (err) *err = S_ISDIR(st.st_mode) ? "Is a folder" : "Not a regular file";
  return false;
}

bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

File::~File() { Close(); }

File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool File::OpenForRead(const std::string& path, std::string* err) {
  Close();
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it has
  // no effect on the regular files that pass the check.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    SetError(err, errno);
    return false;
  }
  if (!CheckRegular(fd, err)) {
    close(fd);
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  return true;
}

bool File::CreateOrReplace(const std::string& path, std::string* err) {
  Close();
  // Opening a FIFO for writing blocks until a reader comes: refuse one
  // before opening it.
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (err) *err = S_ISDIR(st.st_mode) ? "Is a folder" : "Not a regular file";
    return false;
  }
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    SetError(err, errno);
    return false;
  }
  if (!CheckRegular(fd, err)) {
    close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool File::IsOpen() const { return fd_ >= 0; }

int64_t File::Size() {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int64_t File::ReadAt(int64_t offset, void* buf, size_t n) {
  if (fd_ < 0 || offset < 0) return -1;
  uint8_t* p = static_cast<uint8_t*>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t r = pread(fd_, p + done, n - done, offset + done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(done);
}

bool File::Write(const void* buf, size_t n) {
  if (fd_ < 0) return false;
  return WriteAll(fd_, static_cast<const uint8_t*>(buf), n);
}

File::CopyResult File::AppendFrom(File& src, int64_t offset, int64_t length,
                                  int64_t* copied) {
  if (copied) *copied = 0;
  if (fd_ < 0 || src.fd_ < 0 || offset < 0 || length < 0) return kReadError;
  static const int64_t page = sysconf(_SC_PAGESIZE);
  std::vector<uint8_t> buf;
  int64_t done = 0;
  while (done < length) {
    // Never map past the source's end: such pages cannot be read.
    struct stat st;
    if (fstat(src.fd_, &st) != 0) return kReadError;
    const int64_t at = offset + done;
    if (st.st_size <= at) return kShortSource;
    const int64_t n = std::min({kMapWindow, length - done, st.st_size - at});
    const int64_t base = at & ~(page - 1);
    const size_t span = static_cast<size_t>(n + (at - base));
    void* map = mmap(nullptr, span, PROT_READ, MAP_SHARED | MAP_POPULATE,
                     src.fd_, static_cast<off_t>(base));
    if (map == MAP_FAILED) {
      // A file system that cannot map: copy through a buffer.
      buf.resize(kCopyBuffer);
      int64_t r = src.ReadAt(at, buf.data(),
                             static_cast<size_t>(std::min<int64_t>(n, kCopyBuffer)));
      if (r < 0) return kReadError;
      if (r == 0) return kShortSource;
      if (!WriteAll(fd_, buf.data(), static_cast<size_t>(r))) return kWriteError;
      done += r;
      if (copied) *copied = done;
      continue;
    }
    const uint8_t* p = static_cast<const uint8_t*>(map) + (at - base);
    int64_t written = 0;
    CopyResult stop = kCopied;
    while (written < n) {
      ssize_t w = write(fd_, p + written, static_cast<size_t>(n - written));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        // The kernel reads the mapping, so a source cut short under it
        // shows here as EFAULT, not as a signal.
        stop = errno == EFAULT ? kShortSource : kWriteError;
        break;
      }
      if (w == 0) {
        stop = kWriteError;
        break;
      }
      written += w;
    }
    munmap(map, span);
    done += written;
    if (copied) *copied = done;
    if (stop != kCopied) return stop;
  }
  return kCopied;
}

bool File::Identity(FileIdentity* id) const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return false;
  id->device = static_cast<uint64_t>(st.st_dev);
  id->file = static_cast<uint64_t>(st.st_ino);
  return true;
}

bool File::Close() {
  if (fd_ < 0) return true;
  // No retry on EINTR: the descriptor is gone then, and a second close could
  // hit another thread's file.
  int r = close(fd_);
  fd_ = -1;
  return r == 0;
}

bool PathIdentity(const std::string& path, FileIdentity* id) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  id->device = static_cast<uint64_t>(st.st_dev);
  id->file = static_cast<uint64_t>(st.st_ino);
  return true;
}

std::string NativeToUtf8(const std::string& text) { return text; }
std::string Utf8ToNative(const std::string& text) { return text; }

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }
