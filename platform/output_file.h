#ifndef QUARNEL_PLATFORM_OUTPUT_FILE_H_
#define QUARNEL_PLATFORM_OUTPUT_FILE_H_

#include <string>

#include "platform/file.h"

// A file that a job writes. A new name is written directly; an existing
// file is never emptied: the output goes to a temporary file beside it,
// which replaces it only once the output is complete (Commit). Until then,
// and whatever happens to the job, the old file stays as it was.
class OutputFile {
 public:
  OutputFile() = default;
  // Leave() when neither Commit nor Discard was called.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens the output for `path`. `exists` tells whether a file of that
  // name exists (the caller has looked already); an existing one must be
  // writable, as it would be for an output written in place. False, with
  // the system's reason in `err`, when it cannot be created.
  bool Open(const std::string& path, bool exists, std::string* err = nullptr);
  File& file() { return file_; }
  bool replacing() const { return !temporary_.empty(); }

  // Closes the output and puts it in place. False, with the reason in
  // `err`, when closing or renaming fails; the output is discarded then.
  bool Commit(std::string* err = nullptr);
  // Closes and removes what was written; an old file stays as it was.
  void Discard();
  // Closes the output and keeps what was written of a new file; a
  // temporary file is removed, so that an old file stays as it was.
  void Leave();

 private:
  File file_;
  std::string path_;
  std::string temporary_;  // "" when writing to `path_` itself
  bool open_ = false;
};

#endif  // QUARNEL_PLATFORM_OUTPUT_FILE_H_
