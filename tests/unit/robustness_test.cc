// Whatever file the user names, the engines say what happened, write only
// the outputs they were asked for and leave every source and input as it
// was: hostile and odd sources, odd names, long paths, long lists.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/message_format.h"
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
#include "support/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;

constexpr char kSep = kPathSeparator;

// MPEG 1 Layer III, 128 kbps, 44.1 kHz: 417-byte frames, 160 bytes a
// hundredth.
std::string Audio(int frames) { return Frames(FrameSpec(), frames); }

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(rng() & 0xFF);
  return bytes;
}

struct Seen {
  std::string message;
  int tracks = 0;
  std::vector<std::string> names;
};

// What the Split page and the command-line tool do with a source: open it,
// probe it, split it.
Seen SplitAsUserDoes(const std::string& source, const std::string& folder,
                     const std::vector<uint32_t>& times,
                     const std::string& name_template = "%file% - %track%") {
  Seen seen;
  File file;
  StreamInfo info;
  ProbeStatus status = kProbeInvalid;
  if (file.OpenForRead(source)) status = ProbeStream(file, &info);
  file.Close();
  if (status != kProbeOk) {
    seen.message = ProbeMessage(status);
    return seen;
  }
  SplitJob job;
  job.source = source;
  job.name_template = name_template;
  job.output_folder = folder;
  job.tracks = TracksOfTimes(times, false, 0);
  job.bit_rate_kbps = info.bit_rate_kbps;
  job.bit_rate_index = info.bit_rate_index;
  job.first_frame = info.first_frame;
  SplitResult r = RunSplit(job, nullptr);
  seen.message = SplitOutcomeMessage(r.outcome);
  seen.tracks = r.tracks_written;
  const std::string pattern = ComposePattern(folder, source, name_template);
  for (int k = 0; k < r.tracks_written; ++k) {
    seen.names.push_back(BuildTrackFileName(pattern, source, k));
  }
  return seen;
}

std::set<std::string> Relative(const TempDir& dir,
                               const std::vector<std::string>& paths) {
  std::set<std::string> out;
  for (const std::string& p : paths) {
    out.insert(
        fs::relative(fs::u8path(p), fs::u8path(dir.path())).generic_string());
  }
  return out;
}

// Sources that no split may trip over: files, or a folder, a device (named
// by `bytes`) or a FIFO without a writer, which must not make a run wait.
enum class Kind { kFile, kFolder, kDevice, kFifo };

struct BadSource {
  const char* name;
  Kind kind;
  std::string bytes;
  const char* message;  // what the user reads
};

std::vector<BadSource> BadSources() {
  const std::string frame = Frame(FrameSpec());
  const std::string tag = Id3v1Tag();
  std::vector<BadSource> cases = {
      {"empty", Kind::kFile, "", kMsgInvalidFile},
      {"one byte", Kind::kFile, "\xFF", kMsgInvalidFile},
      // A header whose frame runs past the end proves nothing.
      {"127 bytes of a frame", Kind::kFile, frame.substr(0, 127),
       kMsgInvalidFile},
      {"128 bytes of a frame", Kind::kFile, frame.substr(0, 128),
       kMsgInvalidFile},
      {"129 bytes of a frame", Kind::kFile, frame.substr(0, 129),
       kMsgInvalidFile},
      {"127 bytes after TAG", Kind::kFile, tag.substr(0, 127), kMsgInvalidFile},
      {"a tag alone", Kind::kFile, tag, kMsgInvalidFile},
      {"a sync byte and a tag", Kind::kFile, frame.substr(0, 1) + tag,
       kMsgInvalidFile},
      {"a tag hiding the only header", Kind::kFile,
       tag.substr(0, 60) + frame.substr(0, 4) + tag.substr(64),
       kMsgInvalidFile},
      {"all 0xFF", Kind::kFile, std::string(4096, '\xFF'), kMsgInvalidFile},
      {"random bytes", Kind::kFile, RandomBytes(64 << 10, 7), kMsgInvalidFile},
      {"truncated frame at the end", Kind::kFile,
       Audio(10) + frame.substr(0, 200), kMsgSplitCompleted},
      {"header-like last 3 bytes", Kind::kFile, Audio(10) + frame.substr(0, 3),
       kMsgSplitCompleted},
      {"header-like 3 bytes before the tag", Kind::kFile,
       Audio(10) + frame.substr(0, 3) + tag, kMsgSplitCompleted},
      {"a folder", Kind::kFolder, "", kMsgInvalidFile},
  };
#ifdef _WIN32
  cases.push_back({"NUL", Kind::kDevice, "NUL", kMsgInvalidFile});
#else
  cases.push_back({"/dev/null", Kind::kDevice, "/dev/null", kMsgInvalidFile});
  cases.push_back({"/dev/zero", Kind::kDevice, "/dev/zero", kMsgInvalidFile});
  cases.push_back({"a FIFO", Kind::kFifo, "", kMsgInvalidFile});
#endif
  return cases;
}

