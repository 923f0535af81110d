/*
 * Implements file and folder access on the Win32 API for callers whose paths are strings in the
 * ANSI code page. WidePath turns such a path into UTF-16 before it reaches the system, and
 * failures with a system code become text through SetError. The open and create methods first drop
 * the handle held before, then let DiskFileOrNone accept only files on a disk, so `handle_` is
 * either null or an open disk file. To replace a file, CreateTemporary makes a new one beside it,
 * TakeAccessOf copies the old one's attributes and access list, and RenameReplacing moves it over
 * the old name; TakeAccessOf must run before the rename, while that name still means the old file.
 */
#include "platform/file.h"

#include <windows.h>

#include <aclapi.h>

#include <string>

namespace {

// Converts in two calls: the first, with no buffer, only measures, the second fills a string of
// that size. The length is passed explicitly, so no terminator is counted: the two UTF-8 bytes of
// "é" give n = 1. Empty text returns early because the API treats a length of 0 as an error. A
// failed conversion also gives an empty string.
std::wstring Widen(const std::string& text, UINT code_page) {
  if (text.empty()) return std::wstring();
  int n = MultiByteToWideChar(code_page, 0, text.data(),
                              static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(n > 0 ? n : 0, L'\0');
  if (n > 0) {
    MultiByteToWideChar(code_page, 0, text.data(),
                        static_cast<int>(text.size()), &wide[0], n);
  }
  return wide;
}

// The reverse of Widen, with the same measuring call first. With these flags a character the code
// page lacks does not fail the call but is replaced, so a trip through CP_ACP can lose characters.
std::string Narrow(const std::wstring& wide, UINT code_page) {
  if (wide.empty()) return std::string();
  int n = WideCharToMultiByte(code_page, 0, wide.data(),
                              static_cast<int>(wide.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string text(n > 0 ? n : 0, '\0');
  if (n > 0) {
    WideCharToMultiByte(code_page, 0, wide.data(),
                        static_cast<int>(wide.size()), &text[0], n, nullptr,
                        nullptr);
  }
  return text;
}

// Whether a "." or ".." stands between separators (or at the end); a name
// that only begins with a point, as a temporary file's does, is none.
bool HasDotFolder(const std::wstring& path) {
  // In "C:\a\..\b" the match is at the second backslash; the second point is stepped over, a
  // backslash follows, and the result is true. In "C:\a\.tmp" a "t" follows instead, so the search
  // goes on from the next character.
  for (size_t at = path.find(L"\\."); at != std::wstring::npos;
       at = path.find(L"\\.", at + 1)) {
    size_t after = at + 2;
    if (after < path.size() && path[after] == L'.') ++after;
    if (after == path.size() || path[after] == L'\\') return true;
  }
  return false;
}

// The wide form of a path. Long absolute paths get the "\\?\" prefix, which
// lifts the MAX_PATH limit; it also turns off the system's parsing of "."
// and "..", so only plain drive paths take it.
std::wstring WidePath(const std::string& path) {
  std::wstring wide = Widen(path, CP_ACP);
  // MAX_PATH counts the terminating null, so a path of 259 characters still fits and one of 260
  // needs the prefix. Forward slashes rule the prefix out too, since the system no longer turns
  // them into backslashes behind it. Relative and network paths are passed on as they are.
  if (wide.size() >= MAX_PATH && wide.size() > 2 && wide[1] == L':' &&
      wide[2] == L'\\' && !HasDotFolder(wide) &&
      wide.find(L'/') == std::wstring::npos) {
    wide = L"\\\\?\\" + wide;
  }
  return wide;
}

void SetError(std::string* err, DWORD code) {
  if (!err) return;
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // When no message is found, n is 0 and `text` stays null, which makes an empty string and leads
  // to the "Error 1234" form below.
  std::wstring wide(text ? text : L"", n);
  if (text) LocalFree(text);
  // System messages end in a point and a line break; "Access is denied.\r\n" becomes "Access is
  // denied", which fits inside a longer message.
  while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' ||
                           wide.back() == L' ' || wide.back() == L'.')) {
    wide.pop_back();
  }
  *err = wide.empty() ? "Error " + std::to_string(code) : Narrow(wide, CP_ACP);
}

// Refuses what is not a file on a disk: a console, a pipe or a device may
// block or never end, and a folder cannot be read as one.
bool CheckDiskFile(HANDLE h, std::string* err) {
  if (GetFileType(h) != FILE_TYPE_DISK) {
    if (err) *err = "Not a regular file";
    return false;
  }
  // The basic information only: GetFileInformationByHandle also asks the
  // volume for its serial number, which costs a fifth of a millisecond under
  // Wine on every track a split creates.
  FILE_BASIC_INFO info;
  // If the query itself fails, the handle passes as a file; only a positive answer that it is a
  // folder refuses it.
  if (GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info) &&
      (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    if (err) *err = "Is a folder";
    return false;
  }
  return true;
}

// WriteFile takes a 32-bit count, so large buffers go out in pieces of at most 1 GiB: 2.5 GiB
// takes writes of 1, 1 and 0.5. A short write just advances and loops, while one of zero bytes
// counts as failure, since it would otherwise loop for ever. After a failure, part of the data may
// already be in the file.
bool WriteAll(HANDLE h, const uint8_t* p, size_t n) {
  while (n > 0) {
    DWORD chunk = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
    DWORD written = 0;
    if (!WriteFile(h, p, chunk, &written, nullptr) || written == 0) {
      return false;
    }
    p += written;
    n -= written;
  }
  return true;
}

// `h` (just opened) when it is a file on a disk; otherwise null, with the
// reason in `err` and the handle closed.
HANDLE DiskFileOrNone(HANDLE h, std::string* err) {
  // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null. Turning it into null here lets
  // the methods of File test for null alone.
  if (h == INVALID_HANDLE_VALUE) {
    SetError(err, GetLastError());
    return nullptr;
  }
  if (!CheckDiskFile(h, err)) {
    CloseHandle(h);
    return nullptr;
  }
  return h;
}

}  // namespace

File::~File() { Close(); }

// The source gives up its handle, so only one of the two objects closes it.
File::File(File&& other) noexcept : handle_(other.handle_) {
  other.handle_ = nullptr;
}

File& File::operator=(File&& other) noexcept {
  // Without this test, assigning an object to itself would close its handle and lose it.
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

// Sharing for reading only means the open fails while another handle has the file open for
// writing, and keeps new writers out until Close.
bool File::OpenForRead(const std::string& path, std::string* err) {
  Close();
  // Folders open only with FILE_FLAG_BACKUP_SEMANTICS: without it the
  // reason would be a puzzling "Access is denied".
  handle_ = DiskFileOrNone(
      CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                  nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr),
      err);
  return handle_ != nullptr;
}

// An existing file is emptied by the open itself, so its old contents are gone as soon as this
// succeeds.
bool File::CreateOrReplace(const std::string& path, std::string* err) {
  Close();
  std::wstring wide = WidePath(path);
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A folder is never opened this way; it is looked for only after the
  // failure, to name the reason, since every lookup of a name not yet on
  // the disk is slow under Wine.
  if (h == INVALID_HANDLE_VALUE) {
    // Saved at once, because the attribute lookup below sets its own last error.
    DWORD code = GetLastError();
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      if (err) *err = "Is a folder";
    } else {
      SetError(err, code);
    }
    return false;
  }
  handle_ = DiskFileOrNone(h, err);
  return handle_ != nullptr;
}

