#ifndef QUARNEL_PLATFORM_FILE_H_
#define QUARNEL_PLATFORM_FILE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/byte_source.h"

// The one place that knows the operating system's file calls. file_posix.cc
// and file_win32.cc implement it; CMake picks one.
//
// Paths are 8-bit strings: UTF-8 on POSIX, the process's active code page on
// Windows (UTF-8 too when the program's manifest asks for it).

#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// The bytes that an engine hands to one File::AppendFrom call: large enough
// for the system's copy to run at full speed, small enough that a quitting
// program is not kept waiting.
constexpr int64_t kCopyBlock = 8 << 20;

// AppendFrom leaves the copy to the system, without passing the bytes
// through memory, where the range and its place in the file lie alike
// within a page of this size; elsewhere the system copies piecewise and
// more slowly than a copy through memory does.
constexpr int64_t kCopyAlignment = 4096;

// Identifies a file independently of the path that names it (hard links,
// case, "..", symbolic links all resolve to the same identity).
struct FileIdentity {
  uint64_t device = 0;
  uint64_t file = 0;
  bool operator==(const FileIdentity& o) const {
    return device == o.device && file == o.file;
  }
  bool operator!=(const FileIdentity& o) const { return !(*this == o); }
};

// A folder that outputs are made in, held from Hold to its end. On POSIX
// it is held open (one descriptor a folder path, shared by the outputs
// that hold it at once), and the names below are made, renamed and
// removed relative to it: moved or renamed meanwhile, the folder keeps
// them. On Windows its path names it.
class OutputFolder {
 public:
  OutputFolder() = default;
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  // Holds the folder `path` (ending in a separator, or "" for the current
  // one), letting go of the one held before. False, with the system's
  // reason, when it cannot be opened.
  bool Hold(const std::string& path, std::string* err = nullptr);
  void Release();
  const std::string& path() const { return path_; }
  int fd() const { return fd_; }  // -1 on Windows

 private:
  std::string path_;
  int fd_ = -1;
};

// An open file handle. Move-only; closes itself when destroyed.
class File : public ByteSource {
 public:
  File() = default;
  ~File() override;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing regular file for reading; others may read it too but
  // not write it. Folders and devices are refused. On failure returns false
  // and, when `err` is given, sets it to the system's reason.
  bool OpenForRead(const std::string& path, std::string* err = nullptr);
  // Creates the file, or empties and replaces an existing one, for writing;
  // others may read it while it is open.
  bool CreateOrReplace(const std::string& path, std::string* err = nullptr);
  // Creates a file that does not exist yet, for writing; others may read it
  // while it is open. Fails when a file of that name exists.
  bool CreateNew(const std::string& path, std::string* err = nullptr);
  // Creates, where the file system can (O_TMPFILE on Linux), a file with
  // no name in `folder`, for writing and reading back, with the access that a
  // new file gets there (0666 less the umask, or what the folder's default ACL
  // gives); a process that ends before LinkAs leaves nothing. False where it
  // cannot (Windows, some file systems), with nothing made.
  bool CreateUnnamed(const OutputFolder& folder);
  // Gives the file that CreateUnnamed made the name `name` in `folder`.
  // False when the name exists (`*exists` true) or the link fails.
  bool LinkAs(const OutputFolder& folder, const std::string& name, bool* exists,
              std::string* err = nullptr);
  // Creates the temporary file `name` of an output in `folder`, which must
  // not exist, for writing: on POSIX locked (flock) while open, mode 0600
  // for a file that replaces one (TakeAccessOf gives it that one's access)
  // and otherwise the access of a new file; on Windows with the folder's
  // inherited access, and others may read it or delete it (a quitting
  // program removes it while a worker still holds it).
  bool CreateTemporary(const OutputFolder& folder, const std::string& name,
                       bool replacing, std::string* err = nullptr);
  // Gives the file written under a temporary name the access of the file
  // `name` in `folder` that it is about to replace. POSIX: its permission
  // bits, its ACL and extended attributes, and where the user may its
  // owner and group (when either cannot be kept, the set-user-ID and
  // set-group-ID bits are dropped, as cp does). Windows: its attributes and
  // DACL. A file that is gone meanwhile leaves the access as it is.
  bool TakeAccessOf(const OutputFolder& folder, const std::string& name,
                    std::string* err = nullptr);