// Puts the case at `path`; a device is used where it is.
void Make(const BadSource& c, std::string* path) {
  switch (c.kind) {
    case Kind::kFile: WriteBytes(*path, c.bytes); break;
    case Kind::kFolder: fs::create_directory(fs::u8path(*path)); break;
    case Kind::kDevice: *path = c.bytes; break;
    case Kind::kFifo:
#ifndef _WIN32
      ASSERT_EQ(mkfifo(path->c_str(), 0644), 0);
#endif
      break;
  }
}

TEST(Robustness, BadSourcesAreRefusedOrSplitWholeAndNeverTouched) {
  for (const BadSource& c : BadSources()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string out = dir.File("out") + kSep;
    fs::create_directory(fs::u8path(dir.File("out")));
    std::string source = dir.File("source.mp3");
    Make(c, &source);
    const FolderSnapshot before = TakeSnapshot(dir.path());

    // Cuts at 1600 and 4000 bytes: the second lands in the last frames.
    Seen seen = SplitAsUserDoes(source, out, {10, 25});
    EXPECT_EQ(seen.message, c.message);
    if (seen.message == kMsgSplitCompleted) {
      // Tracks are the source's bytes in order, the tag on each.
      const bool tagged = c.bytes.size() >= 128 &&
                          c.bytes.compare(c.bytes.size() - 128, 3, "TAG") == 0;
      std::string audio =
          tagged ? c.bytes.substr(0, c.bytes.size() - 128) : c.bytes;
      std::string joined;
      for (const std::string& name : seen.names) {
        std::string track = ReadBytes(name);
        if (tagged) {
          ASSERT_GE(track.size(), 128u);
          EXPECT_EQ(track.substr(track.size() - 128),
                    c.bytes.substr(audio.size()));
          track.resize(track.size() - 128);
        }
        joined += track;
      }
      EXPECT_EQ(joined, audio);
    } else {
      EXPECT_EQ(seen.tracks, 0);
    }
    EXPECT_EQ(UnexpectedChanges(before, TakeSnapshot(dir.path()),
                                Relative(dir, seen.names)),
              std::set<std::string>());
  }
}

// A join takes the audio of any input that holds a stream; any other input
// refuses it before the destination exists.
TEST(Robustness, BadJoinInputsAreJoinedAsAudioOrRefusedAndNamed) {
  const std::string good = Audio(5);
  const std::string tag = Id3v1Tag();
  for (const BadSource& c : BadSources()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string first = dir.File("first.mp3");
    const std::string last = dir.File("last.mp3");
    WriteBytes(first, good + tag);
    WriteBytes(last, good + tag);
    std::string bad = dir.File("bad.mp3");
    Make(c, &bad);
    const std::string dest = dir.File("joined.mp3");
    const FolderSnapshot before = TakeSnapshot(dir.path());

    JoinJob job{dest, {first, bad, last}};
    JoinResult r = RunJoin(job, nullptr);
    if (c.message == kMsgSplitCompleted) {
      EXPECT_EQ(JoinOutcomeMessage(r), kMsgJoinCompleted);
      const bool tagged = c.bytes.size() > 128 &&
                          c.bytes.compare(c.bytes.size() - 128, 3, "TAG") == 0;
      EXPECT_EQ(
          ReadBytes(dest),
          good + (tagged ? c.bytes.substr(0, c.bytes.size() - 128) : c.bytes) +
              good);
    } else {
      EXPECT_EQ(r.failed_path, bad);
      if (c.kind == Kind::kFile) {
        EXPECT_EQ(JoinOutcomeMessage(r),
                  MessageWith(kMsgJoinNotMpegAudio, bad));
      } else {
        EXPECT_FALSE(r.failed_reason.empty());
        EXPECT_EQ(JoinOutcomeMessage(r),
                  MessageWith(kMsgJoinInputError, bad, r.failed_reason));
      }
      EXPECT_FALSE(FileExists(dest));
    }
    EXPECT_EQ(
        UnexpectedChanges(before, TakeSnapshot(dir.path()), {"joined.mp3"}),
        std::set<std::string>());
  }
}

