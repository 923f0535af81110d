// Faults of the disk and of the file system during a run: a full disk, a
// folder or file the user may not write, files that go away under a run,
// and the program stopped by a signal. Each run must end with the right
// message, keep the tracks already written whole, claim no success, leave
// every source and input as it was, and leave no file that was never
// finished under a final name. The command-line tool is run as a user
// would; the runs that need a fault at a chosen moment use the engines with
// a RunControl that causes it, or stop the program at a state the test
// waits for.

#ifndef _WIN32

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/message_format.h"
#include "cli/cli_messages.h"
#include "gui/messages.h"
#include "gui/outcome_messages.h"
#include "join/join_engine.h"
#include "platform/file.h"
#include "split/split_engine.h"
#include "split/stream_probe.h"
#include "split/track_names.h"
#include "support/folder_snapshot.h"
#include "support/message_text.h"
#include "support/mp3_builder.h"
#include "support/recorder.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string Audio(int frames) { return Frames(FrameSpec(), frames); }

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

// A file of at most `blocks` 512-byte blocks per file for the program,
// which ignores SIGXFSZ itself: a write beyond gets EFBIG, as from a full
// disk.
std::string FileSizeLimit(int blocks) {
  return "ulimit -f " + std::to_string(blocks) + ";";
}

// An ordinary user, as CI runs the tests as root.
constexpr char kAsUser[] =
    "umask 027; setpriv --reuid=1000 --regid=1000 --clear-groups";

// The temporary files of unfinished outputs in `folder`.
std::vector<std::string> TemporaryFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name[0] == '.' && name.find(".quarnel-") != std::string::npos &&
        name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0) {
      names.push_back(name);
    }
  }
  return names;
}

// The sizes of the files that the process `pid` holds open in `folder`,
// named or not: the outputs it is writing.
std::vector<int64_t> OpenOutputs(pid_t pid, const std::string& folder) {
  std::vector<int64_t> sizes;
  std::error_code error;
  const std::string prefix = fs::weakly_canonical(folder, error).string() + "/";
  fs::directory_iterator entry(fs::path("/proc") / std::to_string(pid) / "fd",
                               error);
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    std::error_code gone;
    const std::string target = fs::read_symlink(entry->path(), gone).string();
    struct stat st;
    if (!gone && target.compare(0, prefix.size(), prefix) == 0 &&
        stat(entry->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      sizes.push_back(static_cast<int64_t>(st.st_size));
    }
  }
  return sizes;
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
      CliRun run =
          Quarnel(args, limit.blocks ? FileSizeLimit(limit.blocks) : "");
      EXPECT_EQ(run.status, 1);
      const int failed =
          *walked && limit.tmpfs_size && !FileExists(Track(1)) ? 1 : 2;
      EXPECT_EQ(run.err, "quarnel: " + Track(failed) +
                             ": cannot write: " + limit.reason + "\n");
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
    EXPECT_EQ(run.err,
              "quarnel: " + dest + ": cannot write: " + limit.reason + "\n");
    EXPECT_EQ(run.out, "");
    // A failed join leaves no destination.
    EXPECT_FALSE(FileExists(dest));
    EXPECT_EQ(Changed(before, {}), std::set<std::string>());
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
    EXPECT_EQ(run.err,
              "quarnel: " + Track(1) + ": cannot write: Permission denied\n");
    run = Quarnel(Join(dest), kAsNobody);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "quarnel: " + dest + ": cannot write: Permission denied\n");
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
    EXPECT_EQ(run.err,
              "quarnel: " + Track(2) + ": cannot write: Permission denied\n");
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
    EXPECT_EQ(run.err,
              "quarnel: " + inputs_[1] + ": cannot read: Permission denied\n");
    EXPECT_FALSE(FileExists(dest));
    EXPECT_EQ(Changed(before, {}), std::set<std::string>());
  }
}

