/*
 * Builds track plans from typed times, sheet tracks, chapters and silences, and checks the tracks
 * and warnings that come out. Small builders make the timeline and the cuts; a test adds the cuts
 * to a CutPlan, then asks it for tracks under a set of options. The table test flattens each plan
 * into plain vectors, so that a row can state its whole expected result. The other tests read
 * single fields that the table leaves out: bytes, microseconds and the samples a cut falls on.
 */
#include "cuts/cut_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// With 1152 samples a frame at this rate, a frame lasts about 26.12 ms, so few round times fall on
// a frame's edge.
constexpr int kRate = 44100;
constexpr int kSpf = 1152;

// A source of `seconds` of frames, with no encoder delay (origin 0) unless
// `origin` says.
PlanTimeline TimelineOf(double seconds, int64_t origin = 0,
                        bool gapless = false) {
  PlanTimeline t;
  t.rate = kRate;
  t.spf = kSpf;
  t.origin = origin;
  // Rounds to whole frames, so the source is rarely exactly `seconds` long: 180 s gives 6890.625,
  // hence 6891 frames, or 7938432 samples, about 180.01 s. Expected starts that depend on the
  // source's end carry this excess.
  t.frames = static_cast<int64_t>(seconds * kRate / kSpf + 0.5);
  t.gapless = gapless;
  return t;
}

int64_t S(double seconds) {
  // Rounds to the nearest sample for times of zero or more; a bare cast would drop a sample
  // whenever the product came out just under a whole number.
  return static_cast<int64_t>(seconds * kRate + 0.5);
}

// Leaves the source and unit at Cut's defaults, so `at` counts hundredths of a second here: 6000
// is 1:00. The label gives the track no title; it comes back only in warnings, as in
// "past-end:9:00".
Cut Typed(uint32_t hundredths, const std::string& label) {
  Cut c;
  c.at = hundredths;
  c.label = label;
  return c;
}

// A sheet track as the plan takes it (SheetCuts).
Cut Sheet(uint32_t hundredths, const std::string& title, int number) {
  // Goes through SheetCuts rather than filling a Cut by hand, so the rows also test that
  // conversion. Each call makes a sheet of one track, so a row with two sheet tracks joins cuts
  // from two sheets.
  CueImport sheet;
  CueTrack track{hundredths, title, ""};
  track.number = number;
  sheet.tracks.push_back(track);
  return SheetCuts(sheet).at(0);
}

Cut Chapter(double seconds, const std::string& title, bool empty = false) {
  Cut c;
  c.source = CutSource::kChapter;
  // `at` counts samples here, not hundredths as in Typed; the two must change together.
  c.unit = CutUnit::kSample;
  c.at = S(seconds);
  c.has_texts = true;
  c.title = title;
  // Warnings name a cut by its label, so a chapter is reported by its title: "same-start:C:B".
  c.label = title;
  c.empty = empty;
  return c;
}

// What a plan's tracks come to, for comparing in a table.
struct Outcome {
  std::vector<uint32_t> starts;  // hundredths
  std::vector<int> numbers;
  std::vector<std::string> titles;
  std::vector<std::string> warnings;  // "note:label[:other]" or "short:1,2"
};

std::string NoteName(PlanNote n) {
  switch (n) {
    case PlanNote::kNoSilenceNear: return "no-silence-near";
    case PlanNote::kSameStart: return "same-start";
    case PlanNote::kPastEnd: return "past-end";
    case PlanNote::kNoSilenceCut: return "no-silence-cut";
    case PlanNote::kShortTracks: return "short";
  }
  // Reached by a note that has no case above; no row expects "?", so such a note fails the
  // comparison.
  return "?";
}

Outcome OutcomeOf(const TrackPlan& plan) {
  Outcome o;
  for (const PlannedTrack& t : plan.tracks) {
    o.starts.push_back(t.hundredths);
    o.numbers.push_back(t.number);
    o.titles.push_back(t.title);
  }
  for (const PlanWarning& w : plan.warnings) {
    std::string text = NoteName(w.note);
    if (!w.label.empty()) text += ":" + w.label;
    if (!w.other.empty()) text += ":" + w.other;
    for (size_t i = 0; i < w.tracks.size(); ++i) {
      // The first track number follows a colon and later ones a comma: tracks 3 and 4 would give
      // "short:3,4".
      text += (i == 0 ? ":" : ",") + std::to_string(w.tracks[i]);
    }
    o.warnings.push_back(text);
  }
  return o;
}