// A track that would be the source under another name is refused before it
// is created, so the source is never emptied.
TEST(Robustness, TrackNamedAsTheSourceThroughDotDotIsRefused) {
  TempDir dir;
  fs::create_directory(fs::u8path(dir.File("sub")));
  const std::string source = dir.File("a001.mp3");
  WriteBytes(source, Audio(20));
  const FolderSnapshot before = TakeSnapshot(dir.path());
  Seen seen =
      SplitAsUserDoes(source, dir.File("sub") + kSep + ".." + kSep, {10}, "a");
  EXPECT_EQ(seen.message, kMsgSplitFileError);
  EXPECT_EQ(UnexpectedChanges(before, TakeSnapshot(dir.path()), {}),
            std::set<std::string>());
}

// Spaces, quotes and letters beyond ASCII reach the file system as they are,
// in the folder, the source's name and the tracks' names.
TEST(Robustness, StrangeNamesSplitAndJoinBack) {
  std::vector<std::string> names = {
      " two  spaces",
      "it's 'quoted'",
      "Bj\xC3\xB8rk \xE2\x80\x93 \xC3\x9Cn\xC3\xAF"
      "c\xC3\xB8"
      "d\xC3\xA9 \xE9\x9F\xB3\xE6\xA5\xBD",
#ifndef _WIN32
      "say \"hi\"",
#endif
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    TempDir dir;
    const std::string folder = dir.File(name) + kSep;
    fs::create_directory(fs::u8path(dir.File(name)));
    const std::string source = folder + name + ".mp3";
    const std::string audio = Audio(20);
    WriteBytes(source, audio);
    Seen seen = SplitAsUserDoes(source, "", {10}, "%file% %track%");
    ASSERT_EQ(seen.message, kMsgSplitCompleted);
    ASSERT_EQ(seen.names.size(), 2u);
    EXPECT_EQ(seen.names[0], folder + name + " 001.mp3");
    EXPECT_EQ(seen.names[1], folder + name + " 002.mp3");
    const std::string dest = folder + name + " joined.mp3";
    JoinResult r = RunJoin({dest, seen.names}, nullptr);
    EXPECT_EQ(JoinOutcomeMessage(r), kMsgJoinCompleted);
    EXPECT_EQ(ReadBytes(dest), audio);
    EXPECT_EQ(ReadBytes(source), audio);
  }
}

// Track names of 259 characters are written; at 260 nothing is.
TEST(Robustness, TrackPathsUpTo259Characters) {
  for (size_t length : {kMaxPath, kMaxPath + 1}) {
    SCOPED_TRACE(length);
    TempDir dir;
    const std::string folder = dir.File(std::string(120, 'd')) + kSep;
    fs::create_directory(fs::u8path(folder));
    const std::string source = dir.File("s.mp3");
    WriteBytes(source, Audio(10));
    // "x...x" + "001" + ".mp3" after the folder.
    const size_t xs = length - folder.size() - 7;
    const FolderSnapshot before = TakeSnapshot(dir.path());
    Seen seen =
        SplitAsUserDoes(source, folder, {}, std::string(xs, 'x') + "%track%");
    if (length == kMaxPath) {
      ASSERT_EQ(seen.message, kMsgSplitCompleted);
      ASSERT_EQ(seen.names.size(), 1u);
      EXPECT_EQ(seen.names[0].size(), kMaxPath);
      EXPECT_EQ(ReadBytes(seen.names[0]), Audio(10));
    } else {
      EXPECT_EQ(seen.message, kMsgNameTooLong);
      EXPECT_EQ(UnexpectedChanges(before, TakeSnapshot(dir.path()), {}),
                std::set<std::string>());
    }
  }
}