// A run control that causes `fault` when the first unit is done.
Recorder FaultAfterFirstUnit(std::function<void()> fault) {
  Recorder control;
  control.on_done = [fault](int index) {
    if (index == 0) fault();
  };
  return control;
}

SplitJob JobFor(const std::string& source, const std::string& folder) {
  File file;
  StreamInfo info;
  file.OpenForRead(source);
  EXPECT_EQ(ProbeStream(file, &info), kProbeOk);
  SplitJob job;
  job.source = source;
  job.name_template = kDefaultNameTemplate;
  job.output_folder = folder + "/";
  job.tracks = TracksOfTimes({500, 2000}, false, 0);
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
    Recorder control = FaultAfterFirstUnit(c.fault);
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

// A join that fails after its destination's folder was moved removes what
// it wrote from the folder where it went: the moved folder holds the old
// destination as it was, and no temporary file.
TEST_F(FaultTest, JoinThatFailsAfterItsFolderMovedLeavesNoTemporaryFile) {
  const std::string moved = dir_.File("moved");
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "existing destination" : "new destination");
    const std::string dest = out_ + "/all.mp3";
    if (existing) WriteBytes(dest, "old bytes");
    JoinJob job;
    job.destination = dest;
    job.inputs = inputs_;
    const std::string saved = ReadBytes(inputs_[2]);
    Recorder control;
    control.on_unit = [&](int index) {
      if (index != 1) return;
      fs::rename(out_, moved);
      fs::remove(inputs_[2]);
    };
    JoinResult r = RunJoin(job, &control);
    EXPECT_EQ(r.outcome, JoinOutcome::kInputError);
    EXPECT_EQ(r.failed_path, inputs_[2]);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(moved)) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, existing ? std::vector<std::string>{"all.mp3"}
                              : std::vector<std::string>{});
    if (existing) {
      EXPECT_EQ(ReadBytes(moved + "/all.mp3"), "old bytes");
    }
    fs::remove_all(moved);
    fs::create_directory(out_);
    WriteBytes(inputs_[2], saved);
  }
}

