#include "split/split_engine.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "gui/messages.h"
#include "gui/outcome_messages.h"
#include "mp3/id3v2.h"
#include "platform/file.h"
#include "split/byte_range_split.h"
#include "support/mp3_builder.h"
#include "support/recorder.h"
#include "support/temp_dir.h"

namespace {

// What the system says of a folder opened as a file for writing.
#ifdef _WIN32
constexpr char kFolderReason[] = "Access denied";
#else
constexpr char kFolderReason[] = "Is a directory";
#endif

// MPEG 1 Layer III, 128 kbps, 48 kHz: every frame is 384 bytes and one
// hundredth of a second is 160 bytes, so 12 hundredths are exactly 5 frames.
constexpr int kFrame = 384;
constexpr int kHundredth = 160;

FrameSpec Spec48k() {
  FrameSpec f;
  f.sample_rate_index = 1;
  return f;
}

// A source built in code, with the offsets of its frames known from the
// building, not from parsing.
struct Source {
  std::string bytes;
  std::vector<int64_t> frames;
  int64_t first_frame = 0;
  int64_t audio_end = 0;
  std::string tag;
};

// Frames whose bodies differ, so that a misplaced byte shows.
void AddFrames(Source* s, const FrameSpec& spec, int count,
               bool alternate_padding = false) {
  FrameSpec f = spec;
  for (int i = 0; i < count; ++i) {
    f.padding = alternate_padding && i % 2 == 1;
    f.fill = static_cast<uint8_t>(s->frames.size() * 7 + 1);
    s->frames.push_back(static_cast<int64_t>(s->bytes.size()));
    s->bytes += Frame(f);
  }
}

// Trailing tags besides the ID3v1 tag, in the orders taggers write them.
enum class Trailing { kId3v1Only, kApeLyrics3Id3v1, kId3v1Ape };

Source MakeSource(int frames, size_t id3v2_body = 0, bool tagged = false,
                  const FrameSpec& spec = Spec48k(),
                  bool alternate_padding = false,
                  Trailing trailing = Trailing::kId3v1Only) {
  Source s;
  if (id3v2_body > 0) s.bytes = Id3v2Block(id3v2_body, 0xFF);
  s.first_frame = static_cast<int64_t>(s.bytes.size());
  AddFrames(&s, spec, frames, alternate_padding);
  s.audio_end = static_cast<int64_t>(s.bytes.size());
  if (tagged) s.tag = Id3v1Tag("Live");
  switch (trailing) {
    case Trailing::kId3v1Only: s.bytes += s.tag; break;
    case Trailing::kApeLyrics3Id3v1:
      s.bytes += ApeTag(std::string(3000, '\xFF')) + Lyrics3Tag("la") + s.tag;
      break;
    case Trailing::kId3v1Ape: s.bytes += s.tag + ApeTag("cover", false); break;
  }
  return s;
}

// "001.mp3" for track number 1.
std::string TrackFile(int number) {
  char name[16];
  snprintf(name, sizeof name, "%03d.mp3", number);
  return name;
}

// The texts of the planned tracks that start at the sheet's times.
void AddTexts(SplitJob* job, const std::vector<CueTrack>& sheet) {
  for (const CueTrack& c : sheet) {
    for (PlannedTrack& t : job->tracks.tracks) {
      if (t.hundredths != c.start) continue;
      t.has_texts = true;
      t.title = c.title;
      t.performer = c.performer;
      break;
    }
  }
}

class SplitEngineTest : public ::testing::Test {
 protected:
  SplitJob JobFor(const Source& s, std::vector<uint32_t> times = {},
                  bool equal = false) {
    SplitJob job;
    job.source = dir().File("src.mp3");
    job.name_template = "%track%";
    job.output_folder = dir().path();
    // Equal parts as far as the copy counts the audio, from its bytes.
    job.tracks = TracksOfTimes(
        times, equal, (s.audio_end - s.first_frame) / BytesPerHundredth(128));
    job.bit_rate_kbps = 128;
    job.bit_rate_index = 9;
    job.first_frame = s.first_frame;
    return job;
  }

  SplitResult Run(const Source& s, const SplitJob& job,
                  Recorder* rec = nullptr) {
    WriteBytes(job.source, s.bytes);
    Recorder local;
    return RunSplit(job, rec ? rec : &local);
  }

  std::vector<std::string> Tracks(int count) {
    std::vector<std::string> tracks;
    for (int k = 1; k <= count; ++k) {
      tracks.push_back(ReadBytes(dir().File(TrackFile(k))));
    }
    return tracks;
  }

