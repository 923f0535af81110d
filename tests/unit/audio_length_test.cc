#include "mp3/audio_length.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/counting_source.h"
#include "support/mp3_builder.h"

namespace {

// Runs of 128 and 192 kbps frames (417 and 626 bytes at 44.1 kHz) that
// alternate every `run` frames: `count` frames in all.
std::string MixedFrames(int count, int run) {
  FrameSpec slow, fast;
  fast.bitrate_index = 11;
  std::string audio;
  for (int i = 0; i < count; i += run) {
    audio += Frames(i / run % 2 ? fast : slow, std::min(run, count - i));
  }
  return audio;
}

AudioLength LengthOf(CountingSource& src) {
  StreamMap map;
  EXPECT_EQ(MapStream(src, &map), MapStatus::kOk);
  AudioLength length;
  EXPECT_TRUE(AudioLengthOf(src, map, &length));
  return length;
}

// The header frame's count when the audio's bytes can be that many frames;
// else, and without one, an estimate from a bounded part of the file.
TEST(AudioLength, FromTheHeaderFrameOrEstimatedFromSampledFrames) {
  const int kFrames = 20000;
  const std::string audio = MixedFrames(kFrames, 37);
  // The bytes a VBRI frame counts: its own and the audio's.
  const uint32_t whole = static_cast<uint32_t>(417 + audio.size());
  const struct {
    const char* name;
    std::string lead;
    LengthKind kind;
  } kCases[] = {
      {"a VBRI frame that counts them", VbriFrame(FrameSpec(), kFrames, whole),
       LengthKind::kHeaderFrame},
      {"a VBRI frame of a file cut short",
       VbriFrame(FrameSpec(), kFrames * 3, whole * 3), LengthKind::kEstimate},
      {"no header frame", "", LengthKind::kEstimate},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CountingSource src(c.lead + audio + Id3v1Tag());
    const AudioLength length = LengthOf(src);
    EXPECT_EQ(length.kind, c.kind);
    EXPECT_EQ(length.sample_rate_hz, 44100);
    if (c.kind == LengthKind::kHeaderFrame) {
      EXPECT_EQ(length.frames, kFrames);
    } else {
      EXPECT_NEAR(length.frames, kFrames, kFrames / 50);
    }
    EXPECT_EQ(length.samples, length.frames * 1152);
    EXPECT_EQ(length.hundredths, length.samples * 100 / 44100);
    EXPECT_LT(src.read_, 600 * 1024 + (8 << 20)) << "of " << src.Size();
  }
}

// Long stretches of 32 and 320 kbps frames (104 and 1044 bytes), as many
// frames of each: most bytes are loud, most frames quiet. The estimate
// counts the frames within 1 %, reading at most 8 MiB besides the map.
TEST(AudioLength, EstimateWeighsQuietAndLoudStretchesByTheirFrames) {
  FrameSpec quiet, loud;
  quiet.bitrate_index = 1;
  loud.bitrate_index = 14;
  for (int run : {3000, 300}) {
    SCOPED_TRACE(run);
    std::string audio;
    const int kFrames = 60000;
    for (int i = 0; i < kFrames; i += run)
      audio += Frames(i / run % 2 ? loud : quiet, run);
    CountingSource src(audio);
    StreamMap map;
    ASSERT_EQ(MapStream(src, &map), MapStatus::kOk);
    const int64_t mapped = src.read_;
    AudioLength length;
    ASSERT_TRUE(AudioLengthOf(src, map, &length));
    EXPECT_EQ(length.kind, LengthKind::kEstimate);
    EXPECT_NEAR(length.frames, kFrames, kFrames / 100);
    EXPECT_LE(src.read_ - mapped, 8 << 20) << "of " << src.Size();
  }
}

}  // namespace
