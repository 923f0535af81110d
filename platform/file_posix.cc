#include "platform/file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>


namespace {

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

// `fd` (just opened) when it is a regular file; otherwise -1, with the
// reason in `err` and the descriptor closed.
int RegularOrNone(int fd, std::string* err) {
  if (fd < 0) {
    SetError(err, errno);
    return -1;
  }
  if (!CheckRegular(fd, err)) {
    close(fd);
    return -1;
  }
  return fd;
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
  int fd = RegularOrNone(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK), err);
  if (fd < 0) return false;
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
  fd_ = RegularOrNone(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666), err);
  return fd_ >= 0;
}

bool File::CreateNew(const std::string& path, std::string* err) {
  Close();
  // What O_EXCL creates is a new regular file: no fstat to ask (a split
  // creates thousands).
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ < 0) SetError(err, errno);
  return fd_ >= 0;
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

bool File::WriteAt(int64_t offset, const void* buf, size_t n) {
  if (fd_ < 0 || offset < 0) return false;
  const auto* p = static_cast<const uint8_t*>(buf);
  while (n > 0) {
    ssize_t w = pwrite(fd_, p, n, static_cast<off_t>(offset));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
    offset += w;
  }
  return true;
}

File::CopyResult File::CopyInSystem(File& src, int64_t offset, int64_t length,
                                    int64_t* done) {
  *done = 0;
  // The kernel's copy moves whole pages only when the range and its place in
  // this file lie alike within a page; otherwise it copies piecewise, taking
  // 1.25-1.45 times as long as cp's copy of 1 GB, and the copy through
  // memory is faster. A track begins at a frame header, so most ranges are
  // of the second kind.
  static const off_t page = sysconf(_SC_PAGESIZE);
  const off_t end = lseek(fd_, 0, SEEK_CUR);
  if (end < 0 || page <= 0 || (offset - end) % page != 0) return kCopied;
  while (*done < length) {
    off_t from = static_cast<off_t>(offset + *done);
    ssize_t r = copy_file_range(src.fd_, &from, fd_, nullptr,
                                static_cast<size_t>(length - *done), 0);
    if (r > 0) {
      *done += r;
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    // Across file systems, or where the kernel cannot copy these files,
    // copy through memory instead. Some file systems report 0 bytes where
    // there are more: the plain reads tell a real end.
    if (r == 0 || errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
        errno == EOPNOTSUPP) {
      return kCopied;
    }
    // The call does not say which side failed; a write to a full or
    // read-only file system is the likely one, but ask the source.
    uint8_t probe;
    return src.ReadAt(offset + *done, &probe, 1) < 0 ? kReadError : kWriteError;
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

bool CanWriteFile(const std::string& path, std::string* err) {
  // O_NONBLOCK: a FIFO must not make the check wait for a reader.
  int fd = RegularOrNone(
      open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK), err);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool RenameReplacing(const std::string& from, const std::string& to,
                     std::string* err) {
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  SetError(err, errno);
  return false;
}

bool CreateFolders(const std::string& path, std::string* err) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) == 0) {
    if (path.empty() || S_ISDIR(st.st_mode)) return true;
    if (err) *err = strerror(ENOTDIR);
    return false;
  }
  std::string parent = path;
  while (!parent.empty() && parent.back() == '/') parent.pop_back();
  size_t cut = parent.find_last_of('/');
  if (cut != std::string::npos && cut > 0 &&
      !CreateFolders(parent.substr(0, cut), err)) {
    return false;
  }
  if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return true;
  SetError(err, errno);
  return false;
}

std::string LastFileError() { return strerror(errno); }