  // The checks that hold for every split: each track is audio then the
  // tag, starts on a frame, and the audio of all tracks is the source's
  // audio, byte for byte. Returns where each track starts.
  std::vector<int64_t> CheckTracks(const Source& s,
                                   const std::vector<std::string>& tracks) {
    std::vector<int64_t> starts;
    std::string audio;
    for (const std::string& t : tracks) {
      starts.push_back(s.first_frame + static_cast<int64_t>(audio.size()));
      EXPECT_TRUE(
          std::binary_search(s.frames.begin(), s.frames.end(), starts.back()))
          << "track " << starts.size() << " starts off a frame at "
          << starts.back();
      EXPECT_GE(t.size(), s.tag.size());
      EXPECT_EQ(t.substr(t.size() - s.tag.size()), s.tag);
      audio += t.substr(0, t.size() - s.tag.size());
    }
    EXPECT_TRUE(audio ==
                s.bytes.substr(s.first_frame, s.audio_end - s.first_frame))
        << "the tracks' audio is not the source's";
    return starts;
  }

  // The first frame at or after `target`.
  static int64_t FrameAtOrAfter(const Source& s, int64_t target) {
    return *std::lower_bound(s.frames.begin(), s.frames.end(), target);
  }

  const TempDir& dir() { return *dir_; }
  // Starts over in an empty folder, for one case of a table.
  void NewFolder() { dir_ = std::make_unique<TempDir>(); }