// An existing file of that name is left untouched and makes the call fail.
bool File::CreateNew(const std::string& path, std::string* err) {
  Close();
  HANDLE h = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                         nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    SetError(err, GetLastError());
    return false;
  }
  handle_ = DiskFileOrNone(h, err);
  return handle_ != nullptr;
}

// Files without a name are not offered here, so this and LinkAs report failure without setting an
// error text.
bool File::CreateUnnamed(const OutputFolder&) { return false; }

bool File::LinkAs(const OutputFolder&, const std::string&, bool* exists,
                  std::string*) {
  *exists = false;
  return false;
}

// The name must not exist yet. Sharing for deletion lets the file be renamed or removed while this
// handle is still open. The folder's path and the name are joined without a separator, so the path
// must be empty or end in one.
bool File::CreateTemporary(const OutputFolder& folder, const std::string& name,
                           bool, std::string* err) {
  Close();
  const std::string path = folder.path() + name;
  // WRITE_DAC and FILE_WRITE_ATTRIBUTES for TakeAccessOf.
  HANDLE h = CreateFileW(WidePath(path).c_str(),
                         GENERIC_WRITE | WRITE_DAC | FILE_WRITE_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    SetError(err, GetLastError());
    return false;
  }
  handle_ = DiskFileOrNone(h, err);
  return handle_ != nullptr;
}

