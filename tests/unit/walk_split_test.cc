#include "split/walk_split.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "gui/messages.h"
#include "mp3/frame_header.h"
#include "mp3/header_frame_writer.h"
#include "mp3/id3v2.h"
#include "platform/file.h"
#include "split/split_engine.h"
#include "support/bitwise_crc16.h"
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

// A frame with zero side information but for main_data_begin and the
// first granule's part2_3_length (`main_bits`), and a body that tells the
// frames apart (never a sync byte).
std::string WalkFrame(FrameSpec f, int data_begin, size_t number,
                      int main_bits = 0) {
  f.fill = static_cast<uint8_t>(number * 7 % 200 + 1);
  std::string frame = Frame(f);
  FrameHeader h;
  ParseFrameHeader(reinterpret_cast<const uint8_t*>(frame.data()), &h);
  const size_t at = 4 + (f.crc ? 2 : 0);
  for (size_t i = at; i < at + SideInfoLength(h); ++i) frame[i] = 0;
  frame[frame.size() - 2] = static_cast<char>(number % 251);
  frame[frame.size() - 1] = static_cast<char>(number / 251 % 251);
  if (f.version == 3) {
    frame[at] = static_cast<char>(data_begin >> 1);
    frame[at + 1] = static_cast<char>((data_begin & 1) << 7);
  } else {
    frame[at] = static_cast<char>(data_begin);
  }
  // part2_3_length follows main_data_begin, the private bits and (MPEG 1)
  // the scale factor selection.
  const bool mono = f.channel_mode == 3;
  const int bit = f.version == 3 ? 9 + (mono ? 5 : 3) + 4 * ChannelCount(h)
                                 : 8 + (mono ? 1 : 2);
  for (int i = 0; i < 12; ++i) {
    if ((main_bits >> (11 - i)) & 1)
      frame[at + (bit + i) / 8] |= static_cast<char>(0x80 >> ((bit + i) % 8));
  }
  return frame;
}

// A source built in code: the offsets of its audio frames are known from
// the building.
struct Source {
  std::string bytes;
  std::vector<size_t> frames;
  size_t audio_end = 0;
  std::string tag;
  // Appends WalkFrame(f, data_begin, number), keeping where it begins.
  void AddFrame(const FrameSpec& f, int data_begin, size_t number,
                int main_bits = 0) {
    frames.push_back(bytes.size());
    bytes += WalkFrame(f, data_begin, number, main_bits);
  }
};

// A header frame as lame writes one, with a LAME extension.
std::string SourceHeaderFrame(const FrameSpec& audio, bool vbr, int delay,
                              int padding) {
  const std::string header = FrameHeaderBytes(audio);
  std::vector<uint8_t> frame =
      HeaderFrameFor(reinterpret_cast<const uint8_t*>(header.data()), !vbr);
  HeaderFrameFields f;
  f.vbr = vbr;
  memcpy(f.lame, "LAME3.100", kLameEncoderSize);
  f.delay = delay;
  f.padding = padding;
  FillHeaderFrame(f, &frame);
  return std::string(frame.begin(), frame.end());
}

struct TrackFile {
  std::string bytes;
  std::string header_frame;
  std::string audio;     // after the header frame, before any tag
  bool counted = false;  // the Xing tag has a frame count
  uint32_t frames = 0;
  uint32_t size = 0;
  int delay = -1;
  int padding = -1;
  int music_crc = -1;
  bool xing = false;
};

uint32_t Be32(const std::string& s, size_t at) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data()) + at;
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

TrackFile ReadTrack(const std::string& path, size_t tag_size) {
  TrackFile t;
  t.bytes = ReadBytes(path);
  FrameHeader h;
  EXPECT_TRUE(
      ParseFrameHeader(reinterpret_cast<const uint8_t*>(t.bytes.data()), &h));
  const size_t length = static_cast<size_t>(FrameLength(h));
  t.header_frame = t.bytes.substr(0, length);
  t.audio = t.bytes.substr(length, t.bytes.size() - length - tag_size);
  const size_t tag = 4 + SideInfoLength(h);
  t.xing = t.bytes.compare(tag, 4, "Xing") == 0;
  t.counted = Be32(t.bytes, tag + 4) & 1;
  t.frames = t.counted ? Be32(t.bytes, tag + 8) : 0;
  t.size = Be32(t.bytes, tag + (t.counted ? 12 : 8));
  const auto* lame =
      reinterpret_cast<const uint8_t*>(t.bytes.data()) + tag + 120;
  if (memcmp(lame, "LAME", 4) == 0) {
    t.delay = lame[21] << 4 | lame[22] >> 4;
    t.padding = (lame[22] & 15) << 8 | lame[23];
    t.music_crc = lame[32] << 8 | lame[33];
  }
  return t;
}