 private:
  std::unique_ptr<TempDir> dir_ = std::make_unique<TempDir>();
};

struct TimesCase {
  const char* name;
  std::vector<uint32_t> times;
  bool equal;
  std::vector<int> cut_frames;  // index of the frame each later track starts on
};

// 100 frames of 384 bytes: 240 hundredths of audio.
static const TimesCase kTimesCases[] = {
    {"empty list", {}, false, {}},
    {"empty list, equal", {}, true, {}},
    {"three times", {12, 24, 120}, false, {5, 10, 50}},
    {"not on a frame", {13}, false, {6}},
    {"times past the end", {12, 1000, 2000}, false, {5}},
    {"time at the audio end", {240}, false, {}},
    {"zero and a repeat make no cut", {0, 12, 12, 13}, false, {5, 6}},
    {"time passed by the previous cut", {1, 2, 3}, false, {1, 2}},
    {"equal", {48}, true, {20, 40, 60, 80}},
    {"equal ignores later times", {48, 12}, true, {20, 40, 60, 80}},
    {"equal with a first time of 0", {0, 48}, true, {}},
};

struct Shape {
  const char* name;
  size_t id3v2_body;
  bool tagged;
  Trailing trailing;
};

// Trailing tags are no audio: no track carries them, and the ID3v1 tag
// ends every track in either order.
static const Shape kShapes[] = {
    {"plain", 0, false, Trailing::kId3v1Only},
    {"ID3v2", 3000, false, Trailing::kId3v1Only},
    {"ID3v1", 0, true, Trailing::kId3v1Only},
    {"ID3v2 and ID3v1", 777, true, Trailing::kId3v1Only},
    {"APE, Lyrics3, ID3v1", 0, true, Trailing::kApeLyrics3Id3v1},
    {"ID3v1, APE", 50, true, Trailing::kId3v1Ape},
    {"APE, Lyrics3", 0, false, Trailing::kApeLyrics3Id3v1},
};

TEST_F(SplitEngineTest, TimeListsGiveTheirTracks) {
  for (const Shape& shape : kShapes) {
    for (const TimesCase& c : kTimesCases) {
      SCOPED_TRACE(std::string(shape.name) + ": " + c.name);
      NewFolder();
      Source s = MakeSource(100, shape.id3v2_body, shape.tagged, Spec48k(),
                            false, shape.trailing);
      SplitResult r = Run(s, JobFor(s, c.times, c.equal));
      ASSERT_EQ(r.outcome, SplitOutcome::kCompleted);
      ASSERT_EQ(r.tracks_written, static_cast<int>(c.cut_frames.size()) + 1);
      std::vector<int64_t> starts = CheckTracks(s, Tracks(r.tracks_written));
      for (size_t k = 0; k < c.cut_frames.size(); ++k) {
        EXPECT_EQ(starts[k + 1], s.frames[c.cut_frames[k]]) << "cut " << k;
      }
      EXPECT_FALSE(FileExists(dir().File(TrackFile(r.tracks_written + 1))));
    }
  }
}

// With tracks shorter than a frame, every frame is a track of its own.
TEST_F(SplitEngineTest, EqualTracksShorterThanAFrame) {
  Source s = MakeSource(100, 0, true);
  SplitResult r = Run(s, JobFor(s, {2}, true));
  ASSERT_EQ(r.outcome, SplitOutcome::kCompleted);
  ASSERT_EQ(r.tracks_written, 100);
  std::vector<int64_t> starts = CheckTracks(s, Tracks(100));
  EXPECT_EQ(starts, s.frames);
}

// 44.1 kHz frames are 417 and 418 bytes, so each cut moves forward by a
// different amount; the moves must not add up.
TEST_F(SplitEngineTest, CutsArePlacedFromTheFirstFrameNotFromTheLastCut) {
  FrameSpec spec;  // 44.1 kHz
  Source s = MakeSource(2000, 500, true, spec, true);
  std::vector<uint32_t> times;
  for (uint32_t k = 1; k <= 50; ++k) times.push_back(k * 101 + 7);
  SplitResult r = Run(s, JobFor(s, times));
  ASSERT_EQ(r.outcome, SplitOutcome::kCompleted);
  ASSERT_EQ(r.tracks_written, 51);
  std::vector<int64_t> starts = CheckTracks(s, Tracks(51));
  for (size_t k = 0; k < times.size(); ++k) {
    int64_t target = s.first_frame + int64_t{times[k]} * kHundredth;
    EXPECT_EQ(starts[k + 1], FrameAtOrAfter(s, target)) << "cut " << k;
  }
}

// The next header lies `gap` bytes past the point the time names (filler
// without any sync in between), on and across search window edges.
TEST_F(SplitEngineTest, CutMovesToTheNextHeaderWhereverItLies) {
  for (int gap : {0, 1, 3, 4, 996, 997, 998, 999, 1000, 1001, 4093, 70000}) {
    SCOPED_TRACE(gap);
    Source s = MakeSource(50);
    s.bytes.append(gap, '\0');
    AddFrames(&s, Spec48k(), 50);
    s.audio_end = static_cast<int64_t>(s.bytes.size());
    SplitResult r = Run(s, JobFor(s, {120}));  // the end of frame 50
    ASSERT_EQ(r.outcome, SplitOutcome::kCompleted);
    ASSERT_EQ(r.tracks_written, 2);
    std::vector<int64_t> starts = CheckTracks(s, Tracks(2));
    EXPECT_EQ(starts[1], 50 * kFrame + gap);
  }
}

TEST_F(SplitEngineTest, SyncPatternInsideFrameDataIsNoCut) {
  Source s = MakeSource(100);
  // A header of the source's own kind in the body of frame 50, past the
  // point that 121 hundredths name, with frame data where its follower
  // would be.
  s.bytes.replace(50 * kFrame + 200, 4, FrameHeaderBytes(Spec48k()));
  SplitResult r = Run(s, JobFor(s, {121}));
  ASSERT_EQ(r.tracks_written, 2);
  EXPECT_EQ(CheckTracks(s, Tracks(2))[1], 51 * kFrame);
}

TEST_F(SplitEngineTest, NoHeaderBeforeTheAudioEndMakesTheLastTrack) {
  Source s = MakeSource(50, 0, true);
  s.bytes.insert(s.audio_end, 5000, '\0');
  s.audio_end += 5000;
  SplitResult r = Run(s, JobFor(s, {120, 200}));
  ASSERT_EQ(r.outcome, SplitOutcome::kCompleted);
  ASSERT_EQ(r.tracks_written, 1);
  CheckTracks(s, Tracks(1));
}

// Tracks longer than the engine's copy blocks come out whole.
TEST_F(SplitEngineTest, LargeTracksCopyExactlyAcrossBlocks) {
  Source s = MakeSource(46000, 100, true);  // about 17 MiB
  uint32_t past_8mib = (8 << 20) / kHundredth + 1;
  Recorder rec;
  SplitResult r = Run(s, JobFor(s, {past_8mib}), &rec);
  ASSERT_EQ(r.outcome, SplitOutcome::kCompleted);
  ASSERT_EQ(r.tracks_written, 2);
  std::vector<int64_t> starts = CheckTracks(s, Tracks(2));
  EXPECT_EQ(starts[1],
            FrameAtOrAfter(s, s.first_frame + int64_t{past_8mib} * kHundredth));
  ASSERT_FALSE(rec.progress.empty());
  EXPECT_TRUE(std::is_sorted(rec.progress.begin(), rec.progress.end()));
  EXPECT_EQ(rec.progress.back(), s.audio_end - s.first_frame);
  EXPECT_EQ(rec.total, s.audio_end - s.first_frame);
}

struct StopCase {
  int stop_before;
  SplitOutcome outcome;
  int tracks;
};

// Three tracks. A stop asked during track k is seen before track k + 1;
// during the last track it is never seen.
static const StopCase kStopCases[] = {
    {0, SplitOutcome::kCancelled, 0},
    {1, SplitOutcome::kCancelled, 1},
    {2, SplitOutcome::kCancelled, 2},
    {3, SplitOutcome::kCompleted, 3},
};

TEST_F(SplitEngineTest, StopIsSeenBeforeTheNextTrackOnly) {
  for (const StopCase& c : kStopCases) {
    SCOPED_TRACE(c.stop_before);
    NewFolder();
    Source s = MakeSource(100, 0, true);
    Recorder rec;
    rec.stop_before = c.stop_before;
    SplitResult r = Run(s, JobFor(s, {48, 96}), &rec);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.tracks_written, c.tracks);
    EXPECT_EQ(rec.polls, std::min(c.stop_before + 1, 3));
    EXPECT_EQ(Tracks(c.tracks).size(), static_cast<size_t>(c.tracks));
    EXPECT_FALSE(FileExists(dir().File(TrackFile(c.tracks + 1))));
    EXPECT_EQ(SplitOutcomeMessage(r.outcome),
              std::string(c.outcome == SplitOutcome::kCompleted
                              ? "Track creation completed successfully."
                              : "Track creation has been cancelled."));
  }
}