// `name` is the existing file to copy from; the open handle is the one that receives its settings.
bool File::TakeAccessOf(const OutputFolder& folder, const std::string& name,
                        std::string* err) {
  if (!handle_) return false;
  std::wstring wide = WidePath(folder.path() + name);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  // With no file to copy from, the new one keeps the settings it was created with, and that counts
  // as success.
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  FILE_BASIC_INFO info = {};
  info.FileAttributes =
      attributes &
      (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  // Zero in this structure means "leave unchanged", so a file with none of these attributes needs
  // the explicit normal value. The zeroed times rely on the same rule and stay as they are.
  if (info.FileAttributes == 0) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(handle_, FileBasicInfo, &info, sizeof info)) {
    SetError(err, GetLastError());
    return false;
  }
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD code = GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT,
                                     DACL_SECURITY_INFORMATION, nullptr,
                                     nullptr, &dacl, nullptr, &descriptor);
  if (code == ERROR_SUCCESS) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    // A DACL of its own stays its own; one inherited stays open to what
    // the folder passes on.
    SECURITY_INFORMATION which =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                       : UNPROTECTED_DACL_SECURITY_INFORMATION);
    code = SetSecurityInfo(handle_, SE_FILE_OBJECT, which, nullptr, nullptr,
                           dacl, nullptr);
    // `dacl` points into this block, so it may be freed only after SetSecurityInfo has used it.
    LocalFree(descriptor);
  }
  if (code == ERROR_SUCCESS) return true;
  SetError(err, code);
  return false;
}

bool File::IsOpen() const { return handle_ != nullptr; }

// Gives -1 both when nothing is open and when the query fails.
int64_t File::Size() {
  LARGE_INTEGER size;
  if (!handle_ || !GetFileSizeEx(handle_, &size)) return -1;
  return size.QuadPart;
}