// The run holds the source open: a source deleted or renamed under it is
// still read to its end.
TEST_F(FaultTest, SourceThatDisappearsDuringASplitIsReadToTheEnd) {
  const std::string bytes = ReadBytes(source_);
  Recorder control = FaultAfterFirstUnit([&] {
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
    // The first case would write a new destination, which is not made;
    // the second replaces one, which stays as it was.
    const bool existed = FileExists(dest);
    const std::string old = existed ? ReadBytes(dest) : "";
    Recorder control = FaultAfterFirstUnit(c.fault);
    JoinResult r = RunJoin({dest, inputs_}, &control);
    EXPECT_EQ(r.outcome, JoinOutcome::kInputError);
    EXPECT_EQ(r.failed_path, inputs_[1]);
    EXPECT_FALSE(r.failed_reason.empty());
    EXPECT_EQ(JoinOutcomeMessage(r),
              MessageWith(kMsgJoinInputError, inputs_[1], r.failed_reason));
    EXPECT_EQ(FileExists(dest), existed);
    if (existed) {
      EXPECT_EQ(ReadBytes(dest), old);
    }
    EXPECT_EQ(Changed(before, {"in2.mp3"}), std::set<std::string>());
    WriteBytes(dest, "the user's old destination");
    fs::remove_all(inputs_[1]);
    WriteBytes(inputs_[1], saved);
  }
}

// A quarnel started directly, so that the test can stop it at a state it
// waits for, and signal it there.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::string& err_path) {
    std::vector<std::string> argv = {QUARNEL_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
      int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(err, 2);
      std::vector<char*> words;
      for (std::string& a : argv) words.push_back(&a[0]);
      words.push_back(nullptr);
      execv(words[0], words.data());
      _exit(127);
    }
  }
  ~Child() {
    if (!ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Watches the running program until `state` holds, stops it, and leaves
  // it stopped if `state` still holds then. False when it ended before.
  bool StopWhen(const std::function<bool()>& state) {
    for (;;) {
      if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        ended_ = true;
        return false;
      }
      if (!state()) continue;
      kill(pid_, SIGSTOP);
      if (waitpid(pid_, &status_, WUNTRACED) != pid_ || !WIFSTOPPED(status_)) {
        ended_ = true;
        return false;
      }
      if (state()) return true;
      kill(pid_, SIGCONT);
    }
  }
  void Signal(int signal_number) { kill(pid_, signal_number); }
  // The outputs it holds open in `folder` (OpenOutputs).
  std::vector<int64_t> Outputs(const std::string& folder) const {
    return OpenOutputs(pid_, folder);
  }
  void Resume() { kill(pid_, SIGCONT); }
  // Lets the stopped program go on, and waits for its end.
  int Finish() {
    kill(pid_, SIGCONT);
    waitpid(pid_, &status_, 0);
    ended_ = true;
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
};

// A split of 60 MB into 7 tracks, long enough to be caught in the middle.
class StopTest : public FaultTest {
 protected:
  void SetUp() override {
    FaultTest::SetUp();
    long_ = dir_.File("long.mp3");
    WriteBytes(long_, Audio(144000) + Id3v1Tag());
    const std::string ref = dir_.File("longref");
    fs::create_directory(ref);
    ASSERT_EQ(Quarnel(LongSplit(ref)).status, 0);
    for (int k = 1; k <= 7; ++k) {
      long_reference_.push_back(ReadBytes(LongTrack(ref, k)));
    }
  }
  std::vector<std::string> LongSplit(const std::string& folder) const {
    return {"split", long_, "10:00", "--equal", "--out", folder};
  }
  std::string LongTrack(const std::string& folder, int k) const {
    return folder + "/long - 00" + std::to_string(k) + ".mp3";
  }
  // The tracks in place in `out_`, checked whole and numbered from 1.
  int WholeTracksInPlace() {
    int in_place = 0;
    for (int k = 1; k <= 7; ++k) {
      if (!FileExists(LongTrack(out_, k))) continue;
      EXPECT_EQ(k, in_place + 1) << "a track in place after a missing one";
      EXPECT_TRUE(ReadBytes(LongTrack(out_, k)) == long_reference_[k - 1])
          << "track " << k << " is not whole";
      ++in_place;
    }
    return in_place;
  }

  std::string long_;
  std::vector<std::string> long_reference_;
};

// Stopped while a track is written, or once track 3 is in place: the
// tracks in place stay whole, no other track goes in place, and the
// temporary files go, but after SIGKILL, which leaves them for the next
// run to remove where a track is written under a temporary name (where
// the file system makes no files without a name).
TEST_F(StopTest, HardStopLeavesOnlyWholeTracks) {
  const struct {
    const char* name;
    std::vector<int> signals;  // all but the last after the first's notice
  } kStops[] = {
      {"Ctrl-C twice", {SIGINT, SIGINT}},
      {"SIGTERM", {SIGTERM}},
      {"SIGHUP", {SIGHUP}},
      {"SIGKILL", {SIGKILL}},
  };
  std::unique_ptr<Child> child;
  const struct {
    const char* name;
    std::function<bool()> holds;
  } kStates[] = {
      {"track 2 being written",
       [&] {
         return FileExists(LongTrack(out_, 1)) &&
                !FileExists(LongTrack(out_, 2)) &&
                child->Outputs(out_).size() == 1;
       }},
      {"track 3 in place, track 4 being written",
       [&] {
         return FileExists(LongTrack(out_, 3)) &&
                !FileExists(LongTrack(out_, 4)) &&
                child->Outputs(out_).size() == 1;
       }},
  };
  const std::string err = dir_.File("err.txt");
  const bool unnamed = MakesUnnamedFiles(out_);
  for (const auto& state : kStates) {
    for (const auto& stop : kStops) {
      SCOPED_TRACE(std::string(state.name) + ", " + stop.name);
      // A track takes a few milliseconds: a run whose state went by
      // unseen (a busy machine), or whose track in progress ended before
      // the second Ctrl-C, is tried again.
      bool caught = false;
      for (int attempt = 0; !caught && attempt < 100; ++attempt) {
        fs::remove_all(out_);
        fs::create_directory(out_);
        child = std::make_unique<Child>(LongSplit(out_), err);
        caught = child->StopWhen(state.holds);
        for (size_t i = 0; caught && i + 1 < stop.signals.size(); ++i) {
          child->Signal(stop.signals[i]);
          child->Resume();
          caught = child->StopWhen([&] {
            return state.holds() &&
                   ReadBytes(err).find(kCliStopping) != std::string::npos;
          });
        }
      }
      ASSERT_TRUE(caught) << "the state was never seen";
      const int in_place = WholeTracksInPlace();
      const bool writing = !child->Outputs(out_).empty();
      child->Signal(stop.signals.back());
      const int status = child->Finish();
      ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
      EXPECT_EQ(WTERMSIG(status), stop.signals.back());
      EXPECT_EQ(WholeTracksInPlace(), in_place);
      if (stop.signals.back() != SIGKILL) {
        EXPECT_EQ(TemporaryFiles(out_), std::vector<std::string>());
        continue;
      }
      EXPECT_EQ(!TemporaryFiles(out_).empty(), writing && !unnamed);
      ASSERT_EQ(Quarnel(LongSplit(out_)).status, 0);
      EXPECT_EQ(WholeTracksInPlace(), 7);
      EXPECT_EQ(TemporaryFiles(out_), std::vector<std::string>());
    }
  }
}

// One Ctrl-C while track 1 is being written in a walked split (whose tagged
// tracks go in place once the walk has counted them), and once track 1 is
// in place in a byte-range split: the track begun by then is finished (no
// track begun later), and the run ends stopped with status 130.
TEST_F(StopTest, OneCtrlCEndsAfterTheTrackInProgress) {
  const std::string err = dir_.File("err.txt");
  for (bool walked : {false, true}) {
    SCOPED_TRACE(walked ? "walked" : "byte ranges");
    std::vector<std::string> args = LongSplit(out_);
    if (walked) args.push_back("--gapless");
    const std::string ref = dir_.File(walked ? "ref-walked" : "ref-ranges");
    std::vector<std::string> ref_args = args;
    ref_args[ref_args.size() - (walked ? 2 : 1)] = ref;
    ASSERT_EQ(Quarnel(ref_args).status, 0);
    std::unique_ptr<Child> child;
    bool caught = false;
    // The walk writes its tracks in order: the one output is track 1's.
    auto first_written = [&] {
      return child->Outputs(out_).size() == 1 &&
             !FileExists(LongTrack(out_, 1));
    };
    auto first_in_place = [&] {
      return FileExists(LongTrack(out_, 1)) && !FileExists(LongTrack(out_, 2));
    };
    for (int attempt = 0; !caught && attempt < 100; ++attempt) {
      fs::remove_all(out_);
      fs::create_directory(out_);
      child = std::make_unique<Child>(args, err);
      caught = child->StopWhen(walked ? std::function<bool()>(first_written)
                                      : first_in_place);
    }
    ASSERT_TRUE(caught) << "the state was never seen";
    const int begun =
        walked ? 1 : 1 + static_cast<int>(child->Outputs(out_).size());
    child->Signal(SIGINT);
    const int status = child->Finish();
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 130);
    int kept = 0;
    while (kept < 7 && FileExists(LongTrack(out_, kept + 1))) ++kept;
    // The track whose file was there when the signal came is finished; one
    // whose file is about to be made may be too. Caught between a track's
    // rename and the next one's file, the split has no track in progress.
    EXPECT_GE(kept, begun > 1 ? 2 : 1);
    EXPECT_LE(kept, begun + 1);
    for (int k = 1; k <= 7; ++k) {
      if (k <= kept) {
        EXPECT_TRUE(ReadBytes(LongTrack(out_, k)) ==
                    ReadBytes(LongTrack(ref, k)))
            << k;
      } else {
        EXPECT_FALSE(FileExists(LongTrack(out_, k))) << k;
      }
    }
    const std::string said = ReadBytes(err);
    EXPECT_NE(said.find(kCliStopping), std::string::npos) << said;
    EXPECT_NE(said.find("stopped; tracks written: " + std::to_string(kept)),
              std::string::npos)
        << said;
    EXPECT_EQ(TemporaryFiles(out_), std::vector<std::string>());
  }
}

