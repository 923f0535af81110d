#ifndef QUARNEL_CUTS_SILENCES_H_
#define QUARNEL_CUTS_SILENCES_H_

#include <cstdint>
#include <string>
#include <vector>

// Silences and the cuts they give, on the decoded timeline (the samples a
// gapless player plays, counted from 0).
//
// A silence is what ffmpeg's silencedetect calls one: a run of samples
// whose magnitude is below the threshold in every channel, at least the
// minimum length long. The decoder gives such runs on its own output
// (decode/level_scan.h), which runs `origin` samples ahead of the decoded
// timeline: the LAME header's delay plus the decoder's 529, or 0 for a
// source without a LAME header.

constexpr double kDefaultThresholdDb = -60.0;
constexpr int64_t kDefaultMinLengthUs = 2000000;  // 2 s

struct SampleSpan {
  int64_t begin = 0;  // first sample
  int64_t end = 0;    // after the last
};

// The threshold as a magnitude (1.0 full scale) for `db` dB of full scale.
double ThresholdMagnitude(double db);

// The runs `quiet` (on the decoder's output) moved onto the decoded
// timeline and cut to [0, length); runs left shorter than `min_samples`, or
// empty, are dropped.
std::vector<SampleSpan> SilencesOnTimeline(const std::vector<SampleSpan>& quiet,
                                           int64_t origin, int64_t length,
                                           int64_t min_samples);

// Where a split cuts in each silence: at its middle. Silences that touch
// the start or the end of the audio make no cut (no track would begin
// there).
std::vector<int64_t> SilenceCuts(const std::vector<SampleSpan>& silences,
                                 int64_t length);

// `cuts` (ascending) less those that would leave a track shorter than
// `min_samples`: from the start, a cut is kept only when the track it ends
// is long enough; the last cut goes when the track after it would be too
// short.
std::vector<int64_t> MergeShortTracks(const std::vector<int64_t>& cuts,
                                      int64_t length, int64_t min_samples);

// The middle of the silence nearest `t` within `reach` samples of it (the
// distance to its nearest sample), or -1 when none is that near.
int64_t AdjustedCut(const std::vector<SampleSpan>& silences, int64_t t,
                    int64_t reach);

// Reads a length of time: seconds ("2", "0.35") or minutes:seconds with
// an optional fraction ("1:30", "0:00.5"), or hours:minutes:seconds; into
// microseconds. False for anything else, or for more than 2^31 s.
bool ParseDuration(const std::string& text, int64_t* micros);
// Reads a threshold in dB of full scale: a number up to 0 ("-50", "-62.5",
// "-50dB"). False for anything else.
bool ParseThresholdDb(const std::string& text, double* db);

#endif  // QUARNEL_CUTS_SILENCES_H_
