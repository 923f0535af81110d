#ifndef QUARNEL_TESTS_UNIT_SUPPORT_FOLDER_SNAPSHOT_H_
#define QUARNEL_TESTS_UNIT_SUPPORT_FOLDER_SNAPSHOT_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>

// What a folder holds, to tell afterwards which files a run created,
// changed or removed: every file and folder under it by its path relative
// to it, with its size and a checksum of its bytes.

struct FileState {
  bool folder = false;
  bool special = false;  // a FIFO, socket or device: never opened
  uint64_t size = 0;
  uint64_t checksum = 0;
  bool operator==(const FileState& o) const {
    return folder == o.folder && special == o.special && size == o.size &&
           checksum == o.checksum;
  }
};

using FolderSnapshot = std::map<std::string, FileState>;

FolderSnapshot TakeSnapshot(const std::string& folder);

// The relative paths that differ between the two snapshots (created,
// changed or gone), less those in `allowed`.
std::set<std::string> UnexpectedChanges(const FolderSnapshot& before,
                                        const FolderSnapshot& after,
                                        const std::set<std::string>& allowed);

// FNV-1a of a file's bytes; 0 when it cannot be read.
uint64_t FileChecksum(const std::string& path);

#endif  // QUARNEL_TESTS_UNIT_SUPPORT_FOLDER_SNAPSHOT_H_