// The program is ending: the track in progress is no track, and goes.
TEST_F(SplitEngineTest, AbortEndsMidTrackAndLeavesNoPartOfIt) {
  Source s = MakeSource(100, 0, true);
  Recorder rec;
  rec.abort_in = 1;
  SplitResult r = Run(s, JobFor(s, {48, 96}), &rec);
  EXPECT_EQ(r.outcome, SplitOutcome::kAborted);
  EXPECT_EQ(r.tracks_written, 1);
  EXPECT_EQ(Tracks(1)[0].size(), 20u * kFrame + 128);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir().path())) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, std::vector<std::string>({"001.mp3", "src.mp3"}));
}

#ifndef _WIN32
// Windows does not let another handle shorten a file opened for reading.
// A source cut short during the split: the track being copied would be
// cut short too, so the run fails there, naming the source.
TEST_F(SplitEngineTest, SourceThatShrinksFailsNamingIt) {
  Source s = MakeSource(100, 0, true);
  SplitJob job = JobFor(s, {48, 96});
  Recorder rec;
  rec.on_unit = [&](int index) {
    if (index == 1) std::filesystem::resize_file(job.source, 30 * kFrame);
  };
  SplitResult r = Run(s, job, &rec);
  EXPECT_EQ(r.outcome, SplitOutcome::kFileError);
  EXPECT_EQ(r.failed_path, job.source);
  EXPECT_EQ(r.failed_reason, kReasonSourceShrank);
  EXPECT_EQ(r.tracks_written, 1);
  EXPECT_EQ(Tracks(1)[0], s.bytes.substr(0, 20 * kFrame) + s.tag);
  EXPECT_FALSE(FileExists(dir().File("002.mp3")));
  EXPECT_FALSE(FileExists(dir().File("003.mp3")));
}
#endif

#ifndef _WIN32
// A file-size limit makes writes fail even for root, as a full disk would.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved_);
    struct rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, SIG_DFL);
  }

 private:
  struct rlimit saved_;
};

TEST_F(SplitEngineTest, FailedWriteDeletesThatTrackAndEndsTheRun) {
  Source s = MakeSource(100, 0, true);
  SplitJob job = JobFor(s, {12, 96});  // 5, 35 and 60 frames
  WriteBytes(job.source, s.bytes);
  SplitResult r;
  {
    FileSizeLimit limit(20 * kFrame);
    r = RunSplit(job, nullptr);
  }
  EXPECT_EQ(r.outcome, SplitOutcome::kFileError);
  EXPECT_EQ(r.tracks_written, 1);
  EXPECT_EQ(r.failed_path, dir().File("002.mp3"));
  EXPECT_EQ(Tracks(1)[0], s.bytes.substr(0, 5 * kFrame) + s.tag);
  EXPECT_FALSE(FileExists(dir().File("002.mp3")));
  EXPECT_FALSE(FileExists(dir().File("003.mp3")));
}

// A track that would replace a file of that name is written beside it
// first: when its writing fails, the old file is as it was.
TEST_F(SplitEngineTest, FailedTrackLeavesTheFileItWouldReplace) {
  Source s = MakeSource(100, 0, true);
  SplitJob job = JobFor(s, {12, 96});
  WriteBytes(job.source, s.bytes);
  WriteBytes(dir().File("001.mp3"), "old one");
  WriteBytes(dir().File("002.mp3"), "old two");
  SplitResult r;
  {
    FileSizeLimit limit(20 * kFrame);
    r = RunSplit(job, nullptr);
  }
  EXPECT_EQ(r.outcome, SplitOutcome::kFileError);
  EXPECT_EQ(r.tracks_written, 1);
  EXPECT_EQ(r.failed_path, dir().File("002.mp3"));
  EXPECT_EQ(r.failed_reason, "File too large");
  EXPECT_EQ(Tracks(1)[0], s.bytes.substr(0, 5 * kFrame) + s.tag);
  EXPECT_EQ(ReadBytes(dir().File("002.mp3")), "old two");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir().path()),
                          std::filesystem::directory_iterator()),
            3)
      << "a temporary file was left behind";

  // Without the limit the finished tracks take the old files' places.
  r = RunSplit(job, nullptr);
  ASSERT_EQ(r.outcome, SplitOutcome::kCompleted);
  CheckTracks(s, Tracks(3));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir().path()),
                          std::filesystem::directory_iterator()),
            4);
}

