#include "mp3/gapless_timeline.h"

#include <gtest/gtest.h>

namespace {

TEST(GaplessTimelineTest, SettleFrameLiesTwoGranulesBeforeTheFirstSample) {
  // Encoder sample q is decoder output sample q + 529, in granule
  // (q + 529) / 576; the frame of the granule two before must be whole.
  const struct {
    int64_t q;
    int spf;
    int64_t frame;
  } kCases[] = {
      {0, 1152, 0},               // granule 0
      {1152 * 2 - 529, 1152, 1},  // granule 4, frame 2: from granule 2, frame 1
      {1152 * 2 + 576 - 529, 1152, 1},  // granule 5: granule 3, frame 1
      {1152 * 3 - 529, 1152, 2},
      {576 * 10 - 529, 576, 8},  // one granule per frame
      {576 * 2 - 529, 576, 0},
      {-529, 576, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.q);
    EXPECT_EQ(SettleFrame(c.q, c.spf), c.frame);
  }
}

TEST(GaplessTimelineTest, FramesBeforeCoverTheDecoderDelay) {
  // The sample before encoder sample q_end is decoder output q_end + 528.
  EXPECT_EQ(FramesBefore(1152 - 529, 1152), 1);
  EXPECT_EQ(FramesBefore(1152 - 528, 1152), 2);
  EXPECT_EQ(FramesBefore(0, 1152), 1);
  EXPECT_EQ(FramesBefore(-529, 1152), 0);
  EXPECT_EQ(FramesBefore(576 * 3, 576), 4);
}

}  // namespace
