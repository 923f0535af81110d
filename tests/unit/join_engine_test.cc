#include "join/join_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include "platform/file.h"
#include "support/mp3_builder.h"
#include "support/temp_dir.h"

namespace {

std::string Bytes(size_t n, char fill) { return std::string(n, fill); }

std::string Tagged(const std::string& body) { return body + Id3v1Tag("T"); }

class Recorder : public RunControl {
 public:
  int stop_before = -1;
  int abort_in = -1;
  bool started = false;
  int polls = 0;
  int current = -1;
  std::vector<int> done;
  std::vector<int64_t> progress;
  int64_t total = -1;

  void Started() override { started = true; }
  bool ShouldContinue() override { return polls++ != stop_before; }
  bool ShouldAbort() override { return current == abort_in; }
  void UnitStarted(int index, const std::string& path) override {
    current = index;
  }
  void UnitDone(int index, const std::string& path) override {
    done.push_back(index);
  }
  void Progress(int64_t value, int64_t all) override {
    progress.push_back(value);
    total = all;
  }
};

class JoinEngineTest : public ::testing::Test {
 protected:
  // Writes the inputs as 1.mp3, 2.mp3 ... and returns a job that joins
  // them, in that order, into out.mp3.
  JoinJob Prepare(const std::vector<std::string>& contents) {
    JoinJob job;
    job.destination = dir().File("out.mp3");
    for (size_t i = 0; i < contents.size(); ++i) {
      job.inputs.push_back(dir().File(std::to_string(i + 1) + ".mp3"));
      WriteBytes(job.inputs.back(), contents[i]);
    }
    return job;
  }

  const TempDir& dir() { return *dir_; }
  void NewFolder() { dir_ = std::make_unique<TempDir>(); }

