#include "platform/file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>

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

// The process's umask, read without changing it where Linux tells it, as
// setting and restoring it would race with the folders that other threads
// create.
mode_t Umask() {
  static const mode_t mask = [] {
    FILE* status = fopen("/proc/self/status", "re");
    if (status) {
      char line[256];
      unsigned value;
      while (fgets(line, sizeof line, status)) {
        if (sscanf(line, "Umask: %o", &value) == 1) {
          fclose(status);
          return static_cast<mode_t>(value);
        }
      }
      fclose(status);
    }
    mode_t old = umask(022);
    umask(old);
    return old;
  }();
  return mask;
}

// The folders held, by path: the descriptor and how many Folders hold it.
struct HeldFolder {
  int fd;
  int holders;
};
std::mutex g_folders_lock;
std::map<std::string, HeldFolder>& HeldFolders() {
  static auto* held = new std::map<std::string, HeldFolder>;
  return *held;
}

// Whether a file without a name can be given one: through
// /proc/self/fd where the caller may not link by descriptor alone
// (AT_EMPTY_PATH wants CAP_DAC_READ_SEARCH on most kernels).
bool CanLinkUnnamed() {
  static const bool can = access("/proc/self/fd", X_OK) == 0;
  return can;
}

// The bytes of the extended attribute `name` of `path`; false when it has
// none or it cannot be read.
bool ReadAttribute(const std::string& path, const char* name,
                   std::string* value) {
  for (;;) {
    ssize_t size = getxattr(path.c_str(), name, nullptr, 0);
    if (size < 0) return false;
    value->resize(static_cast<size_t>(size));
    ssize_t got = getxattr(path.c_str(), name,
                           size > 0 ? &(*value)[0] : nullptr, value->size());
    if (got >= 0 && got <= size) {
      value->resize(static_cast<size_t>(got));
      return true;
    }
    if (got < 0 && errno != ERANGE) return false;
  }
}

// The names of the extended attributes of `path`, each ending in '\0'.
std::string AttributeNames(const std::string& path) {
  for (;;) {
    ssize_t size = listxattr(path.c_str(), nullptr, 0);
    if (size <= 0) return std::string();
    std::string names(static_cast<size_t>(size), '\0');
    ssize_t got = listxattr(path.c_str(), &names[0], names.size());
    if (got >= 0) {
      names.resize(static_cast<size_t>(got));
      return names;
    }
    if (errno != ERANGE) return std::string();
  }
}

constexpr char kAccessAcl[] = "system.posix_acl_access";

// The permissions of the owning group in an access ACL as the kernel
// stores it (a 4-byte version, then 8-byte entries: tag, permissions, id,
// little-endian); -1 when there is no such entry. With an ACL the group
// bits of the mode are its mask, not the group's own.
int OwningGroupPermissions(const std::string& acl) {
  constexpr unsigned kGroupObject = 0x04;
  const auto* p = reinterpret_cast<const uint8_t*>(acl.data());
  for (size_t at = 4; at + 8 <= acl.size(); at += 8) {
    if ((p[at] | p[at + 1] << 8) == kGroupObject)
      return (p[at + 2] | p[at + 3] << 8) & 7;
  }
  return -1;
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
  int fd =
      RegularOrNone(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK), err);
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
  fd_ = RegularOrNone(
      open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666), err);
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

