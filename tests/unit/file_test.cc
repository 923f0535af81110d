#include "platform/file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/output_file.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class FileTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.File(name); }
  void Put(const std::string& name, const std::string& bytes) const {
    WriteBytes(Path(name), bytes);
  }
  static std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
    return s;
  }

  TempDir dir_;
};

TEST_F(FileTest, WritesAndReadsBack) {
  Put("out.bin", "old contents, longer than the new");
  File out;
  ASSERT_TRUE(out.CreateOrReplace(Path("out.bin")));
  EXPECT_EQ(out.Size(), 0);
  ASSERT_TRUE(out.Write("hello ", 6));
  ASSERT_TRUE(out.Write("world", 5));
  ASSERT_TRUE(out.Write("", 0));
  ASSERT_TRUE(out.Close());
  EXPECT_FALSE(out.IsOpen());
  EXPECT_TRUE(out.Close());

  File in;
  std::string err;
  ASSERT_TRUE(in.OpenForRead(Path("out.bin"), &err)) << err;
  EXPECT_EQ(in.Size(), 11);
  char buf[16] = {};
  EXPECT_EQ(in.ReadAt(6, buf, sizeof buf), 5);
  EXPECT_EQ(std::string(buf, 5), "world");
  EXPECT_EQ(in.ReadAt(0, buf, 5), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_EQ(in.ReadAt(11, buf, 4), 0);
  EXPECT_EQ(in.ReadAt(1000, buf, 4), 0);
  EXPECT_EQ(in.ReadAt(-1, buf, 4), -1);

  File moved(std::move(in));
  EXPECT_FALSE(in.IsOpen());
  EXPECT_EQ(moved.ReadAt(0, buf, 1), 1);
  EXPECT_EQ(in.ReadAt(0, buf, 1), -1);
}

TEST_F(FileTest, RefusesWhatIsNoFile) {
  File f;
  std::string err;
  EXPECT_FALSE(f.OpenForRead(Path("missing.mp3"), &err));
  EXPECT_FALSE(err.empty());
  fs::create_directory(Path("folder"));
  err.clear();
  EXPECT_FALSE(f.OpenForRead(Path("folder"), &err));
  EXPECT_EQ(err, "Is a folder");
  err.clear();
  EXPECT_FALSE(f.CreateOrReplace(Path("folder"), &err));
  EXPECT_EQ(err, "Is a folder");
  EXPECT_FALSE(f.CreateOrReplace(Path("no such folder/x.mp3"), &err));
  EXPECT_FALSE(f.IsOpen());
#ifndef _WIN32
  // Opening a FIFO must neither wait for a writer nor be taken as a file.
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  err.clear();
  EXPECT_FALSE(f.OpenForRead(Path("fifo"), &err));
  EXPECT_EQ(err, "Not a regular file");
  EXPECT_FALSE(f.OpenForRead("/dev/null", &err));
  EXPECT_EQ(err, "Not a regular file");
#endif
}

TEST_F(FileTest, AppendFromCopiesExactRanges) {
  const std::string src_bytes = Pattern((1 << 20) * 2 + 333);
  Put("src.bin", src_bytes);
  File src;
  ASSERT_TRUE(src.OpenForRead(Path("src.bin")));
  static const struct {
    int64_t offset, length;
  } kCases[] = {
      {0, 0},
      {5, 1},
      {0, 4097},
      {1000, (1 << 20) + 1},
      {0, (1 << 20) * 2 + 333},
      // Placed in their pages as in the output, after its one byte: Linux
      // copies these in the kernel.
      {1, (1 << 20) + 5},
      {4097, 9000},
  };
  for (const auto& c : kCases) {
    File out;
    ASSERT_TRUE(out.CreateOrReplace(Path("out.bin")));
    ASSERT_TRUE(out.Write("<", 1));
    int64_t copied = -1;
    ASSERT_EQ(out.AppendFrom(src, c.offset, c.length, &copied), File::kCopied)
        << c.offset << "+" << c.length;
    EXPECT_EQ(copied, c.length);
    ASSERT_TRUE(out.Write(">", 1));
    ASSERT_TRUE(out.Close());
    EXPECT_EQ(ReadBytes(Path("out.bin")),
              "<" + src_bytes.substr(c.offset, c.length) + ">")
        << c.offset << "+" << c.length;
  }
}

TEST_F(FileTest, AppendFromReportsAShortSource) {
  Put("src.bin", Pattern(3000));
  File src, out;
  ASSERT_TRUE(src.OpenForRead(Path("src.bin")));
  ASSERT_TRUE(out.CreateOrReplace(Path("out.bin")));
  int64_t copied = -1;
  EXPECT_EQ(out.AppendFrom(src, 1000, 5000, &copied), File::kShortSource);
  EXPECT_EQ(copied, 2000);
  EXPECT_EQ(out.AppendFrom(src, 4000, 1, &copied), File::kShortSource);
  EXPECT_EQ(copied, 0);
  ASSERT_TRUE(out.Close());
  EXPECT_EQ(ReadBytes(Path("out.bin")), Pattern(3000).substr(1000));
}

TEST_F(FileTest, IdentityFollowsTheFileNotThePath) {
  Put("a.mp3", "a");
  Put("b.mp3", "b");
  fs::create_directory(Path("sub"));
  fs::create_hard_link(Path("a.mp3"), Path("link.mp3"));
  FileIdentity a, b, link, dotted, opened;
  ASSERT_TRUE(PathIdentity(Path("a.mp3"), &a));
  ASSERT_TRUE(PathIdentity(Path("b.mp3"), &b));
  ASSERT_TRUE(PathIdentity(Path("link.mp3"), &link));
  std::string up =
      Path("sub") + kPathSeparator + ".." + kPathSeparator + "a.mp3";
  ASSERT_TRUE(PathIdentity(up, &dotted));
  File f;
  ASSERT_TRUE(f.OpenForRead(Path("a.mp3")));
  ASSERT_TRUE(f.Identity(&opened));
  EXPECT_EQ(a, link);
  EXPECT_EQ(a, dotted);
  EXPECT_EQ(a, opened);
  EXPECT_NE(a, b);
  EXPECT_FALSE(PathIdentity(Path("missing.mp3"), &a));
}

// An output told that its name is free, where a file of that name has
// appeared since, never empties it: the file is replaced only by a complete
// output, and kept when the output is discarded.
TEST_F(FileTest, OutputNeverEmptiesAFileThatAppeared) {
  const std::string path = dir_.File("track.mp3");
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit);
    WriteBytes(path, "the user's file");
    OutputFile out;
    ASSERT_TRUE(out.Open(path, false));
    EXPECT_EQ(ReadBytes(path), "the user's file");
    ASSERT_TRUE(out.file().Write("new", 3));
    if (commit) {
      ASSERT_TRUE(out.Commit());
    } else {
      out.Discard();
    }
    EXPECT_EQ(ReadBytes(path), commit ? "new" : "the user's file");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                            std::filesystem::directory_iterator()),
              1);
  }
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Until Commit a new output has no name where the file system can make a
// file without one, so that nothing is left whatever stops the process;
// elsewhere, and always when it replaces a file, it is a temporary file
// beside the name, marked as ours and unfinished, which Discard and a stop
// of the process remove.
TEST_F(FileTest, OutputAppearsOnlyWhole) {
  const std::string path = Path("track.mp3");
  for (bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "replacing" : "new");
    if (replacing) Put("track.mp3", "old");
    const std::vector<std::string> before =
        replacing ? std::vector<std::string>{"track.mp3"}
                  : std::vector<std::string>{};
    const bool unnamed = !replacing && MakesUnnamedFiles(dir_.path());
    {
      OutputFile out;
      ASSERT_TRUE(out.Open(path, replacing));
      ASSERT_TRUE(out.file().Write("half", 4));
      const std::vector<std::string> names = Names(dir_.path());
      if (unnamed) {
        EXPECT_EQ(names, before);
      } else {
        ASSERT_EQ(names.size(), before.size() + 1);
        EXPECT_EQ(names[0].rfind(".track.mp3.quarnel-", 0), 0u) << names[0];
        EXPECT_EQ(names[0].substr(names[0].size() - 5), ".part");
      }
      EXPECT_EQ(FileExists(path), replacing);
    }  // never committed
    EXPECT_EQ(Names(dir_.path()), before);

    std::string err;
    if (!unnamed) {
      OutputFile out;
      ASSERT_TRUE(out.Open(path, replacing));
      ASSERT_TRUE(out.file().Write("half", 4));
      RemoveUnfinishedOutputs();
#ifndef _WIN32
      EXPECT_EQ(Names(dir_.path()), before);
#endif
      // On Windows the file goes when its handle closes.
      EXPECT_FALSE(out.Commit(&err));
      EXPECT_FALSE(err.empty());
      EXPECT_EQ(Names(dir_.path()), before);
    }

    OutputFile out;
    ASSERT_TRUE(out.Open(path, replacing));
    ASSERT_TRUE(out.file().Write("whole", 5));
    ASSERT_TRUE(out.Commit(&err)) << err;
    EXPECT_EQ(Names(dir_.path()), std::vector<std::string>({"track.mp3"}));
    EXPECT_EQ(ReadBytes(path), "whole");
    RemoveFile(path);
  }
}