  bool IsOpen() const;
  int64_t Size() override;
  int64_t ReadAt(int64_t offset, void* buf, size_t n) override;
  // Appends all `n` bytes at the current end of what this handle has written.
  // False on any failure, a short write included (a full disk).
  bool Write(const void* buf, size_t n);
  // Writes all `n` bytes over what this handle wrote at `offset` (a header
  // whose counts are known only at the end); later Writes still append.
  bool WriteAt(int64_t offset, const void* buf, size_t n);
  // Why AppendFrom stopped.
  enum CopyResult {
    kCopied,       // all `length` bytes were appended
    kShortSource,  // the source ended before them (it shrank)
    kReadError,    // reading the source failed
    kWriteError,   // writing failed (a full disk, say)
  };
  // Shown the bytes of a copy, piece by piece and in order, before they
  // are written.
  using CopyWatcher = std::function<void(const uint8_t* data, size_t size)>;
  // Appends `length` bytes of `src` starting at `offset`, as fast as the
  // system allows, with memory use bounded whatever the length. `copied`,
  // when given, receives the bytes appended, also when the copy stopped.
  // With `watch` the bytes pass through memory, to be shown to it.
  CopyResult AppendFrom(File& src, int64_t offset, int64_t length,
                        int64_t* copied = nullptr,
                        const CopyWatcher* watch = nullptr);
  bool Identity(FileIdentity* id) const;
  // Closes the handle; false when the system reports that buffered writes
  // failed. Closing a closed File is a no-op that returns true.
  bool Close();

 private:
  // Copies a leading part of the range in the system where that is faster
  // than through memory, else nothing; `done` gets the bytes copied
  // (file_posix.cc, file_win32.cc).
  CopyResult CopyInSystem(File& src, int64_t offset, int64_t length,
                          int64_t* done);

#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// Identity of the file that `path` names, without opening it for writing.
// False when there is no such file.
bool PathIdentity(const std::string& path, FileIdentity* id);
// Conversions between the path encoding above and UTF-8 (the same on POSIX).
std::string NativeToUtf8(const std::string& text);
std::string Utf8ToNative(const std::string& text);
// Deletes a file. False when it could not be deleted.
bool RemoveFile(const std::string& path);
// Deletes the file `name` in `folder`.
bool RemoveFileIn(const OutputFolder& folder, const std::string& name);
// The same, safe to call from a signal handler on POSIX (no allocation):
// the name `name` in the folder held as `folder_fd` on POSIX, the file
// `path` (the folder's path and that name) on Windows.
void RemoveFileSignalSafe(int folder_fd, const char* path, const char* name);
// The file that writing `path` writes: `path` itself, or the file that the
// symbolic links it names lead to (POSIX; a link to a missing file leads to
// that name).
std::string LinkTarget(const std::string& path);
// The names (no folder) of the entries of `folder` ("" for the current
// one); empty when it cannot be read.
std::vector<std::string> FolderNames(const std::string& folder);
// This process's id, as the system numbers processes.
long ProcessId();
// Removes the temporary file `path` that the process `owner` made, unless
// that process runs (or, on POSIX, another process holds the file's lock).
void RemoveIfAbandoned(const std::string& path, long owner);
// Whether the existing regular file `path` may be opened for writing; it is
// left as it is. On false, `err` gets the system's reason.
bool CanWriteFile(const std::string& path, std::string* err = nullptr);
// Renames the file `from` to `to` in `folder`, replacing a file of that
// name in one step.
bool RenameReplacing(const OutputFolder& folder, const std::string& from,
                     const std::string& to, std::string* err = nullptr);
// Creates the folder `path` and the missing folders above it. True when it
// is a folder afterwards. (file.cc; the two below are its system calls.)
bool CreateFolders(const std::string& path, std::string* err = nullptr);
enum class PathKind { kMissing, kFolder, kOther };
PathKind KindOfPath(const std::string& path);
// Creates the one folder `path`; true also when it exists already.
bool MakeFolder(const std::string& path, std::string* err);
// The system's reason for the last file call of this thread that failed
// ("No space left on device").
std::string LastFileError();

#endif  // QUARNEL_PLATFORM_FILE_H_
