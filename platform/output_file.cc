#include "platform/output_file.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/paths.h"

// A temporary file being written, as the signal handler removes it: the
// folder's descriptor (POSIX), its path and where the name begins in it.
struct PendingOutput {
  int folder_fd;
  size_t name_at;
  char path[1];
};

namespace {

constexpr char kTemporaryMark[] = ".quarnel-";
constexpr char kTemporaryEnd[] = ".part";

// The registry's record of the temporary file `name` in `folder`, in
// malloc'd bytes; null when there is no memory for it.
PendingOutput* NewPendingOutput(const OutputFolder& folder,
                                const std::string& name) {
  const std::string path = folder.path() + name;
  auto* p = static_cast<PendingOutput*>(
      malloc(offsetof(PendingOutput, path) + path.size() + 1));
  if (!p) return nullptr;
  p->folder_fd = folder.fd();
  p->name_at = folder.path().size();
  memcpy(p->path, path.c_str(), path.size() + 1);
  return p;
}

// The registry of temporary files being written, read by a signal handler:
// slots that hold a PendingOutput of malloc'd bytes, filled and emptied by
// compare-and-swap, in chunks that are added as needed and never freed.
// RemoveUnfinishedOutputs marks a slot busy while it removes the file and
// removed afterwards; the output frees its path only from its own slot or a
// removed one, so that the remover never reads freed memory (an output that
// finds its slot busy leaves the path to the ending process).
constexpr int kSlotsPerChunk = 64;

struct Chunk {
  std::atomic<PendingOutput*> slots[kSlotsPerChunk] = {};
  std::atomic<Chunk*> next{nullptr};
};

Chunk g_registry;
PendingOutput g_marks[2];
PendingOutput* const kBusy = &g_marks[0];
PendingOutput* const kRemoved = &g_marks[1];

std::atomic<PendingOutput*>* Register(PendingOutput* path) {
  for (Chunk* chunk = &g_registry;;) {
    for (std::atomic<PendingOutput*>& slot : chunk->slots) {
      PendingOutput* empty = nullptr;
      if (slot.compare_exchange_strong(empty, path)) return &slot;
    }
    Chunk* next = chunk->next.load();
    if (!next) {
      Chunk* fresh = new Chunk;
      if (chunk->next.compare_exchange_strong(next, fresh)) {
        next = fresh;
      } else {
        delete fresh;
      }
    }
    chunk = next;
  }
}

void Unregister(std::atomic<PendingOutput*>* slot, PendingOutput* path) {
  PendingOutput* expected = path;
  if (slot->compare_exchange_strong(expected, nullptr)) {
    free(path);
    return;
  }
  expected = kRemoved;
  if (slot->compare_exchange_strong(expected, nullptr)) free(path);
}

std::atomic<unsigned long> g_serial{0};

// Kept to a name that the system takes: one component of at most 255
// bytes, and on Windows a path within MAX_PATH (260 with the terminator)
// where the final name is. Beyond that the name part goes. The name alone,
// without the folder.
std::string TemporaryName(const std::string& folder, const std::string& name) {
  const std::string tail = kTemporaryMark + std::to_string(ProcessId()) + "-" +
                           std::to_string(++g_serial) + kTemporaryEnd;
  std::string full = "." + name + tail;
#ifdef _WIN32
  const bool too_long =
      folder.size() + full.size() > 259 && folder.size() + name.size() <= 259;
#else
  const bool too_long = full.size() > 255;
#endif
  return too_long ? tail : full;
}

// The owner process of the temporary name `name`, or 0 when it is not one
// of ours.
long OwnerOf(const std::string& name) {
  const size_t end_size = sizeof kTemporaryEnd - 1;
  if (name.size() < end_size ||
      name.compare(name.size() - end_size, end_size, kTemporaryEnd) != 0) {
    return 0;
  }
  const size_t serial = name.rfind('-', name.size() - end_size);
  if (serial == std::string::npos || serial == 0) return 0;
  const size_t pid = name.rfind('-', serial - 1);
  const size_t mark_size = sizeof kTemporaryMark - 1;
  if (pid == std::string::npos || pid + 1 < mark_size ||
      name.compare(pid + 1 - mark_size, mark_size, kTemporaryMark) != 0) {
    return 0;
  }
  long owner = 0;
  for (size_t i = pid + 1; i < serial; ++i) {
    if (name[i] < '0' || name[i] > '9' || owner > 1000000000) return 0;
    owner = owner * 10 + (name[i] - '0');
  }
  for (size_t i = serial + 1; i < name.size() - end_size; ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
  }
  return owner;
}

// Once per folder and process: the temporary files that killed runs left
// there, whatever name they were for. One look at the folder, not one per
// output: a split writes thousands of tracks into one.
void RemoveAbandoned(const std::string& folder) {
  static std::mutex lock;
  static std::set<std::string> cleaned;
  {
    std::lock_guard<std::mutex> hold(lock);
    if (!cleaned.insert(folder).second) return;
  }
  const long self = ProcessId();
  for (const std::string& name : FolderNames(folder)) {
    const long owner = OwnerOf(name);
    if (owner != 0 && owner != self) RemoveIfAbandoned(folder + name, owner);
  }
}

}  // namespace

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::string& path, bool exists, std::string* err) {
  Discard();
  replacing_ = exists;
  path_ = path;
  temporary_.clear();
  // A new file needs no name until it is whole: a stop at any moment
  // leaves nothing. Whether its name is a link to a missing file is asked
  // only when the name is found taken then (Commit), which spares a look-up
  // of every new output.
  if (!exists) {
    if (!HoldFolderOf(path, err)) return false;
    if (file_.CreateUnnamed(folder_)) {
      open_ = true;
      return true;
    }
  }
  // One that replaces a file takes that file's access before it takes its
  // place, under a temporary name.
  const std::string target = LinkTarget(path);
  if (exists && !CanWriteFile(target, err)) return false;
  if (!HoldFolderOf(target, err) || !NameTemporary(err)) return false;
  if (!file_.CreateTemporary(folder_, temporary_, exists, err)) {
    Unregister(slot_, registered_);
    slot_ = nullptr;
    return false;
  }
  open_ = true;
  return true;
}