// The music CRC that a track's LAME extension should hold: that of every
// byte after its header frame but for the tag.
int MusicCrc(const TrackFile& t) {
  return BitwiseCrc16(reinterpret_cast<const uint8_t*>(t.audio.data()),
                      t.audio.size());
}

std::string Range(const Source& s, size_t first, size_t end) {
  const size_t to = end < s.frames.size() ? s.frames[end] : s.audio_end;
  return s.bytes.substr(s.frames[first], to - s.frames[first]);
}

// A walked split of "source.mp3" in `dir` into tracks named by number.
SplitJob WalkJob(const TempDir& dir, std::vector<uint32_t> times,
                 bool gapless) {
  SplitJob job;
  job.source = dir.File("source.mp3");
  job.name_template = "%track%";
  job.tracks = TracksOfTimes(times, false, 0);
  job.walk = true;
  job.gapless = gapless;
  return job;
}

SplitResult Split(const Source& s, const TempDir& dir,
                  std::vector<uint32_t> times, bool gapless,
                  RunControl* control = nullptr) {
  WriteBytes(dir.File("source.mp3"), s.bytes);
  return RunSplit(WalkJob(dir, times, gapless), control);
}

// The track number in the ID3v2 tag of track `k` (from 1) of a split into
// `dir` named "%track%": "k/N", or "" without one.
std::string TrackNumberOf(const TempDir& dir, int k) {
  char name[16];
  snprintf(name, sizeof name, "%03d.mp3", k);
  Id3v2Tag tag;
  if (!ParseId3v2(ReadBytes(dir.File(name)), &tag) ||
      FindFrame(tag, "TRCK") == nullptr) {
    return "";
  }
  return FrameStrings(*FindFrame(tag, "TRCK"))[0];
}

// A VBR source of 12000 frames (over 4 MiB, several read blocks) whose
// frames run across the blocks' ends.
Source ManyBlocks() {
  FrameSpec audio;
  Source s;
  s.bytes = SourceHeaderFrame(audio, true, 576, 1000);
  for (size_t k = 0; k < 12000; ++k) {
    audio.bitrate_index = 9 + static_cast<int>(k * 7 % 5);
    audio.padding = k % 3 == 1;
    s.AddFrame(audio, static_cast<int>(k % 2 * 300), k);
  }
  s.audio_end = s.bytes.size();
  return s;
}

std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

TEST(WalkSplitTest, VbrTracksCutAtFramesWithTheirOwnXingFrames) {
  // MPEG 1 at 44.1 kHz: 1152 samples a frame, 1 s is 38.28 frames.
  FrameSpec audio;
  Source s;
  s.bytes = SourceHeaderFrame(audio, true, 576, 1000);
  for (size_t k = 0; k < 100; ++k) {
    audio.bitrate_index = 9 + static_cast<int>(k % 3);
    s.AddFrame(audio, 0, k);
  }
  s.audio_end = s.bytes.size();
  s.tag = Id3v1Tag("Walk");
  s.bytes += s.tag;

  TempDir dir;
  // 1.01 s lies in the frame that 1 s cuts at: no second cut there.
  SplitResult r = Split(s, dir, {100, 101, 200}, false);
  ASSERT_EQ(r.outcome, SplitOutcome::kCompleted);
  EXPECT_EQ(r.tracks_written, 3);
  EXPECT_EQ(r.frames, 100);
  const size_t cuts[] = {0, 39, 77, 100};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    TrackFile t =
        ReadTrack(dir.File(std::string("00") + char('1' + i) + ".mp3"), 128);
    EXPECT_TRUE(t.xing);
    EXPECT_EQ(t.audio, Range(s, cuts[i], cuts[i + 1]));
    EXPECT_EQ(t.size, t.header_frame.size() + t.audio.size());
    EXPECT_EQ(t.bytes.substr(t.bytes.size() - 128), s.tag);
    if (i == 0) {
      // The first track starts as the source does, and plays to its end.
      EXPECT_TRUE(t.counted);
      EXPECT_EQ(t.frames, cuts[1]);
      EXPECT_EQ(t.delay, 576);
      EXPECT_EQ(t.padding, 0);
      EXPECT_EQ(t.music_crc, MusicCrc(t));
    } else {
      // Its length, and no delay that would tell ffmpeg to drop samples at
      // the start.
      EXPECT_TRUE(t.counted);
      EXPECT_EQ(t.frames, cuts[i + 1] - cuts[i]);
      EXPECT_EQ(t.delay, -1);
    }
  }
}