// A join sets no limit of its own: inputs and destinations of 259 and 260
// characters are used as they are.
TEST(Robustness, JoinPathsOf259And260Characters) {
  for (size_t length : {kMaxPath, kMaxPath + 1}) {
    SCOPED_TRACE(length);
    TempDir dir;
    const std::string folder = dir.File(std::string(120, 'd')) + kSep;
    fs::create_directory(fs::u8path(folder));
    auto named = [&](char c) {
      return folder + std::string(length - folder.size() - 4, c) + ".mp3";
    };
    JoinJob job{named('z'), {named('a'), named('b')}};
    WriteBytes(job.inputs[0], Audio(3) + Id3v1Tag());
    WriteBytes(job.inputs[1], Audio(2));
    ASSERT_EQ(job.destination.size(), length);
    JoinResult r = RunJoin(job, nullptr);
    EXPECT_EQ(JoinOutcomeMessage(r), kMsgJoinCompleted);
    EXPECT_EQ(ReadBytes(job.destination), Audio(5));
  }
}

// 1,000 listed times make 1,001 tracks; the numbers grow to four digits
// without two tracks sharing a name.
TEST(Robustness, ThousandTimesMakeThousandAndOneTracks) {
  TempDir dir;
  const std::string source = dir.File("long.mp3");
  const std::string tag = Id3v1Tag("Long");
  // A time every 10 hundredths is a cut every 1600 bytes, about 4 frames.
  const std::string audio = Audio(4 * 1001 + 8);
  WriteBytes(source, audio + tag);
  std::vector<uint32_t> times;
  for (uint32_t k = 1; k <= 1000; ++k) times.push_back(10 * k);
  Seen seen = SplitAsUserDoes(source, "", times, "%track% of %file%");
  ASSERT_EQ(seen.message, kMsgSplitCompleted);
  ASSERT_EQ(seen.tracks, 1001);
  EXPECT_EQ(seen.names[998], dir.File("999 of long.mp3"));
  EXPECT_EQ(seen.names[999], dir.File("1000 of long.mp3"));
  EXPECT_EQ(seen.names[1000], dir.File("1001 of long.mp3"));
  std::string joined;
  for (const std::string& name : seen.names) {
    std::string track = ReadBytes(name);
    ASSERT_GT(track.size(), tag.size());
    ASSERT_EQ(track.substr(track.size() - tag.size()), tag) << name;
    ASSERT_EQ(track.compare(0, 4, Frame(FrameSpec()), 0, 4), 0) << name;
    joined += track.substr(0, track.size() - tag.size());
  }
  EXPECT_EQ(joined, audio);
}

TEST(Robustness, FiveHundredInputsJoinInOrder) {
  TempDir dir;
  JoinJob job;
  job.destination = dir.File("all.mp3");
  std::string expect;
  for (int i = 0; i < 500; ++i) {
    FrameSpec f;
    f.fill = static_cast<uint8_t>(i);
    std::string audio = Frames(f, 1 + i % 3);
    job.inputs.push_back(dir.File("in " + std::to_string(i) + ".mp3"));
    WriteBytes(job.inputs.back(), audio + Id3v1Tag());
    expect += audio;
  }
  JoinResult r = RunJoin(job, nullptr);
  EXPECT_EQ(JoinOutcomeMessage(r), kMsgJoinCompleted);
  EXPECT_EQ(r.inputs_done, 500);
  EXPECT_EQ(ReadBytes(job.destination), expect);
}

}  // namespace
