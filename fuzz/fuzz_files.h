#ifndef QUARNEL_FUZZ_FUZZ_FILES_H_
#define QUARNEL_FUZZ_FUZZ_FILES_H_

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "fuzz/fuzz_source.h"
#include "platform/file.h"

// For targets that run a job on real files: a folder of their own in memory
// (or in /tmp), ending with a separator, that holds the job's "source.mp3";
// both are removed when the run ends.
inline const std::string& FuzzFolder() {
  static const std::string folder = [] {
    char shm[] = "/dev/shm/quarnel-fuzz-XXXXXX";
    char tmp[] = "/tmp/quarnel-fuzz-XXXXXX";
    const char* made = mkdtemp(shm);
    if (!made) made = mkdtemp(tmp);
    FUZZ_CHECK(made);
    return std::string(made) + "/";
  }();
  static const bool cleanup = atexit([] {
                                RemoveFile(FuzzFolder() + "source.mp3");
                                rmdir(FuzzFolder().c_str());
                              }) == 0;
  (void)cleanup;
  return folder;
}

// The whole file at `path`.
inline std::string ReadAll(const std::string& path) {
  File f;
  FUZZ_CHECK(f.OpenForRead(path));
  std::string bytes(static_cast<size_t>(f.Size()), '\0');
  FUZZ_CHECK(f.ReadAt(0, &bytes[0], bytes.size()) ==
             static_cast<int64_t>(bytes.size()));
  return bytes;
}

#endif  // QUARNEL_FUZZ_FUZZ_FILES_H_
