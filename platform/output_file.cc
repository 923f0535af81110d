#include "platform/output_file.h"

namespace {

// Temporary names tried beside the file replaced: "NAME.~1.tmp" ... The
// first that is free is taken, so that no file of the user is replaced.
constexpr int kTemporaryNames = 100;

}  // namespace

OutputFile::~OutputFile() { Leave(); }

bool OutputFile::Open(const std::string& path, bool exists, std::string* err) {
  Leave();
  path_ = path;
  temporary_.clear();
  if (!exists) {
    // Never emptied: a file of that name that appeared since the caller
    // looked is replaced only by a complete output, as any existing one.
    std::string reason;
    open_ = file_.CreateNew(path, &reason);
    FileIdentity appeared;
    if (open_) return true;
    if (!PathIdentity(path, &appeared)) {
      if (err) *err = reason;
      return false;
    }
  }
  if (!CanWriteFile(path, err)) return false;
  for (int i = 1; i <= kTemporaryNames; ++i) {
    const std::string name = path + ".~" + std::to_string(i) + ".tmp";
    std::string reason;
    if (file_.CreateNew(name, &reason)) {
      temporary_ = name;
      open_ = true;
      return true;
    }
    FileIdentity taken;
    if (!PathIdentity(name, &taken)) {
      // Not a name in use: the folder refuses new files.
      if (err) *err = reason;
      return false;
    }
  }
  if (err) *err = "No free temporary name";
  return false;
}

bool OutputFile::Commit(std::string* err) {
  if (!open_) return false;
  if (!file_.Close()) {
    if (err) *err = LastFileError();
    Discard();
    return false;
  }
  if (!temporary_.empty() && !RenameReplacing(temporary_, path_, err)) {
    Discard();
    return false;
  }
  open_ = false;
  return true;
}

void OutputFile::Discard() {
  if (!open_) return;
  file_.Close();
  RemoveFile(temporary_.empty() ? path_ : temporary_);
  open_ = false;
}

void OutputFile::Leave() {
  if (!open_) return;
  file_.Close();
  if (!temporary_.empty()) RemoveFile(temporary_);
  open_ = false;
}