// The tag is the write that fails: the track is not left without it.
TEST_F(SplitEngineTest, FailedTagWriteDeletesThatTrack) {
  Source s = MakeSource(100, 0, true);
  SplitJob job = JobFor(s, {48});
  WriteBytes(job.source, s.bytes);
  SplitResult r;
  {
    FileSizeLimit limit(20 * kFrame + 100);
    r = RunSplit(job, nullptr);
  }
  EXPECT_EQ(r.outcome, SplitOutcome::kFileError);
  EXPECT_EQ(r.tracks_written, 0);
  EXPECT_FALSE(FileExists(dir().File("001.mp3")));
}
#endif

#ifndef _WIN32
// A link to the source under a later track's name, symbolic or hard,
// refuses a split whose names are planned before anything is written: no
// track is left behind, whichever way the tracks are copied.
TEST_F(SplitEngineTest, LinkToTheSourceUnderALaterNameRefusesBeforeAnyTrack) {
  for (bool walk : {false, true}) {
    for (bool hard : {false, true}) {
      SCOPED_TRACE(std::string(walk ? "walked, " : "by byte ranges, ") +
                   (hard ? "hard" : "symbolic"));
      NewFolder();
      Source s = MakeSource(100, 0, true);
      SplitJob job = JobFor(s, {48});
      job.track_texts = true;
      job.walk = walk;
      job.probe_source = true;
      WriteBytes(job.source, s.bytes);
      const std::string link = dir().File("002.mp3");
      if (hard) {
        std::filesystem::create_hard_link(job.source, link);
      } else {
        std::filesystem::create_symlink(job.source, link);
      }
      Recorder rec;
      const SplitResult r = RunSplit(job, &rec);
      EXPECT_EQ(r.outcome, SplitOutcome::kFileError);
      EXPECT_EQ(r.failed_path, link);
      EXPECT_EQ(r.failed_reason, kReasonTrackIsSource);
      EXPECT_EQ(r.tracks_written, 0);
      EXPECT_FALSE(std::filesystem::exists(dir().File("001.mp3")));
      EXPECT_EQ(ReadBytes(job.source), s.bytes);
    }
  }
}
#endif

struct SelfCase {
  const char* source_name;
  const char* folder;  // under the test folder; "" for the source's own
  int tracks_before;
};

static const SelfCase kSelfCases[] = {
    {"001.mp3", "", 0},
    {"002.mp3", "", 1},
    {"001.mp3", "sub/../", 0},
};

TEST_F(SplitEngineTest, TrackNamedLikeTheSourceIsRefusedAndSourceKept) {
  for (const SelfCase& c : kSelfCases) {
    SCOPED_TRACE(std::string(c.source_name) + " in " + c.folder);
    NewFolder();
    std::filesystem::create_directory(dir().File("sub"));
    std::string folder = c.folder;
    std::replace(folder.begin(), folder.end(), '/', kPathSeparator);
    Source s = MakeSource(100, 0, true);
    SplitJob job = JobFor(s, {48, 96});
    job.source = dir().File(c.source_name);
    job.output_folder = folder.empty() ? "" : dir().File(folder);
    SplitResult r = Run(s, job);
    EXPECT_EQ(r.outcome, SplitOutcome::kFileError);
    EXPECT_EQ(r.tracks_written, c.tracks_before);
    EXPECT_EQ(r.failed_path, dir().File(folder + c.source_name));
    EXPECT_EQ(r.failed_reason, kReasonTrackIsSource);
    EXPECT_TRUE(ReadBytes(job.source) == s.bytes) << "the source was changed";
    EXPECT_STREQ(SplitOutcomeMessage(r.outcome),
                 "There has been a file error while trying to create tracks.  "
                 "Please try again.");
  }
}

// A folder where a track file should go cannot be replaced, root or not.
TEST_F(SplitEngineTest, TrackThatCannotBeCreatedEndsTheRunEarlierTracksStay) {
  Source s = MakeSource(100, 0, true);
  std::filesystem::create_directory(dir().File("002.mp3"));
  SplitResult r = Run(s, JobFor(s, {48, 96}));
  EXPECT_EQ(r.outcome, SplitOutcome::kFileError);
  EXPECT_EQ(r.tracks_written, 1);
  EXPECT_EQ(r.failed_path, dir().File("002.mp3"));
  EXPECT_EQ(r.failed_reason, kFolderReason);
  EXPECT_EQ(Tracks(1)[0], s.bytes.substr(0, 20 * kFrame) + s.tag);
  EXPECT_FALSE(FileExists(dir().File("003.mp3")));
}