TEST(WalkSplitTest, GaplessTrackStartsWithTheFramesItsReservoirNeeds) {
  // MPEG 1 at 48 kHz, 128 kbps: 384-byte frames with 348 bytes of main data.
  FrameSpec audio;
  audio.sample_rate_index = 1;
  Source s;
  s.bytes = SourceHeaderFrame(audio, false, 576, 1200);
  // 1 s is encoder sample 48576, in decoder granule 85; the frame of
  // granule 83 is frame 41, whose 500 bytes of main data begin 400 bytes
  // back, in frame 39; frame 42 reads 100 bytes back, into frame 41.
  for (size_t k = 0; k < 100; ++k) {
    s.AddFrame(audio,
               k == 41   ? 400
               : k == 42 ? 100
                         : 0,
               k, k == 41 ? 8 * 500 : 0);
  }
  s.audio_end = s.bytes.size();

  TempDir dir;
  SplitResult r = Split(s, dir, {100}, true);
  ASSERT_EQ(r.outcome, SplitOutcome::kCompleted);
  ASSERT_EQ(r.tracks_written, 2);
  EXPECT_TRUE(r.inexact_starts.empty());

  // Track 1 needs the frames up to decoder sample 48576 + 528: 43 frames;
  // 43 * 1152 - 48576 samples are dropped at its end.
  TrackFile one = ReadTrack(dir.File("001.mp3"), 0);
  EXPECT_FALSE(one.xing);
  EXPECT_EQ(one.audio, Range(s, 0, 43));
  EXPECT_EQ(one.frames, 43u);
  EXPECT_EQ(one.delay, 576);
  EXPECT_EQ(one.padding, 43 * 1152 - 48576);
  // Track 2 starts with frame 41 rebuilt to hold its own main data, at
  // 224 kbps (a 672-byte frame: 636 bytes hold the 500 and the 100 that
  // frame 42 reads), and skips up to encoder sample 48576.
  TrackFile two = ReadTrack(dir.File("002.mp3"), 0);
  const std::string frame41 = Range(s, 41, 42);
  std::string rebuilt = frame41.substr(0, 36) + std::string(636, '\0');
  rebuilt[2] = static_cast<char>((frame41[2] & 0x0D) | 12 << 4);
  rebuilt[4] = rebuilt[5] = 0;  // main_data_begin 0; part2_3_length stays
  const std::string reservoir = Range(s, 39, 40).substr(36) +
                                Range(s, 40, 41).substr(36) +
                                frame41.substr(36);
  const size_t area = reservoir.size() - 348;
  rebuilt.replace(36, 500, reservoir.substr(area - 400, 500));
  rebuilt.replace(672 - 100, 100, reservoir.substr(reservoir.size() - 100));
  EXPECT_EQ(two.audio, rebuilt + Range(s, 42, 100));
  EXPECT_EQ(two.frames, 59u);
  EXPECT_EQ(two.delay, 48576 - 41 * 1152);
  EXPECT_EQ(two.padding, 1200);
  EXPECT_EQ(two.size, two.header_frame.size() + two.audio.size());
  EXPECT_EQ(two.header_frame.size(), 384u);  // an Info frame keeps the rate
}

TEST(WalkSplitTest, GaplessStartInSilenceRebuildsAFrameWhoseDataLiesFarBack) {
  // MPEG 2 at 22.05 kHz, stereo: silence at 8 kbps fills 26-byte frames
  // with 5 bytes of main data each, none of it used. 2 s is encoder sample
  // 44676, in decoder frame 78; its settle frame 76 is the first that
  // sounds: 205 bytes of main data that begin 200 bytes back, 40 frames.
  FrameSpec silent;
  silent.version = 2;
  silent.bitrate_index = 1;
  FrameSpec sounding = silent;
  sounding.bitrate_index = 4;  // 32 kbps
  Source s;
  s.bytes = SourceHeaderFrame(silent, true, 576, 1200);
  for (size_t k = 0; k < 120; ++k) {
    s.AddFrame(k >= 76 ? sounding : silent, k == 76 ? 200 : 0, k,
               k == 76 ? 8 * 205 : 0);
  }
  s.audio_end = s.bytes.size();

  TempDir dir;
  SplitResult r = Split(s, dir, {200}, true);
  ASSERT_EQ(r.outcome, SplitOutcome::kCompleted);
  EXPECT_TRUE(r.inexact_starts.empty());
  EXPECT_TRUE(r.rounded_starts.empty());
  TrackFile two = ReadTrack(dir.File("002.mp3"), 0);
  const std::string rest = Range(s, 77, 120);
  ASSERT_GT(two.audio.size(), rest.size());
  EXPECT_EQ(two.audio.substr(two.audio.size() - rest.size()), rest);
  // Frame 76 rebuilt: main_data_begin 0, its 205 bytes right after the
  // side information: the last 200 of the silent frames' areas and the
  // first 5 of its own.
  const std::string rebuilt =
      two.audio.substr(0, two.audio.size() - rest.size());
  EXPECT_EQ(rebuilt[4], '\0');
  std::string reservoir;
  for (size_t k = 36; k < 76; ++k)
    reservoir += Range(s, k, k + 1).substr(4 + 17);
  EXPECT_EQ(rebuilt.substr(4 + 17, 205),
            reservoir.substr(reservoir.size() - 200) +
                Range(s, 76, 77).substr(4 + 17, 5));
  EXPECT_EQ(two.delay, 44676 - 76 * 576);
}

