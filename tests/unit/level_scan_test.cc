// The level scan on real files: decoded in stretches, it finds what one
// decoding from the start finds, sample for sample.

#include "decode/level_scan.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/file.h"
#include "split/walk_split.h"

namespace {

LevelScanResult Scan(const std::string& path, int64_t stretch_frames,
                     int threads) {
  File file;
  WalkStream stream;
  EXPECT_TRUE(file.OpenForRead(path) && MapWalkStream(file, &stream)) << path;
  LevelScanJob job;
  job.path = path;
  job.audio_begin = stream.audio_begin;
  job.audio_end = stream.audio_end;
  // Loud enough that the sweeps and noise leave many short runs, each
  // edge a sample that a wrong start would move.
  job.threshold = 0.05;
  job.min_samples = 1;
  job.stretch_frames = stretch_frames;
  job.threads = threads;
  return ScanQuietRuns(job);
}

TEST(LevelScanTest, StretchesFindWhatOneDecodingFinds) {
  if (!DecoderAvailable()) GTEST_SKIP() << "this build has no decoder";
  const char* dir = getenv("QUARNEL_FIXTURES");
  if (!dir || !*dir) GTEST_SKIP() << "QUARNEL_FIXTURES is not set";
  for (const char* name :
       {"cbr128.mp3", "vbr.mp3", "cbr128_crc_id3v1.mp3", "mpeg2_64_id3v1.mp3",
        "mpeg25_32.mp3", "ffmpeg_128.mp3"}) {
    const std::string path = std::string(dir) + kPathSeparator + name;
    const LevelScanResult whole = Scan(path, int64_t{1} << 40, 1);
    const LevelScanResult parts = Scan(path, 7, 4);
    ASSERT_TRUE(whole.ok && parts.ok)
        << name << ": " << whole.reason << parts.reason;
    EXPECT_GT(whole.runs.size(), 20u) << name;
    EXPECT_EQ(parts.frames, whole.frames) << name;
    ASSERT_EQ(parts.runs.size(), whole.runs.size()) << name;
    for (size_t i = 0; i < whole.runs.size(); ++i) {
      EXPECT_EQ(parts.runs[i].begin, whole.runs[i].begin)
          << name << " run " << i;
      EXPECT_EQ(parts.runs[i].end, whole.runs[i].end) << name << " run " << i;
    }
  }
}

}  // namespace
