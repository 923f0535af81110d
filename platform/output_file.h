#ifndef QUARNEL_PLATFORM_OUTPUT_FILE_H_
#define QUARNEL_PLATFORM_OUTPUT_FILE_H_

#include <atomic>
#include <string>

#include "platform/file.h"

struct PendingOutput;

// A file that a job writes: whole or absent. A new file is written without
// a name where the file system can (O_TMPFILE) and given its name once
// complete (Commit); elsewhere, and for a file that replaces one, the
// output goes to a temporary file beside its name,
// ".NAME.quarnel-PID-N.part", which takes the place of the name only once
// complete, with the access of the file it replaces. Until then, and
// whatever happens to the job, an old file of that name stays as it was,
// and no new one appears; if the process is killed, only a temporary file
// may remain, and the next output into that folder (of any process)
// removes it. The folder is held from Open to the end (OutputFolder): moved
// meanwhile, it gets the output or loses its temporary file all the same.
//
// A symbolic link as the name stays: the file it leads to is written that
// way. A hard link breaks: the name gets a new file, and the other names of
// the old one keep the old bytes.
class OutputFile {
 public:
  OutputFile() = default;
  // Discard() when neither Commit nor Discard was called.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens the output for `path`. `exists` tells whether a file of that
  // name exists (the caller has looked already); an existing one must be
  // writable, as it would be for an output written in place. False, with
  // the system's reason in `err`, when it cannot be created.
  bool Open(const std::string& path, bool exists, std::string* err = nullptr);
  File& file() { return file_; }
  // Whether Open was told of an existing file: its access is the one the
  // output takes on.
  bool replacing() const { return replacing_; }

  // Closes the output and puts it in place. False, with the reason in
  // `err`, when that fails; the output is discarded then.
  bool Commit(std::string* err = nullptr);
  // Closes and removes what was written; an old file stays as it was.
  void Discard();

 private:
  // Holds the folder of `path` and takes its last part as the name.
  bool HoldFolderOf(const std::string& path, std::string* err);
  // Picks and registers the temporary name of the output.
  bool NameTemporary(std::string* err);
  // For a whole file without a name whose name was found taken (a link to
  // a missing file, or a file that appeared since the caller looked): its
  // bytes go into a temporary file beside the file that the name leads to,
  // which they replace as a new file.
  bool MoveToTemporary(std::string* err);

  File file_;
  std::string path_;  // as the caller named it
  OutputFolder folder_;
  std::string name_;       // in folder_: the name, or a link's target's
  std::string temporary_;  // "" while the file has no name
  std::atomic<PendingOutput*>* slot_ =
      nullptr;  // its entry in the live registry
  PendingOutput* registered_ = nullptr;
  bool replacing_ = false;
  bool open_ = false;
};

// Removes the temporary file of every output of this process that is not
// finished, leaving the outputs themselves to fail or be discarded: the
// process is ending. Async-signal-safe on POSIX; any thread on Windows,
// where a file still open goes once its last handle closes.
void RemoveUnfinishedOutputs();

#endif  // QUARNEL_PLATFORM_OUTPUT_FILE_H_