TEST_F(SplitEngineTest, RefusalsBeforeAnyOutput) {
  Source s = MakeSource(10);
  struct Refusal {
    const char* name;
    std::function<void(SplitJob*)> change;
    SplitOutcome outcome;
    const char* message;
  };
  const Refusal refusals[] = {
      {"no source", [](SplitJob* j) { j->source.clear(); },
       SplitOutcome::kMissingInput,
       "Please choose a source file and a destination name before you "
       "continue."},
      {"no template", [](SplitJob* j) { j->name_template.clear(); },
       SplitOutcome::kMissingInput,
       "Please choose a source file and a destination name before you "
       "continue."},
      {"refused character", [](SplitJob* j) { j->name_template = "a:b"; },
       SplitOutcome::kInvalidName,
       "The destination name you gave contained invalid characters.  Please "
       "use another name."},
      {"source missing",
       [&](SplitJob* j) { j->source = dir().File("none.mp3"); },
       SplitOutcome::kFileError,
       "There has been a file error while trying to create tracks.  Please "
       "try again."},
      {"source is a folder",
       [&](SplitJob* j) { j->source = dir().File("sub"); },
       SplitOutcome::kFileError,
       "There has been a file error while trying to create tracks.  Please "
       "try again."},
  };
  std::filesystem::create_directory(dir().File("sub"));
  WriteBytes(dir().File("src.mp3"), s.bytes);
  for (const Refusal& c : refusals) {
    SCOPED_TRACE(c.name);
    SplitJob job = JobFor(s, {5});
    c.change(&job);
    Recorder rec;
    SplitResult r = RunSplit(job, &rec);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_STREQ(SplitOutcomeMessage(r.outcome), c.message);
    EXPECT_EQ(SplitRunEnd(r.outcome), RunEnd::kFailed);
    EXPECT_FALSE(rec.started);
    EXPECT_FALSE(FileExists(dir().File("001.mp3")));
  }
}

// Names are never cut short into other names. The folder is padded so that
// the pattern, or the first track's name, or the thousandth, passes 259.
TEST_F(SplitEngineTest, NamesLongerThanMaxPathAreRefused) {
  const std::string base = dir().path();
  auto folder_of_length = [&](size_t length) {
    std::string f = base + std::string(length - base.size() - 1, 'f');
    f += kPathSeparator;
    return f;
  };
  const std::string long_message =
      "The track file names would be longer than 259 characters.  Please "
      "choose a shorter destination name or folder.";
  Source s = MakeSource(10);
  {
    SCOPED_TRACE("pattern");
    SplitJob job = JobFor(s);
    job.output_folder = folder_of_length(253);
    job.name_template = "%track%";  // 260 characters
    Recorder rec;
    SplitResult r = Run(s, job, &rec);
    EXPECT_EQ(r.outcome, SplitOutcome::kNameTooLong);
    EXPECT_STREQ(SplitOutcomeMessage(r.outcome), long_message.c_str());
    EXPECT_FALSE(rec.started);
  }
  {
    SCOPED_TRACE("first name");
    SplitJob job = JobFor(s);
    job.output_folder = folder_of_length(252);
    job.name_template = "x";  // x001.mp3: 260 characters
    Recorder rec;
    SplitResult r = Run(s, job, &rec);
    EXPECT_EQ(r.outcome, SplitOutcome::kNameTooLong);
    EXPECT_FALSE(rec.started);
  }
  {
    SCOPED_TRACE("thousandth name");
    // Track 999 ends at 259 characters, track 1000 at 260: refused before
    // any track exists, not after 999 of them. (Windows takes folder paths
    // of at most 248 characters.)
    std::string folder = folder_of_length(244);
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    Source many = MakeSource(1100);
    SplitJob job = JobFor(many, {1}, true);  // one track per frame
    job.output_folder = folder;
    job.name_template = "12345678%track%";
    Recorder rec;
    SplitResult r = Run(many, job, &rec);
    EXPECT_EQ(r.outcome, SplitOutcome::kNameTooLong);
    EXPECT_EQ(r.tracks_written, 0);
    EXPECT_FALSE(rec.started);
    EXPECT_FALSE(FileExists(folder + "12345678001.mp3"));
  }
  {
    SCOPED_TRACE("names from texts, shorter than their tokens");
    // The template is 262 characters with its tokens, the names 254.
    std::string folder = folder_of_length(244);
    std::filesystem::create_directory(folder);
    SplitJob job = JobFor(s, {1});
    job.output_folder = folder;
    job.name_template = "%title%%performer%%track%";
    job.track_texts = true;
    AddTexts(&job, {{0, "A", "B"}, {1, "C", "D"}});
    SplitResult r = Run(s, job, nullptr);
    EXPECT_EQ(r.outcome, SplitOutcome::kCompleted);
    EXPECT_TRUE(FileExists(folder + "AB001.mp3"));
    EXPECT_TRUE(FileExists(folder + "CD002.mp3"));
  }
}

