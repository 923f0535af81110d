/*
 * Records a folder tree as a map from relative path to state, and compares two such maps. The
 * snapshot reads regular files in full to checksum them, so a change that keeps the size still
 * shows.
 */
#include "support/folder_snapshot.h"

#include <cstdio>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

uint64_t FileChecksum(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return 0;
  // An empty file returns this starting value, so it differs from one that cannot be opened.
  uint64_t h = 1469598103934665603ULL;
  std::vector<unsigned char> buf(1 << 16);
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), f)) > 0) {
    for (size_t i = 0; i < n; ++i) h = (h ^ buf[i]) * 1099511628211ULL;
  }
  fclose(f);
  return h;
}

FolderSnapshot TakeSnapshot(const std::string& folder) {
  FolderSnapshot shot;
  std::error_code ec;
  // With the error_code overloads a missing folder does not throw: the loop ends at once and the
  // snapshot is empty.
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    FileState state;
    std::string relative =
        fs::relative(it->path(), folder, ec).generic_string();
    if (it->is_directory(ec)) {
      // Size and checksum stay 0, so a folder never differs because of its contents.
      state.folder = true;
    } else if (!it->is_regular_file(ec)) {
      state.special = true;
    } else {
      state.size = it->file_size(ec);
      state.checksum = FileChecksum(it->path().string());
    }
    shot[relative] = state;
  }
  return shot;
}

std::set<std::string> UnexpectedChanges(const FolderSnapshot& before,
                                        const FolderSnapshot& after,
                                        const std::set<std::string>& allowed) {
  std::set<std::string> changed;
  for (const auto& [path, state] : before) {
    auto it = after.find(path);
    if (it == after.end() || !(it->second == state)) changed.insert(path);
  }
  for (const auto& [path, state] : after) {
    if (!before.count(path)) changed.insert(path);
  }
  for (const std::string& path : allowed) changed.erase(path);
  return changed;
}
