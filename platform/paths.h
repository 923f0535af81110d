#ifndef QUARNEL_PLATFORM_PATHS_H_
#define QUARNEL_PLATFORM_PATHS_H_

#include <string>

// Paths as the user types them. Windows takes "/" between folders as well as
// its own separator; POSIX only "/".

bool IsPathSeparator(char c);
// `path` with every separator written as kPathSeparator.
std::string WithNativeSeparators(std::string path);
// `folder` ending with a separator ("" stays "").
std::string WithTrailingSeparator(const std::string& folder);
// The folder that holds `path`, without its last separator; "" when the path
// names no folder.
std::string ParentFolder(const std::string& path);

#endif  // QUARNEL_PLATFORM_PATHS_H_