TEST(WalkSplitTest,
     GaplessTrackStartsWhereMpg123sSynthesisMeetsTheSourcesFrame) {
  // MPEG 1 at 48 kHz: 1 s is encoder sample 48576, whose settle frame is
  // 41. mpg123's x86-64 synthesis rounds alike every second frame: the
  // track opens with frame 40, as the source's frame 40 is decoded.
  FrameSpec audio;
  audio.sample_rate_index = 1;
  Source s;
  s.bytes = SourceHeaderFrame(audio, false, 576, 1200);
  for (size_t k = 0; k < 100; ++k) s.AddFrame(audio, 0, k);
  s.audio_end = s.bytes.size();

  TempDir dir;
  SplitResult r = Split(s, dir, {100}, true);
  ASSERT_EQ(r.outcome, SplitOutcome::kCompleted);
  EXPECT_TRUE(r.rounded_starts.empty());
  TrackFile two = ReadTrack(dir.File("002.mp3"), 0);
  EXPECT_EQ(two.audio, Range(s, 40, 100));
  EXPECT_EQ(two.delay, 48576 - 40 * 1152);
}

TEST(WalkSplitTest, ShortGaplessTracksTakeInFramesAndAreNamedForFfmpeg) {
  // MPEG 1 at 44.1 kHz with a LAME header: 1 s is encoder sample 44676,
  // whose settle frame is 38: a delay of 900, so the decoder skips 1429
  // samples, 277 into frame 39. The 441 samples to 1.01 s end in frame 39
  // too: ffmpeg forgets the rest of the skip there.
  // Frames 36 to 41 open it, where 38 and 39 would do: the padding drops
  // 40 and 41 after the track's end (a third would take more than its 12
  // bits), the delay skips 36 and 37 before it. Frame 36 opens it as it is,
  // or rebuilt when its main data begins in frame 35.
  for (bool reaching : {false, true}) {
    SCOPED_TRACE(reaching);
    FrameSpec audio;
    Source s;
    s.bytes = SourceHeaderFrame(audio, false, 576, 1200);
    for (size_t k = 0; k < 100; ++k) {
      s.AddFrame(audio, reaching && k == 36 ? 100 : 0, k,
                 reaching && k == 36 ? 8 * 50 : 0);
    }
    s.audio_end = s.bytes.size();

    TempDir dir;
    SplitResult r = Split(s, dir, {100, 101}, true);
    ASSERT_EQ(r.outcome, SplitOutcome::kCompleted);
    EXPECT_EQ(r.short_tracks, std::vector<int>{2});
    TrackFile two = ReadTrack(dir.File("002.mp3"), 0);
    const std::string rest = Range(s, 37, 42);
    ASSERT_GE(two.audio.size(), rest.size());
    EXPECT_EQ(two.audio.substr(two.audio.size() - rest.size()), rest);
    EXPECT_EQ(two.audio.size() - rest.size(),
              417u);  // frame 36, rebuilt or not
    EXPECT_EQ(two.audio.compare(0, 4, Range(s, 36, 37), 0, 4), 0);
    EXPECT_EQ(two.audio.substr(0, 417) == Range(s, 36, 37), !reaching);
    EXPECT_EQ(two.frames, 6u);
    EXPECT_EQ(two.size, two.header_frame.size() + two.audio.size());
    EXPECT_EQ(two.delay, 900 + 2 * 1152);
    EXPECT_EQ(two.padding, 42 * 1152 - 44676 - 441);
  }
}