// A join of three 60 MB inputs stopped while the second is copied: no new
// file appears, an old one stays as it was, and no temporary file stays.
// A first Ctrl-C stops a join at once, saying so, and ends with status 130.
TEST_F(StopTest, StoppedJoinLeavesNoNewFileAndAnOldOneAsItWas) {
  const std::string err = dir_.File("err.txt");
  const std::string dest = out_ + "/all.mp3";
  const int64_t input_size = static_cast<int64_t>(fs::file_size(long_));
  for (bool existing : {false, true}) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(existing ? "existing, " : "new, ") +
                   strsignal(signal_number));
      std::unique_ptr<Child> child;
      auto second_input = [&] {
        const std::vector<int64_t> outputs = child->Outputs(out_);
        return outputs.size() == 1 && outputs[0] > input_size;
      };
      bool caught = false;
      for (int attempt = 0; !caught && attempt < 100; ++attempt) {
        fs::remove_all(out_);
        fs::create_directory(out_);
        if (existing) WriteBytes(dest, "old bytes");
        child = std::make_unique<Child>(
            std::vector<std::string>{"join", "--out", dest, long_, long_,
                                     long_},
            err);
        caught = child->StopWhen(second_input);
      }
      ASSERT_TRUE(caught) << "the state was never seen";
      child->Signal(signal_number);
      const int status = child->Finish();
      if (signal_number == SIGINT) {
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 130);
        const std::string said = ReadBytes(err);
        EXPECT_NE(said.find(kCliStoppingAtOnce), std::string::npos) << said;
        EXPECT_NE(said.find(dest + ": stopped; nothing written"),
                  std::string::npos)
            << said;
      } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal_number);
      }
      if (existing) {
        EXPECT_EQ(ReadBytes(dest), "old bytes");
      } else {
        EXPECT_FALSE(FileExists(dest));
      }
      EXPECT_EQ(TemporaryFiles(out_), std::vector<std::string>());
    }
  }
}