// Returns the bytes read, fewer than n only when the file ends first: 100 bytes asked for at
// offset 950 of a 1000-byte file give 50. An error gives -1 even if earlier pieces were read.
int64_t File::ReadAt(int64_t offset, void* buf, size_t n) {
  if (!handle_ || offset < 0) return -1;
  uint8_t* p = static_cast<uint8_t*>(buf);
  size_t done = 0;
  while (done < n) {
    size_t left = n - done;
    DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    OVERLAPPED at = {};
    uint64_t pos = static_cast<uint64_t>(offset) + done;
    // The position is split into two 32-bit halves: 0x100000010 becomes Offset 0x10 and OffsetHigh
    // 1.
    at.Offset = static_cast<DWORD>(pos);
    at.OffsetHigh = static_cast<DWORD>(pos >> 32);
    DWORD got = 0;
    if (!ReadFile(handle_, p + done, chunk, &got, &at)) {
      // With an explicit position, reading at or past the end fails with this code rather than
      // succeeding with zero bytes, so both forms end the loop.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return static_cast<int64_t>(done);
}

bool File::Write(const void* buf, size_t n) {
  if (!handle_) return false;
  return WriteAll(handle_, static_cast<const uint8_t*>(buf), n);
}

bool File::WriteAt(int64_t offset, const void* buf, size_t n) {
  if (!handle_ || offset < 0) return false;
  LARGE_INTEGER at, end;
  at.QuadPart = offset;
  end.QuadPart = 0;
  // Writes go where the handle's position is; it returns to the end, where
  // the next Write appends.
  if (!SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN)) return false;
  const bool written = WriteAll(handle_, static_cast<const uint8_t*>(buf), n);
  // The move back to the end is tried even when the write failed, so that a later Write does not
  // land in the middle of the file.
  return SetFilePointerEx(handle_, end, nullptr, FILE_END) && written;
}

File::CopyResult File::CopyInSystem(File&, int64_t, int64_t, int64_t* done) {
  // CopyFileEx copies whole files only; every range goes through memory.
  *done = 0;
  return kCopied;
}

// Fills `id` just as PathIdentity does, so an open file and a path can be compared. `id` is
// untouched on failure.
bool File::Identity(FileIdentity* id) const {
  BY_HANDLE_FILE_INFORMATION info;
  if (!handle_ || !GetFileInformationByHandle(handle_, &info)) return false;
  id->device = info.dwVolumeSerialNumber;
  // The two halves form one 64-bit number: high 2 and low 5 give 0x200000005.
  id->file =
      static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  return true;
}

// Harmless to repeat: with nothing open it returns true. The handle is forgotten even when closing
// fails, so it is never closed twice.
bool File::Close() {
  if (!handle_) return true;
  BOOL ok = CloseHandle(handle_);
  handle_ = nullptr;
  return ok != 0;
}

// Asking for no access rights and sharing everything lets this query files that others have open;
// the backup flag lets it open folders as well.
bool PathIdentity(const std::string& path, FileIdentity* id) {
  HANDLE h =
      CreateFileW(WidePath(path).c_str(), 0,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool ok = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  if (!ok) return false;
  id->device = info.dwVolumeSerialNumber;
  id->file =
      static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  return true;
}

std::string NativeToUtf8(const std::string& text) {
  return Narrow(Widen(text, CP_ACP), CP_UTF8);
}

std::string Utf8ToNative(const std::string& text) {
  return Narrow(Widen(text, CP_UTF8), CP_ACP);
}

bool RemoveFile(const std::string& path) {
  return DeleteFileW(WidePath(path).c_str()) != 0;
}

// Opens for writing and closes again without changing the contents. A missing file fails, because
// OPEN_EXISTING never creates one.
bool CanWriteFile(const std::string& path, std::string* err) {
  HANDLE h = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    SetError(err, GetLastError());
    return false;
  }
  h = DiskFileOrNone(h, err);
  if (!h) return false;
  CloseHandle(h);
  return true;
}

bool RemoveFileIn(const OutputFolder& folder, const std::string& name) {
  return RemoveFile(folder.path() + name);
}

OutputFolder::~OutputFolder() { Release(); }

// Only the path is remembered; no handle to the folder is opened, which is why Release has nothing
// to do.
bool OutputFolder::Hold(const std::string& path, std::string*) {
  path_ = path;
  return true;
}

void OutputFolder::Release() {}

bool RenameReplacing(const OutputFolder& folder, const std::string& from,
                     const std::string& to, std::string* err) {
  if (MoveFileExW(WidePath(folder.path() + from).c_str(),
                  WidePath(folder.path() + to).c_str(),
                  MOVEFILE_REPLACE_EXISTING)) {
    return true;
  }
  SetError(err, GetLastError());
  return false;
}

// Any failed lookup counts as missing, including one refused for lack of rights.
PathKind KindOfPath(const std::string& path) {
  DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::kFolder
                                                 : PathKind::kOther;
}

// Creates the last folder of the path only; a missing parent is an error. A folder that is already
// there counts as success.
bool MakeFolder(const std::string& path, std::string* err) {
  if (CreateDirectoryW(WidePath(path).c_str(), nullptr)) return true;
  DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS) {
    // The same code is reported when a file has the name, so the kind must be checked before
    // calling it success.
    if (KindOfPath(path) == PathKind::kFolder) return true;
    code = ERROR_DIRECTORY;
  }
  SetError(err, code);
  return false;
}

void RemoveFileSignalSafe(int, const char* path, const char*) {
  RemoveFile(path);
}

std::string LinkTarget(const std::string& path) { return path; }

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  // An empty folder name means the current folder; adding the backslash there would list the root
  // of the drive instead.
  std::string pattern = folder.empty() ? "*" : folder + "\\*";
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(WidePath(pattern).c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    // The system lists "." and ".." like other entries, and they are passed on.
    names.push_back(Narrow(found.cFileName, CP_ACP));
  } while (FindNextFileW(h, &found));
  FindClose(h);
  return names;
}

long ProcessId() { return static_cast<long>(GetCurrentProcessId()); }

// Removes the file unless process `owner` still seems to run. When no such process exists,
// OpenProcess fails with a code other than access denied, and control falls through to the
// removal.
void RemoveIfAbandoned(const std::string& path, long owner) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                               static_cast<DWORD>(owner));
  if (process) {
    DWORD code = 0;
    // Opening the process is not proof that it runs: an ended one can still be opened while
    // someone holds a handle to it, so the exit code decides.
    bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    if (running) return;
  } else if (GetLastError() == ERROR_ACCESS_DENIED) {
    return;  // it runs, as another user
  }
  RemoveFile(path);
}

// Must be called right after the failing call, before another system call replaces the last error.
std::string LastFileError() {
  std::string text;
  SetError(&text, GetLastError());
  return text;
}