TEST(WalkSplitTest, GaplessStartsThatDoNotFitTheDelayFieldAreNamed) {
  // MPEG 2.5 at 11025 Hz, 8 kbps, mono, no header frame: 52-byte frames
  // with 39 bytes of main data. 2 s is decoder sample 22050 (granule 38),
  // so frame 36 must be whole; its main data begins 255 bytes back, 7
  // frames: a delay of 4817 samples, more than 12 bits hold. It cannot be
  // rebuilt either: frame 37 reads back into its main data.
  FrameSpec audio;
  audio.version = 0;
  audio.bitrate_index = 1;
  audio.channel_mode = 3;
  Source s;
  for (size_t k = 0; k < 80; ++k) {
    s.AddFrame(audio,
               k == 36   ? 255
               : k == 37 ? 10
                         : 0,
               k, k == 36 ? 8 * (255 + 39) : 0);
  }
  s.audio_end = s.bytes.size();

  TempDir dir;
  SplitResult r = Split(s, dir, {200}, true);
  ASSERT_EQ(r.outcome, SplitOutcome::kCompleted);
  EXPECT_EQ(r.inexact_starts, std::vector<int>{2});
  TrackFile two = ReadTrack(dir.File("002.mp3"), 0);
  // As many of the frames as fit: from frame 31 on.
  EXPECT_EQ(two.audio, Range(s, 31, 80));
  EXPECT_EQ(two.delay, 22050 - 529 - 31 * 576);

  // Without a LAME header the source plays from the decoder's first
  // sample: track 1 opens with silent frames for the decoder's delay, 4
  // of them, so that mpg123's synthesis meets the source's frames where
  // it meets them in the source.
  TrackFile one = ReadTrack(dir.File("001.mp3"), 0);
  for (size_t k = 0; k < 4; ++k) {
    const std::string silent = one.audio.substr(52 * k, 52);
    EXPECT_EQ(silent.substr(4), std::string(48, '\0'));
  }
  EXPECT_EQ(one.audio.substr(4 * 52), Range(s, 0, one.frames - 4));
  EXPECT_EQ(one.delay, 4 * 576 - 529);
}

TEST(WalkSplitTest, GaplessTimesAtOrPastTheLastSampleMakeNoTrack) {
  FrameSpec audio;
  audio.sample_rate_index = 1;
  Source s;
  s.bytes = SourceHeaderFrame(audio, false, 576, 1200);
  for (size_t k = 0; k < 100; ++k) {
    s.AddFrame(audio, 0, k);
  }
  s.audio_end = s.bytes.size();
  // 100 frames hold 115200 - 576 - 1200 = 113424 samples, 2.363 s: a track
  // from 2.37 s would begin in frame 98 but hold no sample; 5 s is beyond.
  for (uint32_t past : {237u, 500u}) {
    SCOPED_TRACE(past);
    TempDir dir;
    SplitResult r = Split(s, dir, {100, past}, true);
    ASSERT_EQ(r.outcome, SplitOutcome::kCompleted);
    EXPECT_EQ(r.tracks_written, 2);
    EXPECT_FALSE(FileExists(dir.File("003.mp3")));
    TrackFile two = ReadTrack(dir.File("002.mp3"), 0);
    EXPECT_EQ(two.padding, 1200);
    EXPECT_EQ(two.audio.substr(two.audio.size() - 384), Range(s, 99, 100));
  }
}

// With tags, each track begins with its ID3v2 tag, then the bytes of the
// same track without: the header frame counts neither the tag nor its
// padding. The tag counts the tracks the walk made (a time past the last
// sample makes none); a cancelled split keeps the tracks it finished.
TEST(WalkSplitTest, TaggedTracksCountTheTracksTheWalkMade) {
  FrameSpec audio;
  audio.sample_rate_index = 1;  // 48 kHz: the audio ends before 2.37 s
  Source s;
  s.bytes = SourceHeaderFrame(audio, false, 576, 1200);
  for (size_t k = 0; k < 100; ++k) {
    s.AddFrame(audio, 0, k);
  }
  s.audio_end = s.bytes.size();
  s.bytes += Id3v1Tag("Walk");
  TempDir plain;
  ASSERT_EQ(Split(s, plain, {50, 100, 237}, true).tracks_written, 3);

  // Stops once the second track is the one in progress.
  struct StopInSecond : RunControl {
    bool stop = false;
    bool ShouldContinue() override { return !stop; }
    void UnitStarted(int index, const std::string&) override {
      stop = stop || index == 1;
    }
  };
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel);
    TempDir dir;
    WriteBytes(dir.File("source.mp3"), s.bytes);
    SplitJob job = WalkJob(dir, {50, 100, 237}, true);
    job.tags = true;
    StopInSecond control;
    RunControl none;
    SplitResult r = RunSplit(job, cancel ? &control : &none);
    ASSERT_EQ(r.outcome,
              cancel ? SplitOutcome::kCancelled : SplitOutcome::kCompleted);
    // Stopped in the second, the second is finished and the third never
    // goes in place.
    ASSERT_EQ(r.tracks_written, cancel ? 2 : 3);
    EXPECT_EQ(FileExists(dir.File("003.mp3")), !cancel);
    EXPECT_EQ(FilesIn(dir.path()).size(), 1u + r.tracks_written);
    for (int k = 0; k < r.tracks_written; ++k) {
      SCOPED_TRACE(k);
      const std::string name = std::string("00") + char('1' + k) + ".mp3";
      const std::string track = ReadBytes(dir.File(name));
      Id3v2Tag tag;
      ASSERT_TRUE(ParseId3v2(track, &tag));
      ASSERT_NE(FindFrame(tag, "TRCK"), nullptr);
      // The tracks that the walk makes, whether or not it is stopped.
      EXPECT_EQ(FrameStrings(*FindFrame(tag, "TRCK"))[0],
                std::to_string(k + 1) + "/3");
      const size_t size = 10 + (static_cast<size_t>(track[6]) << 21 |
                                track[7] << 14 | track[8] << 7 | track[9]);
      // The same bytes but for the ID3v1 tag, which holds the number.
      const std::string untagged = ReadBytes(plain.File(name));
      EXPECT_TRUE(track.substr(size, track.size() - size - 128) ==
                  untagged.substr(0, untagged.size() - 128));
      EXPECT_EQ(track[track.size() - 2], static_cast<char>(k + 1));
    }
  }
}

