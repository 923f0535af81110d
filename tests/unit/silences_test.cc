/*
 * Checks, on literal inputs, how quiet runs of samples become cut positions and how duration and
 * decibel texts are parsed. Spans are half-open, so the end is one past the last quiet sample. The
 * tests share no state and can run in any order.
 */
#include "cuts/silences.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

bool operator==(const SampleSpan& a, const SampleSpan& b) {
  return a.begin == b.begin && a.end == b.end;
}

TEST(SilencesTest, RunsMoveOntoTheDecodedTimelineAndKeepTheirLength) {
  // Origin 1105 (a LAME delay of 576 and the decoder's 529), 10000 samples.
  const std::vector<SampleSpan> quiet = {
      {0, 2000}, {3000, 3500}, {5000, 9000}, {10500, 20000}};
  // Runs move back by 1105: the first would begin at -1105 and is clipped to 0, the last would end
  // at 18895 and is clipped to 10000. The second has 500 samples, under the least of 600, and is
  // dropped.
  const std::vector<SampleSpan> expected = {
      {0, 895}, {3895, 7895}, {9395, 10000}};
  std::vector<SampleSpan> got = SilencesOnTimeline(quiet, 1105, 10000, 600);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_TRUE(got[i] == expected[i]) << i;
}

TEST(SilencesTest, CutsInTheMiddlesOfInnerSilences) {
  // The spans that touch 0 or the length give no cut; a half sample rounds down, (1000 + 2001) / 2
  // to 1500.
  const std::vector<SampleSpan> s = {
      {0, 100}, {1000, 2001}, {5000, 5002}, {9000, 10000}};
  EXPECT_EQ(SilenceCuts(s, 10000), (std::vector<int64_t>{1500, 5001}));
}

TEST(SilencesTest, ShortTracksMergeWithTheirNeighbours) {
  // A cut closer than `least` to the last kept cut or to either end goes: 150 is 50 after 100, and
  // 950 leaves 50 before 1000.
  struct Case {
    std::vector<int64_t> cuts;
    int64_t length, least;
    std::vector<int64_t> kept;
  } cases[] = {
      {{100, 150, 400, 950}, 1000, 100, {100, 400}},
      {{50, 500}, 1000, 100, {500}},
      {{500}, 550, 100, {}},
      {{}, 1000, 100, {}},
      {{10, 20}, 1000, 0, {10, 20}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MergeShortTracks(c.cuts, c.length, c.least), c.kept);
}

TEST(SilencesTest, AdjustedCutGoesToTheNearestSilenceWithinReach) {
  const std::vector<SampleSpan> s = {{1000, 2000}, {5000, 6000}};
  EXPECT_EQ(AdjustedCut(s, 1200, 0), 1500);    // inside one
  EXPECT_EQ(AdjustedCut(s, 2500, 501), 1500);  // 501 past its last sample
  EXPECT_EQ(AdjustedCut(s, 2500, 500), -1);
  // The first span's last sample, 1999, is 2001 away, the second's begin only 1000.
  EXPECT_EQ(AdjustedCut(s, 4000, 1500), 5500);  // nearer the second
  EXPECT_EQ(AdjustedCut({}, 4000, 100000), -1);
}

TEST(SilencesTest, DurationsAndThresholds) {
  struct Case {
    const char* text;
    bool ok;
    int64_t micros;
  } durations[] = {
      {"2", true, 2000000},
      {"0.35", true, 350000},
      {"1:30", true, 90000000},
      {"1:30.5", true, 90500000},
      {"1:00:00", true, 3600000000},
      {"0.0000001", true, 0},
      {"", false, 0},
      {"1:5", false, 0},
      {"1:60", false, 0},
      {"1:60:00", false, 0},
      {"-1", false, 0},
      {"2s", false, 0},
      {"1.", false, 0},
      {".5", false, 0},
      {"1:2:3:4", false, 0},
      {"99999999999", false, 0},
  };
  for (const Case& c : durations) {
    // No case expects -1, so a success that stores nothing fails.
    int64_t micros = -1;
    EXPECT_EQ(ParseDuration(c.text, &micros), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(micros, c.micros) << c.text;
    }
  }
  struct DbCase {
    const char* text;
    bool ok;
    double db;
  } thresholds[] = {
      {"-50", true, -50},   {"-62.5dB", true, -62.5}, {"0", true, 0},
      {"-50db", true, -50}, {"10", false, 0},         {"loud", false, 0},
      {"", false, 0},       {"-nan", false, 0},       {"-1e9", false, 0},
      {"-50 dB", false, 0},
  };
  for (const DbCase& c : thresholds) {
    double db = 1;
    EXPECT_EQ(ParseThresholdDb(c.text, &db), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(db, c.db) << c.text;
    }
  }
  // An amplitude ratio, not a power ratio: 10^(-60/20) is 0.001.
  EXPECT_NEAR(ThresholdMagnitude(-60), 0.001, 1e-12);
}

}  // namespace