 private:
  std::unique_ptr<TempDir> dir_ = std::make_unique<TempDir>();
};

struct JoinCase {
  const char* name;
  std::vector<std::string> inputs;
  std::vector<std::string> joined;  // the parts the destination consists of
};

std::vector<JoinCase> JoinCases() {
  FrameSpec f;  // 128 kbps, 44.1 kHz: 417-byte frames
  const std::string audio = Frames(f, 10);
  const std::string id3 = Id3v2Block(2000, 0x11);
  const std::string lower_tag = "tag" + Bytes(125, 't');
  const std::string tag128 = Id3v1Tag("only a tag");
  return {
      {"two tagged lose 128 bytes each",
       {Tagged(Bytes(1000, 'a')), Tagged(Bytes(3000, 'b'))},
       {Bytes(1000, 'a'), Bytes(3000, 'b')}},
      {"two untagged are copied whole",
       {Bytes(1000, 'a'), Bytes(3000, 'b')},
       {Bytes(1000, 'a'), Bytes(3000, 'b')}},
      {"lower-case tag is no tag",
       {Bytes(500, 'a') + lower_tag, Tagged(Bytes(10, 'b'))},
       {Bytes(500, 'a') + lower_tag, Bytes(10, 'b')}},
      {"128-byte input is copied whole",
       {tag128, Tagged(Bytes(10, 'b'))},
       {tag128, Bytes(10, 'b')}},
      {"short and empty inputs are copied whole",
       {Bytes(127, 'a'), "", "TAG", Bytes(5, 'c')},
       {Bytes(127, 'a'), "TAG", Bytes(5, 'c')}},
      {"copy-chunk sizes",
       {Tagged(Bytes(10240, 'a')), Tagged(Bytes(20480, 'b')), Bytes(10240, 'c')},
       {Bytes(10240, 'a'), Bytes(20480, 'b'), Bytes(10240, 'c')}},
      {"ID3v2 block stays",
       {Tagged(id3 + audio), Tagged(audio)},
       {id3 + audio, audio}},
      {"leading Info and Xing frames are left out",
       {Tagged(id3 + XingFrame(f, "Info") + audio), XingFrame(f, "Xing") + audio},
       {id3 + audio, audio}},
      {"an Info frame that is not the first frame stays",
       {Frame(f) + XingFrame(f, "Info") + audio, audio},
       {Frame(f) + XingFrame(f, "Info") + audio, audio}},
      {"text that merely contains Info stays",
       {"Info Info Info" + Bytes(300, ' '), audio},
       {"Info Info Info" + Bytes(300, ' '), audio}},
  };
}

TEST_F(JoinEngineTest, JoinedFileIsTheInputsWithoutTheirTags) {
  for (const JoinCase& c : JoinCases()) {
    SCOPED_TRACE(c.name);
    NewFolder();
    JoinJob job = Prepare(c.inputs);
    Recorder rec;
    JoinResult r = RunJoin(job, &rec);
    ASSERT_EQ(r.outcome, JoinOutcome::kCompleted);
    EXPECT_EQ(r.inputs_done, static_cast<int>(c.inputs.size()));
    std::string expected;
    for (const std::string& part : c.joined) expected += part;
    std::string joined = ReadBytes(job.destination);
    EXPECT_EQ(joined.size(), expected.size());
    EXPECT_TRUE(joined == expected);
    EXPECT_EQ(JoinOutcomeMessage(r), "Track joining completed successfully.");
    EXPECT_FALSE(JoinOutcomeIsWarning(r.outcome));
    EXPECT_EQ(rec.polls, static_cast<int>(c.inputs.size()));
  }
}

TEST_F(JoinEngineTest, SameFileListedTwiceIsCopiedTwice) {
  JoinJob job = Prepare({Tagged("abc")});
  job.inputs.push_back(job.inputs[0]);
  ASSERT_EQ(RunJoin(job, nullptr).outcome, JoinOutcome::kCompleted);
  EXPECT_EQ(ReadBytes(job.destination), "abcabc");
}

TEST_F(JoinEngineTest, DestinationThatIsAnInputIsRefusedAndKept) {
  std::filesystem::create_directory(dir().File("sub"));
  JoinJob base = Prepare({Tagged("first"), Tagged("second")});
  const std::string second = base.inputs[1];
  const std::string link = dir().File("link.mp3");
  std::error_code ec;
  std::filesystem::create_hard_link(second, link, ec);
  struct Alias {
    const char* name;
    std::string destination;
  };
  std::vector<Alias> aliases = {
      {"same path", second},
      {"through ..", dir().File("sub") + kPathSeparator + ".." +
                         kPathSeparator + "2.mp3"},
  };
  if (!ec) aliases.push_back({"hard link", link});
#ifdef _WIN32
  aliases.push_back({"other case", dir().File("2.MP3")});
#endif
  for (const Alias& a : aliases) {
    SCOPED_TRACE(a.name);
    JoinJob job = base;
    job.destination = a.destination;
    Recorder rec;
    JoinResult r = RunJoin(job, &rec);
    EXPECT_EQ(r.outcome, JoinOutcome::kDestinationIsInput);
    EXPECT_EQ(r.failed_path, second);
    EXPECT_EQ(JoinOutcomeMessage(r),
              "The destination file is also one of the tracks to join:\n" +
                  second + "\n\nPlease choose another destination file.");
    EXPECT_TRUE(JoinOutcomeIsWarning(r.outcome));
    EXPECT_FALSE(rec.started);
    EXPECT_EQ(ReadBytes(second), Tagged("second"));
  }
  if (ec) GTEST_SKIP() << "no hard links here: " << ec.message();
}

TEST_F(JoinEngineTest, UnusableInputStopsTheRunAndIsNamed) {
  std::filesystem::create_directory(dir().File("folder.mp3"));
  for (const char* bad : {"gone.mp3", "folder.mp3"}) {
    SCOPED_TRACE(bad);
    JoinJob job = Prepare({Tagged("first"), "unused", "third"});
    job.inputs[1] = dir().File(bad);
    Recorder rec;
    JoinResult r = RunJoin(job, &rec);
    EXPECT_EQ(r.outcome, JoinOutcome::kInputError);
    EXPECT_EQ(r.inputs_done, 1);
    EXPECT_EQ(r.failed_path, job.inputs[1]);
    EXPECT_EQ(JoinOutcomeMessage(r),
              "This track could not be read:\n" + job.inputs[1] +
                  "\n\nJoining has stopped; the destination file is "
                  "incomplete.");
    EXPECT_EQ(ReadBytes(job.destination), "first");
    EXPECT_EQ(rec.done, std::vector<int>{0});
  }
}

TEST_F(JoinEngineTest, DestinationThatCannotBeCreated) {
  std::filesystem::create_directory(dir().File("folder.mp3"));
  JoinJob base = Prepare({"a", "b"});
  for (const std::string& dest :
       {dir().File("folder.mp3"),
        dir().File("missing") + kPathSeparator + "out.mp3"}) {
    SCOPED_TRACE(dest);
    JoinJob job = base;
    job.destination = dest;
    Recorder rec;
    JoinResult r = RunJoin(job, &rec);
    EXPECT_EQ(r.outcome, JoinOutcome::kCreateError);
    EXPECT_EQ(JoinOutcomeMessage(r),
              "The destination file could not be created:\n" + dest +
                  "\n\nNothing has been joined.");
    EXPECT_FALSE(rec.started);
  }
}

TEST_F(JoinEngineTest, MissingInputs) {
  JoinJob two = Prepare({"a", "b"});
  JoinJob no_destination = two;
  no_destination.destination.clear();
  JoinJob one = two;
  one.inputs.pop_back();
  for (const JoinJob& job : {no_destination, one}) {
    Recorder rec;
    JoinResult r = RunJoin(job, &rec);
    EXPECT_EQ(r.outcome, JoinOutcome::kMissingInput);
    EXPECT_EQ(JoinOutcomeMessage(r),
              "Please select a destination file and fill in the track list "
              "with two or more items for joining.");
    EXPECT_FALSE(rec.started);
  }
  EXPECT_FALSE(FileExists(two.destination));
}

// The progress bar cannot weigh inputs it has not opened yet, so every input
// moves it by the same share, however long; it ends full.
TEST_F(JoinEngineTest, ProgressGivesEveryInputAnEqualShare) {
  JoinJob job = Prepare({Tagged(std::string(3000, 'a')), "b",
                         std::string(70000, 'c')});
  Recorder rec;
  ASSERT_EQ(RunJoin(job, &rec).outcome, JoinOutcome::kCompleted);
  ASSERT_EQ(rec.progress.size(), 3u);
  EXPECT_EQ(rec.progress[1] - rec.progress[0], rec.progress[0]);
  EXPECT_EQ(rec.progress[2] - rec.progress[1], rec.progress[0]);
  EXPECT_EQ(rec.progress[2], rec.total);
}

struct StopCase {
  int stop_before;
  JoinOutcome outcome;
  const char* joined;
};

// A stop asked during input k is seen before input k + 1; one asked
// during the last input is never seen.
static const StopCase kStopCases[] = {
    {0, JoinOutcome::kCancelled, ""},
    {1, JoinOutcome::kCancelled, "a"},
    {2, JoinOutcome::kCancelled, "ab"},
    {3, JoinOutcome::kCompleted, "abc"},
};

TEST_F(JoinEngineTest, StopIsSeenBeforeTheNextInputOnly) {
  for (const StopCase& c : kStopCases) {
    SCOPED_TRACE(c.stop_before);
    NewFolder();
    JoinJob job = Prepare({Tagged("a"), Tagged("b"), Tagged("c")});
    Recorder rec;
    rec.stop_before = c.stop_before;
    JoinResult r = RunJoin(job, &rec);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(ReadBytes(job.destination), c.joined);
    EXPECT_EQ(JoinOutcomeMessage(r).empty(),
              c.outcome == JoinOutcome::kCancelled);
  }
}

TEST_F(JoinEngineTest, AbortEndsMidInputWithoutMessage) {
  JoinJob job = Prepare({Tagged("a"), Tagged("b"), Tagged("c")});
  Recorder rec;
  rec.abort_in = 1;
  JoinResult r = RunJoin(job, &rec);
  EXPECT_EQ(r.outcome, JoinOutcome::kAborted);
  EXPECT_EQ(JoinOutcomeMessage(r), "");
  EXPECT_EQ(ReadBytes(job.destination), "a");
}

#ifndef _WIN32
// A file-size limit makes writes fail even for root, as a full disk would.
TEST_F(JoinEngineTest, FailedWriteIsReportedWithTheDestination) {
  JoinJob job = Prepare({Bytes(3000, 'a'), Bytes(3000, 'b')});
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit limit = saved;
  limit.rlim_cur = 4000;
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &limit);
  JoinResult r = RunJoin(job, nullptr);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(r.outcome, JoinOutcome::kWriteError);
  EXPECT_EQ(r.inputs_done, 1);
  EXPECT_EQ(JoinOutcomeMessage(r),
            "There has been a file error while writing the destination "
            "file:\n" + job.destination +
                "\n\nJoining has stopped; the destination file is incomplete.");
}
#endif

// An input of `size` zero bytes with an ID3v1 tag at its end, computed
// rather than stored.
class TaggedZeros : public ByteSource {
 public:
  explicit TaggedZeros(int64_t size) : size_(size), tag_(Id3v1Tag("big")) {}
  int64_t Size() override { return size_; }
  int64_t ReadAt(int64_t offset, void* buf, size_t n) override {
    uint8_t* out = static_cast<uint8_t*>(buf);
    size_t done = 0;
    for (; done < n && offset + static_cast<int64_t>(done) < size_; ++done) {
      int64_t at = offset + static_cast<int64_t>(done);
      out[done] = at >= size_ - 128 ? tag_[at - (size_ - 128)] : 0;
    }
    return static_cast<int64_t>(done);
  }

 private:
  int64_t size_;
  std::string tag_;
};

TEST(PlanJoinInput, InputsBeyondFourGigabytes) {
  const int64_t size = (int64_t{5} << 30) + 77;
  TaggedZeros src(size);
  JoinSegments seg;
  ASSERT_TRUE(PlanJoinInput(src, &seg));
  EXPECT_EQ(seg.head_end, size - 128);
  EXPECT_EQ(seg.tail_begin, seg.tail_end);
}

}  // namespace