// The command-line tool's tags and names: every track opens with its own
// ID3v2.4 tag, then the source's audio, then its ID3v1 tag; names and tags
// take the texts of the sheet track each one begins at.
TEST_F(SplitEngineTest, TagsAndTitlesPerTrack) {
  Id3v2Tag source_tag;
  source_tag.frames = {TextFrame("TIT2", {"Whole"}),
                       TextFrame("TLEN", {"2400"}), TextFrame("TRCK", {"4"}),
                       TextFrame("TPE1", {"Artist"})};
  Source s;
  s.bytes = SerializeId3v2(source_tag);
  s.first_frame = static_cast<int64_t>(s.bytes.size());
  AddFrames(&s, Spec48k(), 100);
  s.audio_end = static_cast<int64_t>(s.bytes.size());
  s.tag = Id3v1Tag("Live");
  s.bytes += s.tag;

  SplitJob job = JobFor(s, {12, 24, 30});
  job.name_template = "%track% %performer% - %title%";
  job.track_texts = true;
  job.tags = true;
  // No sheet track at 0 (a leading part) nor at 30 (a typed time).
  AddTexts(&job, {{12, "Caf\xC3\xA9: One?", "Guest"}, {24, "Two", ""}});
  job.album_title = "Album";
  SplitResult r = Run(s, job);
  ASSERT_EQ(r.outcome, SplitOutcome::kCompleted);
  ASSERT_EQ(r.tracks_written, 4);

  const char* const names[] = {"001.mp3", "002 Guest - Caf\xC3\xA9_ One_.mp3",
                               "003 Two.mp3", "004.mp3"};
  const char* const titles[] = {"Whole", "Caf\xC3\xA9: One?", "Two", "Whole"};
  const char* const performers[] = {"Artist", "Guest", "Artist", "Artist"};
  std::string audio;
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(names[k]);
    const std::string track = ReadBytes(dir().File(Utf8ToNative(names[k])));
    Id3v2Tag tag;
    ASSERT_TRUE(ParseId3v2(track, &tag));
    // The size its header declares, padding included.
    const auto byte = [&track](int i) {
      return static_cast<size_t>(track[i] & 0x7F);
    };
    const size_t tag_size =
        10 + (byte(6) << 21 | byte(7) << 14 | byte(8) << 7 | byte(9));
    EXPECT_EQ(FrameStrings(*FindFrame(tag, "TRCK"))[0],
              std::to_string(k + 1) + "/4");
    EXPECT_EQ(FrameStrings(*FindFrame(tag, "TIT2"))[0], titles[k]);
    EXPECT_EQ(FrameStrings(*FindFrame(tag, "TPE1"))[0], performers[k]);
    EXPECT_EQ(FrameStrings(*FindFrame(tag, "TALB"))[0], "Album");
    EXPECT_EQ(FindFrame(tag, "TLEN"), nullptr);
    // The source's ID3v1 tag with the track's number and the sheet's
    // title, performer and album, in Latin-1 ('?' for what it lacks).
    std::string id3v1 = s.tag;
    if (k == 1) id3v1.replace(3, 11, std::string("Caf\xE9: One?\0\0", 11));
    if (k == 1) id3v1.replace(33, 6, std::string("Guest\0", 6));
    if (k == 2) id3v1.replace(3, 4, std::string("Two\0", 4));
    id3v1.replace(63, 6, std::string("Album\0", 6));
    id3v1[126] = static_cast<char>(k + 1);
    EXPECT_EQ(track.substr(track.size() - 128), id3v1);
    // The tag's padding puts the audio where it lies within a page in
    // the source, for the system to copy it a page at a time.
    EXPECT_EQ(tag_size % 4096, (s.first_frame + audio.size()) % 4096);
    audio += track.substr(tag_size, track.size() - tag_size - 128);
  }
  EXPECT_TRUE(audio ==
              s.bytes.substr(s.first_frame, s.audio_end - s.first_frame));
}