// Tagged tracks wait for the number of tracks, known at the walk's end, to
// go in place; the run still tells which track is being written and how
// far the walk is (not the first track's end all along), and a stop keeps
// the tracks walked.
TEST(WalkSplitTest, TaggedTracksWaitingForTheCountShowTheWalk) {
  const Source s = ManyBlocks();
  TempDir dir;
  WriteBytes(dir.File("source.mp3"), s.bytes);
  std::vector<uint32_t> times;
  for (uint32_t t = 1000; t < 30000; t += 1000) times.push_back(t);
  SplitJob job = WalkJob(dir, times, false);
  job.tags = true;
  // What the run told before the first track went in place.
  struct Watch : RunControl {
    bool any_done = false;
    int started = -1;
    int64_t done = 0;
    int64_t total = 0;
    void UnitStarted(int index, const std::string&) override {
      if (!any_done) started = index;
    }
    void UnitDone(int, const std::string&) override { any_done = true; }
    void Progress(int64_t d, int64_t t) override {
      if (!any_done) done = d, total = t;
    }
  } watch;
  const SplitResult r = RunSplit(job, &watch);
  ASSERT_EQ(r.outcome, SplitOutcome::kCompleted);
  ASSERT_EQ(r.tracks_written, 30);
  EXPECT_EQ(watch.started, 29);
  EXPECT_GT(watch.done, watch.total * 9 / 10);

  // A stop told a third of the way (or as far as the block then read) keeps
  // the tracks walked by then and the one in progress, each tag counting
  // the tracks of the whole split.
  struct StopAtAThird : RunControl {
    bool stop = false;
    bool ShouldContinue() override { return !stop; }
    void Progress(int64_t d, int64_t t) override { stop = stop || d * 3 > t; }
  } third;
  TempDir stopped;
  WriteBytes(stopped.File("source.mp3"), s.bytes);
  job.source = stopped.File("source.mp3");
  const SplitResult cut = RunSplit(job, &third);
  ASSERT_EQ(cut.outcome, SplitOutcome::kCancelled);
  EXPECT_GE(cut.tracks_written, 10);
  EXPECT_LT(cut.tracks_written, 30);
  EXPECT_EQ(FilesIn(stopped.path()).size(), 1u + cut.tracks_written);
  for (int k = 1; k <= cut.tracks_written; ++k) {
    EXPECT_EQ(TrackNumberOf(stopped, k), std::to_string(k) + "/30");
    char name[16];
    snprintf(name, sizeof name, "%03d.mp3", k);
    EXPECT_TRUE(ReadBytes(stopped.File(name)) == ReadBytes(dir.File(name)))
        << name;
  }
}

TEST(WalkSplitTest, JunkBetweenFramesStaysWithTheFrameBefore) {
  FrameSpec audio;
  Source s;
  for (size_t k = 0; k < 60; ++k) {
    s.AddFrame(audio, 0, k);
    if (k == 20) s.bytes += std::string(300, '\x11');
  }
  s.audio_end = s.bytes.size();
  TempDir dir;
  SplitResult r = Split(s, dir, {50}, false);
  ASSERT_EQ(r.outcome, SplitOutcome::kCompleted);
  EXPECT_EQ(r.frames, 60);
  TrackFile one = ReadTrack(dir.File("001.mp3"), 0);
  TrackFile two = ReadTrack(dir.File("002.mp3"), 0);
  EXPECT_EQ(one.audio + two.audio, Range(s, 0, 60));
  EXPECT_EQ(one.frames, 20u);  // 0.5 s: frame 19.14 of 1152 at 44.1 kHz
  EXPECT_EQ(two.frames,
            40u);  // a plain track after the first counts its frames too
}

