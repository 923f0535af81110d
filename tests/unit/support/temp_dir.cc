/*
 * Gives tests a folder of their own and whole-file reads and writes. Errors are reported through
 * ADD_FAILURE, which marks the test failed but lets it run on, so callers still get a value back.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

TempDir::TempDir() {
  static std::atomic<int> serial{0};
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  fs::path base = fs::temp_directory_path();
  for (int attempt = 0;; ++attempt) {
    fs::path dir = base / ("quarnel-test-" + std::to_string(stamp) + "-" +
                           std::to_string(serial++));
    std::error_code ec;
    // False also when the name already exists, so a folder left by another run is not taken over;
    // the next serial is tried instead. After 102 tries `path_` stays empty, and the destructor
    // then removes nothing.
    if (fs::create_directory(dir, ec)) {
      path_ = (dir / "").string();
      return;
    }
    if (attempt > 100) {
      ADD_FAILURE() << "cannot create a temporary folder in " << base;
      return;
    }
  }
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  // Restores write permission first: a test may have locked a folder.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the check so that an error in flushing the last bytes is seen too.
  out.close();
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return "";
  }
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool MakesUnnamedFiles(const std::string& folder) {
#if defined(_WIN32) || !defined(O_TMPFILE)
  (void)folder;
  return false;
#else
  // Tries it out rather than asking for the file system's type; the nameless file vanishes on
  // close.
  const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  return access("/proc/self/fd", X_OK) == 0;
#endif
}
