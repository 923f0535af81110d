#ifndef QUARNEL_GUI_FILE_SELECTION_H_
#define QUARNEL_GUI_FILE_SELECTION_H_

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

// The answer of a multi-select open-file dialog as full paths, in the
// dialog's order. `buffer` holds `size` bytes: either one full path, or a
// folder followed by file names; each string is NUL-terminated and an empty
// string follows the last. `first_name` is the offset of the first file
// name (the dialog's nFileOffset). A folder that already ends in a backslash
// (a drive root) gets no second one. Paths longer than `max_path` characters
// are left out; a malformed answer gives no paths.
inline std::vector<std::string> SelectedFilePaths(const char* buffer,
                                                  size_t size,
                                                  size_t first_name,
                                                  size_t max_path) {
  std::vector<std::string> paths;
  size_t first_length = strnlen(buffer, size);
  if (first_name < 1 || first_name > first_length + 1 || first_name >= size) {
    return paths;
  }
  std::string folder(buffer, first_name - 1);
  if (first_name < 2 || buffer[first_name - 2] != '\\') folder += '\\';
  size_t offset = first_name;
  while (offset < size && buffer[offset] != '\0') {
    size_t length = strnlen(buffer + offset, size - offset);
    if (offset + length == size) break;  // cut off by the buffer's end
    std::string path = folder + std::string(buffer + offset, length);
    if (path.size() <= max_path) paths.push_back(path);
    offset += length + 1;
  }
  return paths;
}

#endif  // QUARNEL_GUI_FILE_SELECTION_H_
