#include "platform/output_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/paths.h"

namespace {

constexpr char kTemporaryMark[] = ".quarnel-";
constexpr char kTemporaryEnd[] = ".part";

// The registry of temporary files being written, read by a signal handler:
// slots that hold a path of malloc'd bytes, filled and emptied by
// compare-and-swap, in chunks that are added as needed and never freed.
// RemoveUnfinishedOutputs marks a slot busy while it removes the file and
// removed afterwards; the output frees its path only from its own slot or a
// removed one, so that the remover never reads freed memory (an output that
// finds its slot busy leaves the path to the ending process).
constexpr int kSlotsPerChunk = 64;

struct Chunk {
  std::atomic<char*> slots[kSlotsPerChunk] = {};
  std::atomic<Chunk*> next{nullptr};
};

Chunk g_registry;
char g_marks[2];
char* const kBusy = &g_marks[0];
char* const kRemoved = &g_marks[1];

std::atomic<char*>* Register(char* path) {
  for (Chunk* chunk = &g_registry;;) {
    for (std::atomic<char*>& slot : chunk->slots) {
      char* empty = nullptr;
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

void Unregister(std::atomic<char*>* slot, char* path) {
  char* expected = path;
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
// where the final name is. Beyond that the name part goes.
std::string TemporaryName(const std::string& folder, const std::string& name) {
  const std::string tail = kTemporaryMark + std::to_string(ProcessId()) + "-" +
                           std::to_string(++g_serial) + kTemporaryEnd;
  std::string full = "." + name + tail;
#ifdef _WIN32
  const bool too_long = folder.size() + full.size() > 259 &&
                        folder.size() + name.size() <= 259;
#else
  const bool too_long = full.size() > 255;
#endif
  return folder + (too_long ? tail : full);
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
  path_ = LinkTarget(path);
  if (exists && !CanWriteFile(path_, err)) return false;
  size_t cut = path_.size();
  while (cut > 0 && !IsPathSeparator(path_[cut - 1])) --cut;
  const std::string folder = path_.substr(0, cut);
  RemoveAbandoned(folder);
  temporary_ = TemporaryName(folder, path_.substr(cut));
  // Registered before it exists, so that a stop at any moment finds it.
  registered_ = strdup(temporary_.c_str());
  if (!registered_) {
    if (err) *err = strerror(ENOMEM);
    return false;
  }
  slot_ = Register(registered_);
  if (!file_.CreateTemporary(temporary_, err)) {
    Unregister(slot_, registered_);
    slot_ = nullptr;
    return false;
  }
  open_ = true;
  return true;
}

bool OutputFile::Commit(std::string* err) {
  if (!open_) return false;
  // Not looked for again when the caller found no file: on Windows a look
  // for a missing name is slow, and one that appeared since is rare.
  if (!file_.TakeAccessOf(replacing_ ? path_ : std::string(), err)) {
    Discard();
    return false;
  }
  if (!file_.Close()) {
    if (err) *err = LastFileError();
    Discard();
    return false;
  }
  if (!RenameReplacing(temporary_, path_, err)) {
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
  RemoveFile(temporary_);
  Unregister(slot_, registered_);
  slot_ = nullptr;
  open_ = false;
}

void RemoveUnfinishedOutputs() {
  for (Chunk* chunk = &g_registry; chunk; chunk = chunk->next.load()) {
    for (std::atomic<char*>& slot : chunk->slots) {
      char* path = slot.load();
      if (path && path != kBusy && path != kRemoved &&
          slot.compare_exchange_strong(path, kBusy)) {
        RemoveFileSignalSafe(path);
        slot.store(kRemoved);
      }
    }
  }
}