struct Access {
  mode_t mode;
  uid_t owner;
  gid_t group;
  bool link;
};

Access AccessOf(const std::string& path) {
  struct stat st = {};
  lstat(path.c_str(), &st);
  Access a{static_cast<mode_t>(st.st_mode & 07777), st.st_uid, st.st_gid,
           S_ISLNK(st.st_mode)};
  if (a.link) {
    stat(path.c_str(), &st);
    a.mode = st.st_mode & 07777;
  }
  return a;
}

// A replaced track keeps the access of the file it replaces, but the
// set-id bits where its owner or group cannot be kept; a new one gets the
// mode that the user's umask gives (027 here).
TEST_F(FaultTest, ReplacedFilesKeepTheirModeOwnerAndGroup) {
  if (geteuid() != 0 ||
      system((std::string(kAsUser) + " true 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "needs root and setpriv";
  }
  chmod(dir_.path().c_str(), 0755);
  chown(out_.c_str(), 1000, 1000);
  {
    SCOPED_TRACE("an ordinary user");
    WriteBytes(Track(2), "the user's private file");
    chown(Track(2).c_str(), 1000, 1000);
    chmod(Track(2).c_str(), 0600);
    CliRun run = Quarnel(Split(out_), kAsUser);
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectWholeTracks(3);
    EXPECT_EQ(AccessOf(Track(1)).mode, 0640u);
    EXPECT_EQ(AccessOf(Track(2)).mode, 0600u);
    EXPECT_EQ(AccessOf(Track(2)).owner, 1000u);
  }
  {
    // The owner and group cannot be kept: the permission bits stay, the
    // set-id bits go, as with cp -p.
    SCOPED_TRACE(
        "an ordinary user, over another user's file in a folder open to all");
    chmod(out_.c_str(), 0777);
    WriteBytes(Track(1), "another user's file");
    chown(Track(1).c_str(), 1001, 1001);
    chmod(Track(1).c_str(), 06666);
    CliRun run = Quarnel(Split(out_), kAsUser);
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectWholeTracks(3);
    const Access a = AccessOf(Track(1));
    EXPECT_EQ(a.mode, 0666u);
    EXPECT_EQ(a.owner, 1000u);
    EXPECT_EQ(a.group, 1000u);
    chmod(out_.c_str(), 0755);
  }
  {
    SCOPED_TRACE("root, over another user's file");
    WriteBytes(Track(3), "another user's file");
    chown(Track(3).c_str(), 1000, 1000);
    chmod(Track(3).c_str(), 0640);
    CliRun run = Quarnel(Split(out_));
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectWholeTracks(3);
    const Access a = AccessOf(Track(3));
    EXPECT_EQ(a.mode, 0640u);
    EXPECT_EQ(a.owner, 1000u);
    EXPECT_EQ(a.group, 1000u);
  }
  EXPECT_EQ(TemporaryFiles(out_), std::vector<std::string>());
}

// What `command` prints on standard output.
std::string Output(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return text;
  char chunk[512];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
  pclose(pipe);
  return text;
}

// The access list of `path` as getfacl tells it, without the name.
std::string AclOf(const std::string& path) {
  return Output("getfacl --omit-header --absolute-names " + ShellQuote(path) +
                " 2>&1");
}

// A file replaced by a join keeps its access list (users and groups named
// in it keep their access, the owning group gets none of the mask) and its
// extended attributes; a new track in a folder with a default access list
// gets the list that touch gives a new file there.
TEST_F(FaultTest, ReplacedFilesKeepTheirAccessListAndAttributes) {
  const std::string dest = dir_.File("all.mp3");
  WriteBytes(dest, "the user's file");
  chmod(dest.c_str(), 0640);
  if (system(
          ("setfacl -m u:1000:rw,g:1001:r " + ShellQuote(dest) + " 2>/dev/null")
              .c_str()) != 0 ||
      system(
          ("setfattr -n user.note -v kept " + ShellQuote(dest) + " 2>/dev/null")
              .c_str()) != 0) {
    GTEST_SKIP() << "needs setfacl and setfattr, and a file system with both";
  }
  const std::string acl = AclOf(dest);
  ASSERT_NE(acl.find("group::r--"), std::string::npos) << acl;
  CliRun run = Quarnel(Join(dest));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadBytes(dest),
            input_audio_[0] + input_audio_[1] + input_audio_[2]);
  EXPECT_EQ(AclOf(dest), acl);
  EXPECT_EQ(AccessOf(dest).mode, 0660u);  // the mask, as before
  EXPECT_EQ(Output("getfattr --absolute-names --only-values -n user.note " +
                   ShellQuote(dest)),
            "kept");

  ASSERT_EQ(system(("setfacl -d -m u:1000:rw " + ShellQuote(out_)).c_str()), 0);
  const std::string touched = out_ + "/touched";
  ASSERT_EQ(system(("touch " + ShellQuote(touched)).c_str()), 0);
  run = Quarnel(Split(out_));
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectWholeTracks(3);
  EXPECT_NE(AclOf(touched).find("mask::rw-"), std::string::npos)
      << AclOf(touched);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(AclOf(Track(k)), AclOf(touched)) << k;
}

// A symbolic link as a track's name stays a link; the file it leads to
// gets the track, and so does a missing one that it names.
TEST_F(FaultTest, LinkedTracksWriteTheFileTheLinkNames) {
  const std::string elsewhere = dir_.File("elsewhere");
  fs::create_directory(elsewhere);
  WriteBytes(elsewhere + "/kept.mp3", "old bytes");
  chmod((elsewhere + "/kept.mp3").c_str(), 0604);
  fs::create_symlink("../elsewhere/kept.mp3", Track(1));
  fs::create_symlink(elsewhere + "/new.mp3", Track(2));
  CliRun run = Quarnel(Split(out_));
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectWholeTracks(3);
  EXPECT_TRUE(AccessOf(Track(1)).link);
  EXPECT_TRUE(AccessOf(Track(2)).link);
  EXPECT_EQ(AccessOf(Track(1)).mode, 0604u);
  EXPECT_EQ(ReadBytes(elsewhere + "/kept.mp3"), reference_[0]);
  EXPECT_EQ(ReadBytes(elsewhere + "/new.mp3"), reference_[1]);
  EXPECT_EQ(TemporaryFiles(elsewhere), std::vector<std::string>());
}

// Another user's link in a sticky folder that all may write (as in /tmp)
// is not followed, as the system would not follow it either: the file it
// names stays as it was.
TEST_F(FaultTest, AnotherUsersLinkInAStickyFolderIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make another user's link";
  chmod(out_.c_str(), 01777);
  const std::string victim = dir_.File("victim.mp3");
  WriteBytes(victim, "not to be touched");
  fs::create_symlink(victim, Track(1));
  ASSERT_EQ(lchown(Track(1).c_str(), 1000, 1000), 0);
  CliRun run = Quarnel(Split(out_));
  EXPECT_EQ(ReadBytes(victim), "not to be touched");
  // Root may replace the link itself.
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(AccessOf(Track(1)).link);
  ExpectWholeTracks(3);
  EXPECT_EQ(TemporaryFiles(out_), std::vector<std::string>());
}

// A sheet that cannot be written whole leaves the old one as it was, and
// says why.
TEST_F(FaultTest, CueSheetThatCannotBeWrittenKeepsTheOldOne) {
  // A sheet of 1.5 KB, its messages within a limit of 512 bytes.
  const std::string sheet = out_ + "/s.cue";
  std::vector<std::string> args = {"cue", source_, "--out", sheet};
  for (int t = 1; t <= 20; ++t)
    args.push_back((t < 10 ? "0:0" : "0:") + std::to_string(t));
  const DiskLimit kLimits[] = {
      {"file size limit", nullptr, 1, "File too large"},
      {"full file system", "size=64k", 0, "No space left on device"},
  };
  for (const DiskLimit& limit : kLimits) {
    SCOPED_TRACE(limit.name);
    if (limit.tmpfs_size && !MountSmallDisk(limit.tmpfs_size)) {
      GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    WriteBytes(sheet, "the user's sheet");
    if (limit.tmpfs_size) {
      // Whatever room is left, taken.
      FILE* fill = fopen((out_ + "/fill").c_str(), "wb");
      const std::string block(4096, 'x');
      while (fill &&
             fwrite(block.data(), 1, block.size(), fill) == block.size() &&
             fflush(fill) == 0) {
      }
      if (fill) fclose(fill);
    }
    const FolderSnapshot before = TakeSnapshot(dir_.path());
    CliRun run = Quarnel(args, limit.blocks ? FileSizeLimit(limit.blocks) : "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "quarnel: " + sheet + ": cannot write: " + limit.reason + "\n");
    EXPECT_EQ(Changed(before, {}), std::set<std::string>());
  }
}

}  // namespace

#endif  // _WIN32