// A source of several read blocks: frames run across the blocks' ends.
TEST(WalkSplitTest, FramesAcrossReadBlocksAreWrittenWhole) {
  const Source s = ManyBlocks();
  ASSERT_GT(s.audio_end, 4u << 20);
  for (bool gapless : {false, true}) {
    SCOPED_TRACE(gapless);
    TempDir dir;
    SplitResult r = Split(s, dir, {3000, 10000, 20000}, gapless);
    ASSERT_EQ(r.outcome, SplitOutcome::kCompleted);
    ASSERT_EQ(r.tracks_written, 4);
    EXPECT_EQ(r.frames, 12000);
    std::string joined;
    size_t previous_end = s.frames[0];
    for (int i = 0; i < 4; ++i) {
      TrackFile t =
          ReadTrack(dir.File(std::string("00") + char('1' + i) + ".mp3"), 0);
      EXPECT_EQ(t.size, t.header_frame.size() + t.audio.size());
      // A plain track after the first has no LAME extension.
      EXPECT_TRUE(t.counted);
      if (gapless || i == 0) {
        EXPECT_EQ(t.music_crc, MusicCrc(t));
      }
      const size_t at = s.bytes.find(t.audio);
      ASSERT_NE(at, std::string::npos) << i;
      size_t first = 0;
      while (s.frames[first] < at) ++first;
      EXPECT_EQ(s.frames[first], at) << i;
      EXPECT_EQ(t.frames, static_cast<uint32_t>(
                              std::upper_bound(s.frames.begin(), s.frames.end(),
                                               at + t.audio.size() - 1) -
                              s.frames.begin() - first));
      if (gapless) {
        EXPECT_LE(at, previous_end);  // repeats, never leaves out
        previous_end = at + t.audio.size();
      } else {
        joined += t.audio;
      }
    }
    if (gapless) {
      EXPECT_EQ(previous_end, s.audio_end);
    } else {
      EXPECT_EQ(joined, Range(s, 0, 12000));
    }
  }
}

// A run stopped between tracks (cancelled) keeps every track before the
// stop; a program that quits keeps the tracks it reported done. Either
// way, no other file is left: the copies behind the walk are finished or
// removed.
TEST(WalkSplitTest, StoppedWalkKeepsWholeTracksOnly) {
  const Source s = ManyBlocks();
  std::vector<uint32_t> times;
  for (uint32_t t = 1000; t < 30000; t += 1000) times.push_back(t);
  TempDir whole;
  ASSERT_EQ(Split(s, whole, times, true).outcome, SplitOutcome::kCompleted);

  // A stop comes once track `stop_in` (from 0) is the one in progress, or
  // once track `stop_after` is in place: the walk is far ahead then, the
  // copies of later tracks begun.
  struct Stop : RunControl {
    bool abort = false;
    int stop_in = -1;
    int stop_after = -1;
    bool stopped = false;
    std::vector<std::string> done;
    bool ShouldContinue() override { return abort || !stopped; }
    bool ShouldAbort() override { return abort && stopped; }
    void UnitStarted(int index, const std::string&) override {
      stopped = stopped || index == stop_in;
    }
    void UnitDone(int index, const std::string& path) override {
      done.push_back(path);
      stopped = stopped || index == stop_after;
    }
  };
  struct Case {
    int stop_in;
    int stop_after;
    size_t kept;          // tracks in place after a stop
    size_t kept_aborted;  // and after a hard stop
  } cases[] = {
      {1, -1, 2, 1},
      {11, -1, 12, 11},
      {-1, 0, 2, 1},
  };
  for (const Case& c : cases) {
    for (bool abort : {false, true}) {
      SCOPED_TRACE(std::to_string(c.stop_in) + " " +
                   std::to_string(c.stop_after) + (abort ? " abort" : " stop"));
      TempDir dir;
      Stop stop;
      stop.abort = abort;
      stop.stop_in = c.stop_in;
      stop.stop_after = c.stop_after;
      SplitResult r = Split(s, dir, times, true, &stop);
      EXPECT_EQ(r.outcome,
                abort ? SplitOutcome::kAborted : SplitOutcome::kCancelled);
      EXPECT_EQ(r.tracks_written, static_cast<int>(stop.done.size()));
      // Stopped, the track in progress is finished and nothing after it;
      // aborted, the tracks in place stay and no other.
      EXPECT_EQ(stop.done.size(), abort ? c.kept_aborted : c.kept);
      std::set<std::string> expected = {"source.mp3"};
      for (size_t k = 0; k < stop.done.size(); ++k) {
        const std::string name =
            std::filesystem::path(stop.done[k]).filename().string();
        EXPECT_EQ(name, (k < 9 ? "00" : "0") + std::to_string(k + 1) + ".mp3");
        EXPECT_TRUE(ReadBytes(dir.File(name)) == ReadBytes(whole.File(name)))
            << name;
        expected.insert(name);
      }
      EXPECT_EQ(FilesIn(dir.path()), expected);
    }
  }
}

