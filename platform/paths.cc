#include "platform/paths.h"

#include "platform/file.h"

bool IsPathSeparator(char c) { return c == kPathSeparator || c == '/'; }

std::string WithNativeSeparators(std::string path) {
  for (char& c : path) {
    if (IsPathSeparator(c)) c = kPathSeparator;
  }
  return path;
}

std::string WithTrailingSeparator(const std::string& folder) {
  if (folder.empty() || IsPathSeparator(folder.back())) return folder;
  return folder + kPathSeparator;
}

std::string ParentFolder(const std::string& path) {
  size_t end = path.size();
  while (end > 0 && !IsPathSeparator(path[end - 1])) --end;
  while (end > 0 && IsPathSeparator(path[end - 1])) --end;
  // "name" has no folder, and "/name" lies in the root, which is no folder
  // to make.
  return path.substr(0, end);
}