bool File::CreateUnnamed(const OutputFolder& folder) {
  Close();
#ifdef O_TMPFILE
  if (!CanLinkUnnamed()) return false;
  // The mode a new file is created with: the umask or the folder's default
  // ACL make of it what they make of any new file's.
  fd_ = openat(folder.fd(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  return fd_ >= 0;
#else
  (void)folder;
  return false;
#endif
}

bool File::LinkAs(const OutputFolder& folder, const std::string& name,
                  bool* exists, std::string* err) {
  *exists = false;
  if (fd_ < 0) return false;
  // By descriptor alone where the user may (root), else by its name in
  // /proc, which every user may link.
  static std::atomic<bool> by_descriptor{true};
  if (by_descriptor.load()) {
    if (linkat(fd_, "", folder.fd(), name.c_str(), AT_EMPTY_PATH) == 0)
      return true;
    if (errno == ENOENT || errno == EPERM) by_descriptor.store(false);
  }
  if (!by_descriptor.load()) {
    char proc[32];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd_);
    if (linkat(AT_FDCWD, proc, folder.fd(), name.c_str(), AT_SYMLINK_FOLLOW) ==
        0) {
      return true;
    }
  }
  *exists = errno == EEXIST;
  SetError(err, errno);
  return false;
}

bool File::CreateTemporary(const OutputFolder& folder, const std::string& name,
                           bool replacing, std::string* err) {
  Close();
  // A new regular file, as in CreateNew: no fstat to ask. One that
  // replaces a file opens to its owner only, until it takes that file's
  // access; a new one has a new file's access at once, as the folder's
  // default ACL gives it only at creation.
  fd_ =
      openat(folder.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
             replacing ? 0600 : 0666);
  if (fd_ < 0) {
    SetError(err, errno);
    return false;
  }
  // Where the file system has no locks the owner's process id still tells.
  flock(fd_, LOCK_EX | LOCK_NB);
  return true;
}

bool File::TakeAccessOf(const OutputFolder& folder, const std::string& name,
                        std::string* err) {
  if (fd_ < 0) return false;
  struct stat st;
  // Gone meanwhile: a new file's mode (the umask's part of it).
  if (fstatat(folder.fd(), name.c_str(), &st, 0) != 0) {
    if (fchmod(fd_, 0666 & ~Umask()) == 0) return true;
    SetError(err, errno);
    return false;
  }
  // The attributes are read by a path: through the held folder where /proc
  // tells it, else by the folder's path.
  char proc[32];
  snprintf(proc, sizeof proc, "/proc/self/fd/%d/", folder.fd());
  const std::string old =
      (CanLinkUnnamed() ? std::string(proc) : folder.path()) + name;
  std::string acl;
  const bool has_acl = ReadAttribute(old, kAccessAcl, &acl);
  mode_t mode = st.st_mode & 07777;
  if (has_acl) {
    const int group = OwningGroupPermissions(acl);
    if (group >= 0)
      mode = (mode & ~static_cast<mode_t>(S_IRWXG)) |
             static_cast<mode_t>(group << 3);
  }
  // The owner first: a change of owner clears the set-id bits. Where the
  // owner or the group cannot be kept, the file keeps the permission bits
  // but not the set-id ones, which would lend another user's rights.
  if (fchown(fd_, st.st_uid, st.st_gid) != 0) {
    (void)!fchown(fd_, static_cast<uid_t>(-1), st.st_gid);
    mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  }
  if (fchmod(fd_, mode) != 0) {
    SetError(err, errno);
    return false;
  }
  // The ACL, which sets the group bits to its mask, and the other
  // attributes, as the user may set them (security.* and trusted.* may be
  // refused): best effort, like cp's.
  const std::string names = AttributeNames(old);
  for (size_t at = 0; at < names.size();) {
    const std::string attribute = names.c_str() + at;
    at += attribute.size() + 1;
    std::string value;
    if (attribute == kAccessAcl) {
      value = acl;
    } else if (!ReadAttribute(old, attribute.c_str(), &value)) {
      continue;
    }
    (void)!fsetxattr(fd_, attribute.c_str(), value.data(), value.size(), 0);
  }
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
  // The kernel copies through a pipe of 16 pages, and writes each piece
  // into folios no larger than the place of the piece's first page allows
  // (a folio of 2^k pages starts at a multiple of 2^k): pieces that start
  // at page 1 of 16 (a tag of 4 KiB before the body) go into five folios
  // each, not one, and the copy takes 1.3 times as long. The first piece
  // therefore ends where the file reaches a multiple of 16 pages, and the
  // others all start there.
  const int64_t lead = (16 * page - end % (16 * page)) % (16 * page);
  while (*done < length) {
    int64_t piece = length - *done;
    if (*done < lead) piece = std::min(piece, lead - *done);
    off_t from = static_cast<off_t>(offset + *done);
    ssize_t r = copy_file_range(src.fd_, &from, fd_, nullptr,
                                static_cast<size_t>(piece), 0);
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

bool RemoveFileIn(const OutputFolder& folder, const std::string& name) {
  return unlinkat(folder.fd(), name.c_str(), 0) == 0;
}

OutputFolder::~OutputFolder() { Release(); }

bool OutputFolder::Hold(const std::string& path, std::string* err) {
  Release();
  std::lock_guard<std::mutex> hold(g_folders_lock);
  auto found = HeldFolders().find(path);
  if (found == HeldFolders().end()) {
    int fd = open(path.empty() ? "." : path.c_str(),
                  O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      SetError(err, errno);
      return false;
    }
    found = HeldFolders().emplace(path, HeldFolder{fd, 0}).first;
  }
  ++found->second.holders;
  path_ = path;
  fd_ = found->second.fd;
  return true;
}

void OutputFolder::Release() {
  if (fd_ < 0) return;
  std::lock_guard<std::mutex> hold(g_folders_lock);
  auto found = HeldFolders().find(path_);
  if (found != HeldFolders().end() && --found->second.holders == 0) {
    close(found->second.fd);
    HeldFolders().erase(found);
  }
  fd_ = -1;
}

bool CanWriteFile(const std::string& path, std::string* err) {
  // O_NONBLOCK: a FIFO must not make the check wait for a reader.
  int fd =
      RegularOrNone(open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK), err);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool RenameReplacing(const OutputFolder& folder, const std::string& from,
                     const std::string& to, std::string* err) {
  if (renameat(folder.fd(), from.c_str(), folder.fd(), to.c_str()) == 0)
    return true;
  SetError(err, errno);
  return false;
}

PathKind KindOfPath(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return PathKind::kMissing;
  return S_ISDIR(st.st_mode) ? PathKind::kFolder : PathKind::kOther;
}

bool MakeFolder(const std::string& path, std::string* err) {
  if (mkdir(path.c_str(), 0777) == 0) return true;
  int code = errno;
  if (code == EEXIST) {
    if (KindOfPath(path) == PathKind::kFolder) return true;
    code = ENOTDIR;
  }
  SetError(err, code);
  return false;
}

void RemoveFileSignalSafe(int folder_fd, const char*, const char* name) {
  unlinkat(folder_fd, name, 0);
}

std::string LinkTarget(const std::string& path) {
  std::string at = path;
  // As many links as the system follows itself; a loop is left to the
  // open that follows, which names it.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    // Followed only as the system lets this user follow it: in a sticky
    // folder that all may write (/tmp), a link of someone else is followed
    // only when it belongs to the folder's owner. Otherwise the link itself
    // is the name, which the rename may not replace.
    size_t slash = at.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : at.substr(0, slash);
    struct stat dir;
    if (stat(folder.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) &&
        (dir.st_mode & S_IWOTH) && st.st_uid != geteuid() &&
        st.st_uid != dir.st_uid) {
      return at;
    }
    std::string target(
        static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
    ssize_t n = readlink(at.c_str(), &target[0], target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return at;
    target.resize(static_cast<size_t>(n));
    if (target[0] != '/') {
      size_t cut = at.find_last_of('/');
      if (cut != std::string::npos) target = at.substr(0, cut + 1) + target;
    }
    at = target;
  }
  return path;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = readdir(dir)) names.push_back(entry->d_name);
  closedir(dir);
  return names;
}

long ProcessId() { return static_cast<long>(getpid()); }

void RemoveIfAbandoned(const std::string& path, long owner) {
  // Alive, or a process of that number in this system (another one may
  // share the folder over the network or from a container): the lock tells.
  if (owner > 0 && (kill(static_cast<pid_t>(owner), 0) == 0 || errno == EPERM))
    return;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      flock(fd, LOCK_EX | LOCK_NB) == 0) {
    unlink(path.c_str());
  }
  close(fd);
}

std::string LastFileError() { return strerror(errno); }
