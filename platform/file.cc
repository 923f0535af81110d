#include "platform/file.h"

#include "platform/paths.h"

bool CreateFolders(const std::string& path, std::string* err) {
  if (path.empty()) return true;
  const PathKind kind = KindOfPath(path);
  if (kind == PathKind::kFolder) return true;
  if (kind == PathKind::kMissing) {
    const std::string parent = ParentFolder(path);
    if (!parent.empty() && !CreateFolders(parent, err)) return false;
  }
  // Something else of that name gets the system's reason from here.
  return MakeFolder(path, err);
}