bool OutputFile::HoldFolderOf(const std::string& path, std::string* err) {
  size_t cut = path.size();
  while (cut > 0 && !IsPathSeparator(path[cut - 1])) --cut;
  if (!folder_.Hold(path.substr(0, cut), err)) return false;
  name_ = path.substr(cut);
  RemoveAbandoned(folder_.path());
  return true;
}

bool OutputFile::NameTemporary(std::string* err) {
  const std::string name = TemporaryName(folder_.path(), name_);
  // Registered before it exists, so that a stop at any moment finds it.
  registered_ = NewPendingOutput(folder_, name);
  if (!registered_) {
    if (err) *err = strerror(ENOMEM);
    return false;
  }
  slot_ = Register(registered_);
  temporary_ = name;
  return true;
}

bool OutputFile::MoveToTemporary(std::string* err) {
  File unnamed = std::move(file_);
  if (!HoldFolderOf(LinkTarget(path_), err) || !NameTemporary(err) ||
      !file_.CreateTemporary(folder_, temporary_, false, err)) {
    return false;
  }
  const int64_t size = unnamed.Size();
  if (size < 0 || file_.AppendFrom(unnamed, 0, size) != File::kCopied) {
    if (err) *err = LastFileError();
    return false;
  }
  return true;
}

bool OutputFile::Commit(std::string* err) {
  if (!open_) return false;
  if (temporary_.empty()) {
    bool taken = false;
    if (file_.LinkAs(folder_, name_, &taken, err)) {
      open_ = false;
      if (file_.Close()) return true;
      // Not known to be whole: it goes again.
      if (err) *err = LastFileError();
      RemoveFileIn(folder_, name_);
      return false;
    }
    if (!taken || !MoveToTemporary(err)) {
      Discard();
      return false;
    }
  } else if (replacing_ && !file_.TakeAccessOf(folder_, name_, err)) {
    Discard();
    return false;
  }
  if (!file_.Close()) {
    if (err) *err = LastFileError();
    Discard();
    return false;
  }
  if (!RenameReplacing(folder_, temporary_, name_, err)) {
    Discard();
    return false;
  }
  Unregister(slot_, registered_);
  slot_ = nullptr;
  open_ = false;
  return true;
}

void OutputFile::Discard() {
  if (!open_) return;
  file_.Close();
  if (!temporary_.empty()) {
    RemoveFileIn(folder_, temporary_);
    Unregister(slot_, registered_);
    slot_ = nullptr;
  }
  open_ = false;
}

void RemoveUnfinishedOutputs() {
  for (Chunk* chunk = &g_registry; chunk; chunk = chunk->next.load()) {
    for (std::atomic<PendingOutput*>& slot : chunk->slots) {
      PendingOutput* p = slot.load();
      if (p && p != kBusy && p != kRemoved &&
          slot.compare_exchange_strong(p, kBusy)) {
        RemoveFileSignalSafe(p->folder_fd, p->path, p->path + p->name_at);
        slot.store(kRemoved);
      }
    }
  }
}