// Temporary files that a killed run left go with the next output into
// their folder, whatever name they were for; those of a running process
// stay.
TEST_F(FileTest, AbandonedTemporaryFilesGoWithTheNextOutput) {
  // Far beyond any system's process numbers.
  const std::string abandoned = ".a.mp3.quarnel-999999999-3.part";
  const std::string running =
      ".b.mp3.quarnel-" + std::to_string(ProcessId()) + "-999999.part";
  const std::string users = ".c.mp3.quarnel-999999999-x.part";
  for (const std::string& name : {abandoned, running, users}) Put(name, "x");
  OutputFile out;
  ASSERT_TRUE(out.Open(Path("d.mp3"), false));
  ASSERT_TRUE(out.Commit());
  EXPECT_EQ(Names(dir_.path()),
            std::vector<std::string>({running, users, "d.mp3"}));
}

#ifndef _WIN32
// A process of another system (a container, a host sharing the folder)
// holds its file's lock.
TEST_F(FileTest, LockedTemporaryFilesStay) {
  const std::string name = ".a.mp3.quarnel-999999999-3.part";
  Put(name, "x");
  const int fd = open(Path(name).c_str(), O_RDONLY);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  OutputFile out;
  ASSERT_TRUE(out.Open(Path("d.mp3"), false));
  ASSERT_TRUE(out.Commit());
  close(fd);
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>({name, "d.mp3"}));
}
#endif

