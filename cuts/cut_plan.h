#ifndef QUARNEL_CUTS_CUT_PLAN_H_
#define QUARNEL_CUTS_CUT_PLAN_H_

#include <cstdint>
#include <string>
#include <vector>

#include "cuts/cue_sheet.h"
#include "cuts/silences.h"
#include "mp3/id3v2.h"

// One plan of the cuts of a split, whatever gives them: typed times, equal
// parts, a CUE sheet, the source's chapters, its silences. Each cut keeps
// its place as its source gives it; the options that act on cuts (move
// them into silences, merge short tracks, cut long ones, trim silent ends)
// act on the plan, and the plan becomes the tracks of the split once.
//
// Two timelines: the frames' (the decoder's output, frame k from sample
// k * spf) and the decoded one (what a player shows), `origin` samples
// behind it. A split that is not gapless cuts on the frames' timeline, a
// gapless one on the decoded timeline; typed and sheet times count on the
// timeline of the split they are for. The plan orders and measures its
// cuts on the decoded timeline, sample 0 where it begins.

enum class CutSource { kTyped, kEqual, kSheet, kChapter, kSilence };

enum class CutUnit {
  kHundredth,  // a time on the split's timeline
  kSample,     // a sample of the decoded timeline
  kFrame,      // the audio frame that starts at a byte offset
};

struct Cut {
  CutSource source = CutSource::kTyped;
  CutUnit unit = CutUnit::kHundredth;
  // The hundredth or the sample; for kFrame the frame's byte offset.
  int64_t at = 0;
  int64_t frame = -1;  // kFrame: the number of that frame, 0 for the first
  // How the user knows the cut, for warnings: the time as it was typed or
  // as the sheet gives it, the chapter's title or id.
  std::string label;
  // The texts of the track it begins, with its name and tag.
  bool has_texts = false;
  std::string title;
  std::string performer;
  Id3v2Tag frames;            // a chapter's frames beyond its texts
  int64_t index_frames = -1;  // a sheet time's INDEX in CD frames (CueTrack)
  int number = 0;             // a sheet's TRACK number; 0 for none
  bool empty = false;         // a chapter that ends where it starts
};

// The source's timelines, and what the copy that runs makes of them.
struct PlanTimeline {
  int rate = 44100;
  int spf = 1152;
  int64_t origin = 0;   // the decoded timeline's sample 0 on the frames'
  int64_t trimmed = 0;  // the encoder's delay and padding that decoders drop
  int64_t frames = -1;  // audio frames; -1 when not counted
  // The audio's length on the split's timeline in hundredths, as the copy
  // counts it (a byte-range split from the bytes); -1 from `frames`.
  int64_t hundredths = -1;
  bool gapless = false;

  // Where the split's timeline has its sample 0 on the decoded one.
  int64_t Shift() const { return gapless ? 0 : origin; }
  // The decoded length in samples, from the frames or else from the
  // hundredths; -1 when neither is known.
  int64_t Length() const;
  // The split's timeline's length in hundredths; -1 when not known.
  int64_t SplitHundredths() const;
};

// What the plan found that the user should know.
enum class PlanNote {
  kNoSilenceNear,  // --adjust found no silence within reach of the cut
  kSameStart,      // the cut starts the track that another (`other`) starts
  kPastEnd,        // the cut lies at or past the end of the audio
  kNoSilenceCut,   // the silences give no cut: none lies inside the audio
  kShortTracks,    // `tracks` are shorter than kShortestTrackFrames
};
struct PlanWarning {
  PlanNote note;
  CutSource source = CutSource::kTyped;  // of the cut named
  std::string label;        // the cut's label, else its time (FormatMillis)
  std::string other;        // kSameStart: the label of the cut that stays
  int64_t micros = 0;       // the cut's time on the split's timeline
  std::vector<int> tracks;  // their numbers
};

// One track of the split, on the split's timeline.
struct PlannedTrack {
  uint32_t hundredths = 0;  // its start, for names and texts
  // Its start finer than hundredths where its cut gives it; -1 when the
  // hundredths (or a sheet's INDEX) give it.
  int64_t micros = -1;
  int64_t byte = -1;        // the frame that begins it, when its cut gives one
  int64_t end_micros = -1;  // where it ends (--trim); -1 where the next begins
  int64_t sample = 0;       // its start and end on the decoded timeline
  int64_t end_sample = -1;  // -1 when the length is not known
  CutSource source = CutSource::kTyped;
  bool has_texts = false;
  std::string title;
  std::string performer;
  Id3v2Tag frames;
  int64_t index_frames = -1;
  int number = 0;  // with TrackPlan::numbered; 0 for a lead-in
};

struct TrackPlan {
  std::vector<PlannedTrack> tracks;  // the first starts at 0
  // The tracks take the numbers of their sheet or their chapters rather
  // than their order; `count` is the N of "n/N".
  bool numbered = false;
  int count = 0;
  std::vector<PlanWarning> warnings;
};

// The options that act on the plan; lengths in microseconds, 0 for none.
struct PlanOptions {
  int64_t equal_us = 0;      // --equal: tracks this long, the cuts alone
  bool adjust = false;       // --adjust: cuts into silences ...
  int64_t adjust_us = 0;     // ... this near (0: those inside one)
  int64_t min_track_us = 0;  // --min-track
  int64_t max_track_us = 0;  // --max-track
  bool trim = false;         // --trim: tracks' silent ends left out
  // The silences of the audio (SilencesOnTimeline), for the three above.
  std::vector<SampleSpan> silences;
};

class CutPlan {
 public:
  explicit CutPlan(const PlanTimeline& timeline) : timeline_(timeline) {}

  void Add(Cut cut) { cuts_.push_back(std::move(cut)); }
  // A cut in each silence (SilenceCuts); a warning when none lies inside.
  void AddSilences(const std::vector<SampleSpan>& silences);

  const std::vector<Cut>& cuts() const { return cuts_; }
  const PlanTimeline& timeline() const { return timeline_; }
  // Where `cut` lies on the decoded timeline.
  int64_t SampleOf(const Cut& cut) const;

  // The tracks: the options applied in this order (equal parts, cuts
  // moved into silences, one cut per start, short tracks merged, long
  // ones cut, silent ends trimmed), then each cut begins a track. Cuts
  // from the sheet alone, or the chapters alone, number the tracks when
  // no option adds or merges cuts. Lengths need the timeline's.
  TrackPlan Tracks(const PlanOptions& options) const;

 private:
  PlanTimeline timeline_;
  std::vector<Cut> cuts_;
  std::vector<PlanWarning> warnings_;
};

// The tracks of a list of times in hundredths: the first at 0, then one
// at each time in list order (the copy makes no cut where one does not
// begin after the track before); with `equal`, one at every multiple of
// the first time up to `length` hundredths, none when that time is 0.
TrackPlan TracksOfTimes(const std::vector<uint32_t>& times, bool equal,
                        int64_t length);

// The tracks of a CUE sheet as cuts, with their texts and numbers; the one
// at 0 gives the first track its texts. Labelled by their titles.
std::vector<Cut> SheetCuts(const CueImport& sheet);

// The sample of a time in microseconds, rounded to the nearest, and back.
int64_t SampleOfMicros(int64_t micros, int rate);
int64_t MicrosOfSample(int64_t sample, int rate);

// Tracks shorter than this many frames are too short for some players
// (ffprobe and mutagen do not take a file of one frame for MP3).
constexpr int64_t kShortestTrackFrames = 2;

#endif  // QUARNEL_CUTS_CUT_PLAN_H_