// Rows fill these fields by position, so a field added or moved here means changing every row.
struct Row {
  const char* what;
  double seconds;  // the source's length
  std::vector<Cut> cuts;
  std::vector<SampleSpan> silences;  // cut at by --silence when `silence`
  bool silence;
  PlanOptions options;
  std::vector<uint32_t> starts;
  std::vector<int> numbers;
  std::vector<std::string> titles;
  std::vector<std::string> warnings;
  bool numbered;
};

PlanOptions Options(int64_t equal_us, int64_t adjust_us, int64_t min_us,
                    int64_t max_us, bool trim = false) {
  PlanOptions o;
  o.equal_us = equal_us;
  // An adjust distance of 0 turns adjusting off, so a row cannot ask for adjusting with no reach.
  // All durations are in microseconds: 2000000 is 2 s.
  o.adjust = adjust_us > 0;
  o.adjust_us = adjust_us;
  o.min_track_us = min_us;
  o.max_track_us = max_us;
  o.trim = trim;
  return o;
}

const PlanOptions kNone = Options(0, 0, 0, 0);
const std::vector<std::string> kNoTitles3 = {"", "", ""};

TEST(CutPlanTest, SourcesAndOptionsTable) {
  // The middles lie at 60 s and 120 s, which is where cuts made from or moved into these silences
  // are expected.
  const std::vector<SampleSpan> quiet = {{S(59), S(61)}, {S(119.5), S(120.5)}};
  // Some results traced: with silences and a 25 s maximum, each stretch of about 60 s becomes
  // three parts; the last stretch ends at 180.0098 s, so its parts are 20.0033 s long and start at
  // 14000 and 16001 hundredths. Equal parts of 59.5 s fall at 59.5, 119 and 178.5 s; the first two
  // move to 60 and 120, the second by the full 1 s allowed. In the last row "Two" at 65 s is
  // warned about and yet has no track: it is only 5 s after the moved cut, under the 20 s minimum.
  const std::vector<Row> rows = {
      {"typed times",
       180,
       {Typed(6000, "1:00"), Typed(12000, "2:00")},
       {},
       false,
       kNone,
       {0, 6000, 12000},
       {1, 2, 3},
       kNoTitles3,
       {},
       false},
      {"a typed time past the end starts no track and is named",
       180,
       {Typed(6000, "1:00"), Typed(54000, "9:00")},
       {},
       false,
       kNone,
       {0, 6000},
       {1, 2},
       {"", ""},
       {"past-end:9:00"},
       false},
      {"--equal cuts the audio alone; a last track of a frame is named",
       150.04,
       {},
       {},
       false,
       Options(50000000, 0, 0, 0),
       {0, 5000, 10000, 15000},
       {1, 2, 3, 4},
       {"", "", "", ""},
       {"short:4"},
       false},
      {"--equal with --min-track merges the short last track",
       1001,
       {},
       {},
       false,
       Options(240000000, 0, 60000000, 0),
       {0, 24000, 48000, 72000},
       {1, 2, 3, 4},
       {"", "", "", ""},
       {},
       false},
      {"--max-track cuts a long track into equal parts",
       160,
       {Typed(4000, "0:40")},
       {},
       false,
       Options(0, 0, 0, 50000000),
       {0, 4000, 8000, 12000},
       {1, 2, 3, 4},
       {"", "", "", ""},
       {},
       false},
      {"a sheet numbers its tracks; the audio before it is track 0",
       180,
       {Sheet(1000, "One", 1), Sheet(9000, "Two", 2)},
       {},
       false,
       kNone,
       {0, 1000, 9000},
       {0, 1, 2},
       {"", "One", "Two"},
       {},
       true},
      {"a typed time among sheet tracks numbers them in order",
       180,
       {Sheet(1000, "One", 1), Typed(5000, "0:50"), Sheet(9000, "Two", 2)},
       {},
       false,
       kNone,
       {0, 1000, 5000, 9000},
       {1, 2, 3, 4},
       {"", "One", "", "Two"},
       {},
       false},
      {"chapters: a zero-length one gives way to the one that starts with it",
       180,
       {Chapter(0, "A"), Chapter(40, "Zero", true), Chapter(40, "B")},
       {},
       false,
       kNone,
       {0, 4000},
       {1, 2},
       {"A", "B"},
       {"same-start:Zero:B"},
       true},
      {"chapters: two with one start make one track, the second named",
       180,
       {Chapter(0, "A"), Chapter(40, "B"), Chapter(40, "C")},
       {},
       false,
       kNone,
       {0, 4000},
       {1, 2},
       {"A", "B"},
       {"same-start:C:B"},
       true},
      {"chapters and --min-track number in order",
       180,
       {Chapter(0, "A"), Chapter(40, "B"), Chapter(45, "C")},
       {},
       false,
       Options(0, 0, 10000000, 0),
       {0, 4000},
       {1, 2},
       {"A", "B"},
       {},
       false},
      {"silences cut at their middles",
       180,
       {},
       quiet,
       true,
       kNone,
       {0, 6000, 12000},
       {1, 2, 3},
       kNoTitles3,
       {},
       false},
      {"no inner silence: named",
       180,
       {},
       {{0, S(1)}},
       true,
       kNone,
       {0},
       {1},
       {""},
       {"no-silence-cut"},
       false},
      {"--adjust moves typed times into silences and names the time as typed",
       180,
       {Typed(5950, "0:59.50"), Typed(9000, "1:30")},
       {},
       false,
       Options(0, 2000000, 0, 0),
       {0, 6000, 9000},
       {1, 2, 3},
       kNoTitles3,
       {"no-silence-near:1:30"},
       false},
      {"--adjust moves a chapter and keeps its texts and number",
       180,
       {Chapter(0, "A"), Chapter(118.9, "B")},
       {},
       false,
       Options(0, 2000000, 0, 0),
       {0, 12000},
       {1, 2},
       {"A", "B"},
       {},
       true},
      {"--max-track cuts a chapter into parts, which number in order",
       160,
       {Chapter(0, "A"), Chapter(40, "B")},
       {},
       false,
       Options(0, 0, 0, 50000000),
       {0, 4000, 8000, 12000},
       {1, 2, 3, 4},
       {"A", "B", "", ""},
       {},
       false},
      {"silences with --min-track and --max-track",
       180,
       {},
       quiet,
       true,
       Options(0, 0, 10000000, 25000000),
       {0, 2000, 4000, 6000, 8000, 10000, 12000, 14000, 16001},
       {1, 2, 3, 4, 5, 6, 7, 8, 9},
       {"", "", "", "", "", "", "", "", ""},
       {},
       false},
      {"--adjust moves equal parts into silences, names one at its time",
       180,
       {},
       {},
       false,
       Options(59500000, 1000000, 0, 0),
       {0, 6000, 12000, 17850},
       {1, 2, 3, 4},
       {"", "", "", ""},
       {"no-silence-near:2:58.500"},
       false},
      {"--adjust and --min-track with the sheet",
       180,
       {Sheet(5900, "One", 1), Sheet(6500, "Two", 2)},
       {},
       false,
       Options(0, 2000000, 20000000, 0),
       {0, 6000},
       {1, 2},
       {"", "One"},
       {"no-silence-near:Two"},
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CutPlan plan(TimelineOf(row.seconds));
    for (const Cut& c : row.cuts) plan.Add(c);
    if (row.silence) plan.AddSilences(row.silences);
    PlanOptions options = row.options;
    // A row without silences of its own still gets `quiet` here, which --adjust needs to find a
    // target. This makes no cuts by itself: only AddSilences does, so the typed rows keep their
    // starts.
    options.silences = row.silences.empty() ? quiet : row.silences;
    const TrackPlan tracks = plan.Tracks(options);
    const Outcome o = OutcomeOf(tracks);
    EXPECT_EQ(o.starts, row.starts);
    EXPECT_EQ(o.numbers, row.numbers);
    EXPECT_EQ(o.titles, row.titles);
    EXPECT_EQ(o.warnings, row.warnings);
    // True only in rows whose tracks keep the numbers of their sheet or chapters. Typed cuts,
    // --min-track and --max-track all make it false, even when the numbers would come out the
    // same.
    EXPECT_EQ(tracks.numbered, row.numbered);
  }
}

// A chapter given by its frame's byte offset begins the track at that frame
// in a plain split, not the next: its time is rounded down.
TEST(CutPlanTest, FrameCutKeepsItsFrameAndByte) {
  for (int64_t origin : {0, 1105}) {
    for (int64_t frame : {42, 559, 1000, 1723}) {
      CutPlan plan(TimelineOf(180, origin));
      Cut c;
      c.source = CutSource::kChapter;
      c.unit = CutUnit::kFrame;
      c.at = 4000 + frame * 417;
      // The frame index sets the track's time and `at` its byte, so both are given and both are
      // checked below.
      c.frame = frame;
      plan.Add(c);
      const TrackPlan tracks = plan.Tracks({});
      ASSERT_EQ(tracks.tracks.size(), 2u);
      const PlannedTrack& t = tracks.tracks[1];
      EXPECT_EQ(t.byte, c.at);
      // The walk's "first frame that starts at or after the time".
      const int64_t first_at_or_after =
          (t.micros * kRate + 1000000LL * kSpf - 1) / (1000000LL * kSpf);
      // Frame 42 starts at 1097142.857 microseconds. Rounded down, the division gives 41.99997 and
      // its ceiling is 42; rounded to 1097143 it would pass 42 and the walk would begin at frame
      // 43.
      EXPECT_EQ(first_at_or_after, frame) << "origin " << origin;
    }
  }
}

// Typed times count on the frames' timeline in a plain split and on the
// decoded one in a gapless split; found cuts lie on the decoded one.
TEST(CutPlanTest, TimelinesOfTypedAndFoundCuts) {
  const int64_t origin = 1105;
  CutPlan plain(TimelineOf(180, origin, false));
  CutPlan gapless(TimelineOf(180, origin, true));
  for (CutPlan* p : {&plain, &gapless}) {
    p->Add(Typed(6000, "1:00"));
    p->Add(Chapter(120, "B"));
  }
  const TrackPlan a = plain.Tracks({});
  const TrackPlan b = gapless.Tracks({});
  // The plain split takes the origin off to reach the decoded timeline: 2646000 - 1105 = 2644895.
  EXPECT_EQ(plain.SampleOf(plain.cuts()[0]), S(60) - origin);
  EXPECT_EQ(gapless.SampleOf(gapless.cuts()[0]), S(60));
  ASSERT_EQ(a.tracks.size(), 3u);
  ASSERT_EQ(b.tracks.size(), 3u);
  // A typed time in a plain split carries no microseconds, and -1 marks that; track 0 is the audio
  // before the first cut.
  EXPECT_EQ(a.tracks[1].micros, -1);
  // The opposite shift: the chapter lies on the decoded timeline, so the plain split adds the
  // origin to get the frames' time, about 120.025 s.
  EXPECT_EQ(a.tracks[2].micros, MicrosOfSample(S(120) + origin, kRate));
  EXPECT_EQ(b.tracks[2].micros, 120000000);
}

// --trim: the silent start and end of each track are left out, to the
// frame in a plain split.
TEST(CutPlanTest, TrimLeavesSilentEndsOut) {
  CutPlan plan(TimelineOf(180, 0, true));
  plan.Add(Typed(6000, "1:00"));
  PlanOptions o;
  o.trim = true;
  // Given as an option and not through AddSilences, so these spans trim without cutting. The
  // second spans the cut at 60 s, so it ends the first track at 58 s and starts the next at 61 s.
  o.silences = {{0, S(2)}, {S(58), S(61)}};
  const TrackPlan tracks = plan.Tracks(o);
  ASSERT_EQ(tracks.tracks.size(), 2u);
  EXPECT_EQ(tracks.tracks[0].micros, 2000000);
  EXPECT_EQ(tracks.tracks[0].end_micros, 58000000);
  EXPECT_EQ(tracks.tracks[1].micros, 61000000);
  // No silence reaches the end of the source, so the last track has no end of its own, which is
  // -1.
  EXPECT_EQ(tracks.tracks[1].end_micros, -1);
}

}  // namespace