#ifdef _WIN32
// The attributes of a replaced file stay. Its access list is copied too;
// that is not checked here, as Wine keeps no access lists of files as
// Windows does.
TEST_F(FileTest, ReplacedFileKeepsItsAttributes) {
  Put("hidden.mp3", "old");
  const std::string path = Path("hidden.mp3");
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
  OutputFile out;
  std::string err;
  ASSERT_TRUE(out.Open(path, true, &err)) << err;
  ASSERT_TRUE(out.file().Write("new", 3));
  ASSERT_TRUE(out.Commit(&err)) << err;
  EXPECT_EQ(ReadBytes(path), "new");
  EXPECT_TRUE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN);
}
#endif

TEST_F(FileTest, RemoveFile) {
  Put("gone.mp3", "x");
  EXPECT_TRUE(RemoveFile(Path("gone.mp3")));
  EXPECT_FALSE(FileExists(Path("gone.mp3")));
  EXPECT_FALSE(RemoveFile(Path("gone.mp3")));
}

TEST(PathText, ConvertsBothWays) {
  const std::string utf8 = "Caf\xC3\xA9 - Track.mp3";
  EXPECT_EQ(NativeToUtf8(Utf8ToNative(utf8)), utf8);
  EXPECT_EQ(NativeToUtf8("plain.mp3"), "plain.mp3");
  EXPECT_EQ(Utf8ToNative(""), "");
}

}  // namespace