TEST_F(SplitEngineTest, UnusableOrRepeatedNamesRefuseTheWholeSplit) {
  {
    SCOPED_TRACE("a title of dots");
    Source s = MakeSource(100);
    SplitJob job = JobFor(s, {12, 24});
    job.name_template = "%title% %track%";
    job.track_texts = true;
    AddTexts(&job, {{12, "Fine", ""}, {24, "..", ""}});
    // Not even the missing folder is made.
    job.output_folder = dir().File("new") + kPathSeparator;
    job.make_folder = true;
    Recorder rec;
    SplitResult r = Run(s, job, &rec);
    EXPECT_EQ(r.outcome, SplitOutcome::kNameOfDots);
    EXPECT_EQ(r.failed_path, "..");
    EXPECT_FALSE(rec.started);
    EXPECT_FALSE(std::filesystem::exists(dir().File("new")));
  }
  {
    SCOPED_TRACE("two names alike");
    // Track 1, "x1" then 001, and track 1001, "X" then 1001. One track per
    // frame: the target of hundredth floor(2.4 j) + 1 cuts at frame j + 1,
    // so track 1001 begins at 23.98 s.
    NewFolder();
    Source s = MakeSource(1100);
    SplitJob job = JobFor(s, {1}, true);
    job.name_template = "%title%%track%";
    job.track_texts = true;
    AddTexts(&job, {{0, "x1", ""}, {2398, "X", ""}});
    Recorder rec;
    SplitResult r = Run(s, job, &rec);
    EXPECT_EQ(r.outcome, SplitOutcome::kSameNames);
    EXPECT_EQ(r.failed_path, dir().File("X1001.mp3"));
    EXPECT_FALSE(rec.started);
    EXPECT_FALSE(FileExists(dir().File("x1001.mp3")));
    EXPECT_FALSE(FileExists(dir().File("002.mp3")));
  }
}

// A ByteSource of `frames` 384-byte frames, computed rather than stored, so
// that offsets beyond 4 GiB can be planned without such a file.
class GeneratedStream : public ByteSource {
 public:
  explicit GeneratedStream(int64_t frames)
      : frame_(Frame(Spec48k())), size_(frames * kFrame) {}
  int64_t Size() override { return size_; }
  int64_t ReadAt(int64_t offset, void* buf, size_t n) override {
    uint8_t* out = static_cast<uint8_t*>(buf);
    size_t done = 0;
    for (; done < n && offset + static_cast<int64_t>(done) < size_; ++done) {
      out[done] = frame_[(offset + done) % kFrame];
    }
    return static_cast<int64_t>(done);
  }

 private:
  std::string frame_;
  int64_t size_;
};

TEST(CutPlanner, PlansCutsBeyondFourGigabytes) {
  GeneratedStream src(int64_t{15} << 20);  // 6 GiB
  SplitJob job;
  job.bit_rate_kbps = 128;
  job.bit_rate_index = 9;
  job.tracks =
      TracksOfTimes({27000001, 36000001}, false, 0);  // 4.32e9 and 5.76e9 bytes
  CutPlanner planner(src, job, src.Size());
  TrackRange r;
  ASSERT_TRUE(planner.Next(&r));
  EXPECT_EQ(r.begin, 0);
  EXPECT_EQ(r.end,
            (int64_t{27000001} * kHundredth + kFrame - 1) / kFrame * kFrame);
  ASSERT_TRUE(planner.Next(&r));
  EXPECT_EQ(r.end,
            (int64_t{36000001} * kHundredth + kFrame - 1) / kFrame * kFrame);
  ASSERT_TRUE(planner.Next(&r));
  EXPECT_EQ(r.end, src.Size());
  EXPECT_FALSE(planner.Next(&r));
}

}  // namespace

// A cut that its source gives as a frame's byte offset (a chapter's) lies
// at that frame; the same time in hundredths lies at the next frame
// header after the time's byte, here one frame later.
TEST(CutPlanner, CutsAtTheFrameThatACutsOffsetGives) {
  GeneratedStream src(int64_t{1} << 20);
  SplitJob job;
  job.bit_rate_kbps = 128;
  job.bit_rate_index = 9;
  // Frame 40 begins at 15360 bytes, 0.96 s in: 96 hundredths are 15360
  // bytes too, so 97 rounds the frame's time up as a chapter's can.
  job.tracks = TracksOfTimes({97, 200}, false, 0);
  for (bool offsets : {false, true}) {
    SCOPED_TRACE(offsets ? "with offsets" : "by hundredths");
    job.tracks.tracks[1].byte = offsets ? 40 * kFrame : -1;
    CutPlanner planner(src, job, src.Size());
    TrackRange r;
    ASSERT_TRUE(planner.Next(&r));
    EXPECT_EQ(r.end, offsets ? 40 * kFrame : 41 * kFrame);
    ASSERT_TRUE(planner.Next(&r));
    EXPECT_EQ(r.end, (200 * kHundredth + kFrame - 1) / kFrame * kFrame);
  }
}
