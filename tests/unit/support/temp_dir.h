#ifndef QUARNEL_TESTS_UNIT_SUPPORT_TEMP_DIR_H_
#define QUARNEL_TESTS_UNIT_SUPPORT_TEMP_DIR_H_

#include <string>

// A fresh empty folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, ending with the path separator.
  const std::string& path() const { return path_; }
  // `name` inside the folder.
  std::string File(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// Whole-file helpers for tests; they fail the current test on an error.
void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);
bool FileExists(const std::string& path);
// Whether new files in `folder` are written without a name until whole:
// the file system makes such files (O_TMPFILE) and /proc can name them.
// Never on Windows.
bool MakesUnnamedFiles(const std::string& folder);

#endif  // QUARNEL_TESTS_UNIT_SUPPORT_TEMP_DIR_H_
