// Faults of the disk and of the file system during a run: a full disk, a
// folder or file the user may not write, files that go away under a run.
// Each run must end with the right message, keep the tracks already written
// whole, claim no success, and leave every source and input as it was.
// The command-line tool is run as a user would; the runs that need a fault
// at a chosen moment use the engines with a RunControl that causes it.

#ifndef _WIN32

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/messages.h"
#include "join/join_engine.h"
#include "platform/file.h"
#include "split/split_engine.h"
#include "split/stream_probe.h"
#include "support/folder_snapshot.h"
#include "support/mp3_builder.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string Audio(int frames) { return Frames(FrameSpec(), frames); }

std::string WithPath(const char* format, const std::string& path) {
  std::string text = format;
  text.replace(text.find("%s"), 2, path);
  return text;
}

std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs quarnel with `args` through the shell, after `prefix` (shell words
// that limit or change the user it runs as).
CliRun Quarnel(const std::vector<std::string>& args,
               const std::string& prefix = "") {
  static TempDir capture;
  chmod(capture.path().c_str(), 0777);
  const std::string out = capture.File("out.txt");
  const std::string err = capture.File("err.txt");
  std::string command = prefix + " " + ShellQuote(QUARNEL_CLI_PATH);
  for (const std::string& a : args) command += " " + ShellQuote(a);
  command += " >" + ShellQuote(out) + " 2>" + ShellQuote(err);
  CliRun run;
  int status = system(("/bin/sh -c " + ShellQuote(command)).c_str());
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadBytes(out);
  run.err = ReadBytes(err);
  return run;
}

// A file of at most `blocks` 512-byte blocks per file for the program; it
// gets EFBIG instead of the signal, as from a full disk.
std::string FileSizeLimit(int blocks) {
  return "ulimit -f " + std::to_string(blocks) + "; trap '' XFSZ;";
}

constexpr char kAsNobody[] =
    "setpriv --reuid=65534 --regid=65534 --clear-groups";

bool CanRunAsNobody() {
  return geteuid() == 0 &&
         system((std::string(kAsNobody) + " true 2>/dev/null").c_str()) == 0;
}

// A source of 1000 frames (417 KB) and a tag, split at 0:05 and 0:20: tracks
// of about 80, 240 and 100 KB.
class FaultTest : public testing::Test {
 protected:
  void SetUp() override {
    chmod(dir_.path().c_str(), 0755);
    source_ = dir_.File("s.mp3");
    WriteBytes(source_, Audio(1000) + Id3v1Tag());
    fs::create_directory(dir_.File("ref"));
    CliRun ref = Quarnel(Split(dir_.File("ref")));
    ASSERT_EQ(ref.status, 0) << ref.err;
    for (int k = 1; k <= 3; ++k) {
      reference_.push_back(
          ReadBytes(dir_.File("ref/s - 00" + std::to_string(k) + ".mp3")));
    }
    out_ = dir_.File("out");
    fs::create_directory(out_);
    for (int i = 1; i <= 3; ++i) {
      FrameSpec f;
      f.fill = static_cast<uint8_t>(i);
      inputs_.push_back(dir_.File("in" + std::to_string(i) + ".mp3"));
      input_audio_.push_back(Frames(f, 200));
      WriteBytes(inputs_.back(), input_audio_.back() + Id3v1Tag());
    }
  }
  void TearDown() override {
    if (mounted_) umount(out_.c_str());
  }

  std::vector<std::string> Split(const std::string& folder) const {
    // The desktop program's bytes, which RunSplit writes too.
    return {"split", source_, "0:05", "0:20", "--no-tags", "--out", folder};
  }
  std::vector<std::string> Join(const std::string& dest) const {
    std::vector<std::string> args = {"join", "--out", dest};
    args.insert(args.end(), inputs_.begin(), inputs_.end());
    return args;
  }
  std::string Track(int k) const {
    return out_ + "/s - 00" + std::to_string(k) + ".mp3";
  }
  bool MountSmallDisk(const char* size) {
    mounted_ = mount("tmpfs", out_.c_str(), "tmpfs", 0, size) == 0;
    return mounted_;
  }
  // The tracks in `out_` are the reference's first `whole` tracks.
  void ExpectWholeTracks(int whole) {
    for (int k = 1; k <= 3; ++k) {
      SCOPED_TRACE(k);
      if (k <= whole) {
        EXPECT_EQ(ReadBytes(Track(k)), reference_[k - 1]);
      } else {
        EXPECT_FALSE(FileExists(Track(k)));
      }
    }
  }
  std::set<std::string> Changed(const FolderSnapshot& before,
                                const std::set<std::string>& allowed) const {
    return UnexpectedChanges(before, TakeSnapshot(dir_.path()), allowed);
  }

  TempDir dir_;
  std::string source_;
  std::string out_;
  std::vector<std::string> reference_;
  std::vector<std::string> inputs_;
  std::vector<std::string> input_audio_;
  bool mounted_ = false;
};

struct DiskLimit {
  const char* name;
  const char* tmpfs_size;  // a small file system for the output, or ...
  int blocks;              // ... a file size limit for the program
  const char* reason;      // what the system says
};

// The mount comes last: where mounting is not permitted the test skips it.
const DiskLimit kDiskLimits[] = {
    {"file size limit", nullptr, 200, "File too large"},
    {"full file system", "size=128k", 0, "No space left on device"},
};

// Also a walked split (--gapless), whose tracks are copied behind the walk
// several at once: on a full file system the later tracks may take the
// room that an earlier one needed, so the track that fails can be an
// earlier one; it is named, and every track before it is whole.
TEST_F(FaultTest, DiskFillsDuringASplit) {
  for (const char* walked : {"", "--gapless"}) {
    std::vector<std::string> args = Split(out_);
    if (*walked) {
      args.push_back(walked);
      std::vector<std::string> ref = Split(dir_.File("refg"));
      ref.push_back(walked);
      fs::create_directory(dir_.File("refg"));
      ASSERT_EQ(Quarnel(ref).status, 0);
      reference_[0] = ReadBytes(dir_.File("refg/s - 001.mp3"));
    }
    for (const DiskLimit& limit : kDiskLimits) {
      SCOPED_TRACE(std::string(limit.name) + " " + walked);
      if (limit.tmpfs_size && !MountSmallDisk(limit.tmpfs_size)) {
        GTEST_SKIP() << "cannot mount a tmpfs here";
      }
      const FolderSnapshot before = TakeSnapshot(dir_.path());
      CliRun run = Quarnel(args, limit.blocks ? FileSizeLimit(limit.blocks) : "");
      EXPECT_EQ(run.status, 1);
      const int failed = *walked && limit.tmpfs_size && !FileExists(Track(1)) ? 1 : 2;
      EXPECT_EQ(run.err, "quarnel: " + Track(failed) + ": cannot write: " + limit.reason + "\n");
      ExpectWholeTracks(failed - 1);
      EXPECT_EQ(Changed(before, {"out", "out/s - 001.mp3"}),
                std::set<std::string>());
      if (mounted_) umount(out_.c_str());
      mounted_ = false;
      fs::remove_all(out_);
      fs::create_directory(out_);
    }
  }
}

TEST_F(FaultTest, DiskFillsDuringAJoin) {
  const std::string expect =
      input_audio_[0] + input_audio_[1] + input_audio_[2];
  for (const DiskLimit& limit : kDiskLimits) {
    SCOPED_TRACE(limit.name);
    if (limit.tmpfs_size && !MountSmallDisk(limit.tmpfs_size)) {
      GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    const std::string dest = out_ + "/joined.mp3";
    const FolderSnapshot before = TakeSnapshot(dir_.path());
    CliRun run =
        Quarnel(Join(dest), limit.blocks ? FileSizeLimit(limit.blocks) : "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quarnel: " + dest + ": cannot write: " + limit.reason + "\n");
    EXPECT_EQ(run.out, "");
    // What was written is the start of the joined file, nothing else.
    std::string written = ReadBytes(dest);
    EXPECT_LT(written.size(), expect.size());
    EXPECT_EQ(expect.compare(0, written.size(), written), 0);
    EXPECT_EQ(Changed(before, {"out", "out/joined.mp3"}),
              std::set<std::string>());
    if (mounted_) umount(out_.c_str());
    mounted_ = false;
    fs::remove_all(out_);
    fs::create_directory(out_);
  }
}

// Runs as an ordinary user: root may write anywhere.
TEST_F(FaultTest, FoldersAndFilesTheUserMayNotWriteOrRead) {
  if (!CanRunAsNobody()) GTEST_SKIP() << "needs root and setpriv";
  chmod(dir_.path().c_str(), 0755);
  const std::string dest = out_ + "/joined.mp3";

  {
    SCOPED_TRACE("read-only output folder");
    chmod(out_.c_str(), 0555);
    const FolderSnapshot before = TakeSnapshot(dir_.path());
    CliRun run = Quarnel(Split(out_), kAsNobody);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quarnel: " + Track(1) + ": cannot write: Permission denied\n");
    run = Quarnel(Join(dest), kAsNobody);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quarnel: " + dest + ": cannot write: Permission denied\n");
    EXPECT_EQ(Changed(before, {}), std::set<std::string>());
  }
  {
    SCOPED_TRACE("read-only track file");
    chmod(out_.c_str(), 0777);
    WriteBytes(Track(2), "someone else's file");
    chmod(Track(2).c_str(), 0444);
    const FolderSnapshot before = TakeSnapshot(dir_.path());
    CliRun run = Quarnel(Split(out_), kAsNobody);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quarnel: " + Track(2) + ": cannot write: Permission denied\n");
    EXPECT_EQ(ReadBytes(Track(1)), reference_[0]);
    EXPECT_EQ(ReadBytes(Track(2)), "someone else's file");
    EXPECT_FALSE(FileExists(Track(3)));
    EXPECT_EQ(Changed(before, {"out/s - 001.mp3"}), std::set<std::string>());
  }
  {
    SCOPED_TRACE("unreadable input");
    chmod(inputs_[1].c_str(), 0600);
    const FolderSnapshot before = TakeSnapshot(dir_.path());
    CliRun run = Quarnel(Join(dest), kAsNobody);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quarnel: " + inputs_[1] + ": cannot read: Permission denied\n");
    EXPECT_FALSE(FileExists(dest));
    EXPECT_EQ(Changed(before, {}), std::set<std::string>());
  }
}

// Causes a fault when a unit is done.
class FaultAfterUnit : public RunControl {
 public:
  FaultAfterUnit(int unit, std::function<void()> fault)
      : unit_(unit), fault_(std::move(fault)) {}
  void UnitDone(int index, const std::string& path) override {
    if (index == unit_) fault_();
  }

 private:
  int unit_;
  std::function<void()> fault_;
};

SplitJob JobFor(const std::string& source, const std::string& folder) {
  File file;
  StreamInfo info;
  file.OpenForRead(source);
  EXPECT_EQ(ProbeStream(file, &info), kProbeOk);
  SplitJob job;
  job.source = source;
  job.name_template = kDefaultNameTemplate;
  job.output_folder = folder + "/";
  job.times = {500, 2000};
  job.bit_rate_kbps = info.bit_rate_kbps;
  job.bit_rate_index = info.bit_rate_index;
  job.first_frame = info.first_frame;
  return job;
}

TEST_F(FaultTest, OutputFolderGoesAwayDuringASplit) {
  const std::string moved = dir_.File("moved");
  struct Case {
    const char* name;
    std::function<void()> fault;
  } cases[] = {
      {"moved", [&] { fs::rename(out_, moved); }},
      {"removed", [&] { fs::remove_all(out_); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FolderSnapshot before = TakeSnapshot(dir_.path());
    FaultAfterUnit control(0, c.fault);
    SplitResult r = RunSplit(JobFor(source_, out_), &control);
    EXPECT_EQ(SplitOutcomeMessage(r.outcome), std::string(kMsgSplitFileError));
    EXPECT_EQ(r.failed_path, Track(2));
    EXPECT_EQ(r.tracks_written, 1);
    EXPECT_FALSE(FileExists(out_));
    if (FileExists(moved)) {
      EXPECT_EQ(ReadBytes(moved + "/s - 001.mp3"), reference_[0]);
    }
    EXPECT_EQ(Changed(before, {"out", "moved", "moved/s - 001.mp3"}),
              std::set<std::string>());
    fs::remove_all(moved);
    fs::create_directory(out_);
  }
}

// The run holds the source open: a source deleted or renamed under it is
// still read to its end.
TEST_F(FaultTest, SourceThatDisappearsDuringASplitIsReadToTheEnd) {
  const std::string bytes = ReadBytes(source_);
  FaultAfterUnit control(0, [&] {
    fs::rename(source_, dir_.File("gone"));
    fs::remove(dir_.File("gone"));
  });
  SplitResult r = RunSplit(JobFor(source_, out_), &control);
  EXPECT_EQ(SplitOutcomeMessage(r.outcome), std::string(kMsgSplitCompleted));
  ExpectWholeTracks(3);
}

TEST_F(FaultTest, InputThatGoesAwayDuringAJoinStopsItThere) {
  struct Case {
    const char* name;
    std::function<void()> fault;
  } cases[] = {
      {"deleted", [&] { fs::remove(inputs_[1]); }},
      {"replaced by a folder",
       [&] {
         fs::remove(inputs_[1]);
         fs::create_directory(inputs_[1]);
       }},
  };
  const std::string saved = ReadBytes(inputs_[1]);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dest = out_ + "/joined.mp3";
    const FolderSnapshot before = TakeSnapshot(dir_.path());
    // The first case writes a new destination, which keeps what was
    // joined; the second replaces it, and it stays as it was.
    const bool existed = FileExists(dest);
    FaultAfterUnit control(0, c.fault);
    JoinResult r = RunJoin({dest, inputs_}, &control);
    EXPECT_EQ(JoinOutcomeMessage(r),
              WithPath(existed ? kMsgJoinInputErrorKept : kMsgJoinInputError,
                       inputs_[1]));
    EXPECT_EQ(ReadBytes(dest), input_audio_[0]);
    EXPECT_EQ(Changed(before, {"out/joined.mp3", "in2.mp3"}),
              std::set<std::string>());
    fs::remove_all(inputs_[1]);
    WriteBytes(inputs_[1], saved);
  }
}

}  // namespace

#endif  // _WIN32