// A track that cannot be made names its file and the reason, as the
// byte-range split does; tracks before it stay.
TEST(WalkSplitTest, TrackThatCannotBeMadeGivesItsReason) {
  const Source s = ManyBlocks();
  struct Case {
    const char* name;
    const char* source_name;  // the source's name in the folder
    const char* reason;
  } cases[] = {
      {"a folder", "source.mp3", kFolderReason},
      {"the source", "002.mp3", kReasonTrackIsSource},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::create_directory(dir.File("002.mp3"));
    if (std::string(c.source_name) != "source.mp3")
      std::filesystem::remove(dir.File("002.mp3"));
    WriteBytes(dir.File(c.source_name), s.bytes);
    SplitJob job = WalkJob(dir, {3000, 10000}, false);
    job.source = dir.File(c.source_name);
    SplitResult r = RunSplit(job, nullptr);
    EXPECT_EQ(r.outcome, SplitOutcome::kFileError);
    EXPECT_EQ(r.failed_path, dir.File("002.mp3"));
    EXPECT_EQ(r.failed_reason, c.reason);
    EXPECT_EQ(r.tracks_written, 1);
    EXPECT_EQ(FilesIn(dir.path()),
              (std::set<std::string>{"001.mp3", "002.mp3", c.source_name}));
    EXPECT_TRUE(ReadBytes(job.source) == s.bytes);
  }
}

#ifndef _WIN32
// Windows does not let another handle shorten a file opened for reading.
TEST(WalkSplitTest, SourceThatShrinksFailsNamingIt) {
  const Source s = ManyBlocks();
  for (bool gapless : {false, true}) {
    SCOPED_TRACE(gapless);
    TempDir dir;
    WriteBytes(dir.File("source.mp3"), s.bytes);
    SplitJob job = WalkJob(dir, {3000, 10000, 20000}, gapless);
    struct Shrink : RunControl {
      std::string path;
      int64_t size = 0;
      // When the first track opens, before any of its bytes are copied.
      void UnitStarted(int index, const std::string&) override {
        if (index == 0)
          std::filesystem::resize_file(path, static_cast<uintmax_t>(size));
      }
    } shrink;
    shrink.path = job.source;
    shrink.size =
        static_cast<int64_t>(s.frames[2000]);  // inside the second track
    SplitResult r = RunSplit(job, &shrink);
    EXPECT_EQ(r.outcome, SplitOutcome::kFileError);
    EXPECT_EQ(r.failed_path, job.source);
    EXPECT_EQ(r.failed_reason, kReasonSourceShrank);
    EXPECT_EQ(r.tracks_written, 1);
    EXPECT_EQ(FilesIn(dir.path()),
              (std::set<std::string>{"001.mp3", "source.mp3"}));
  }
}

// Tagged walked tracks, many more than may wait for the walk's end, under
// the usual limit of open files and under one far lower: the walk keeps few
// open at once, and every tag counts the tracks made.
TEST(WalkSplitTest, ThousandsOfTaggedTracksUnderAnyFileLimit) {
  FrameSpec audio;
  audio.sample_rate_index = 1;  // 48 kHz: 24 ms a frame
  Source s;
  for (size_t k = 0; k < 6000; ++k) s.AddFrame(audio, 0, k);
  s.audio_end = s.bytes.size();
  s.bytes += Id3v1Tag("Many");
  std::vector<uint32_t> times;
  for (uint32_t k = 1; k < 2000; ++k) times.push_back(k * 7);  // 2000 tracks
  for (bool low : {false, true}) {
    SCOPED_TRACE(low ? "a low limit" : "the usual limit");
    TempDir dir;
    WriteBytes(dir.File("source.mp3"), s.bytes);
    SplitJob job = WalkJob(dir, times, false);
    job.tags = true;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
#ifdef __SANITIZE_ADDRESS__
      // UBSan's type checks read /proc/self/maps and take a process out of
      // descriptors for a fault; with a few more, the walk still has far
      // fewer than it has tracks.
      struct rlimit limit = {256, 256};
#else
      struct rlimit limit = {64, 64};
#endif
      if (low) setrlimit(RLIMIT_NOFILE, &limit);
      const SplitResult r = RunSplit(job, nullptr);
      _exit(r.outcome == SplitOutcome::kCompleted && r.tracks_written == 2000
                ? 0
                : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(FilesIn(dir.path()).size(), 2001u);
    for (int k = 1; k <= 2000; ++k) {
      ASSERT_EQ(TrackNumberOf(dir, k), std::to_string(k) + "/2000");
    }
  }
}
#endif

}  // namespace
