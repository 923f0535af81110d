#ifndef QUARNEL_CLI_FOUND_CUTS_H_
#define QUARNEL_CLI_FOUND_CUTS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cuts/cue_sheet.h"
#include "cuts/silences.h"
#include "split/split_engine.h"

// The cuts that quarnel finds in the source itself: its chapters (ID3v2
// CHAP and CTOC frames) and its silences (decode/level_scan.h). Chapter and
// silence times lie on the decoded timeline (what a player shows); a split
// that is not gapless cuts on the frames' timeline, so they are moved by
// the source's delay and the decoder's 529 samples for it.

// The options of split that find cuts.
extern const OptionSpec kFoundCutOptions[];
extern const size_t kFoundCutOptionCount;

// Adds to `job` (whose times hold the typed and sheet times) the cuts that
// the options of `parsed` ask for: --chapters, --silence, then --adjust
// (typed, sheet and chapter times into silences) and --min-track; sorts
// the times and fills the exact times, the tracks' texts and, when the
// chapters alone cut, their numbers (the job's sheet_numbers). Returns -1
// to go on, else the exit status, its message printed.
int AddFoundCuts(const ParsedArguments& parsed, bool gapless, SplitJob* job);

// The usage error for an option that needs the decoder, in a build
// without; returns kExitUsage.
int NoDecoder(const char* option);

struct SilenceSettings {
  double threshold_db = kDefaultThresholdDb;
  int64_t min_length_us = kDefaultMinLengthUs;
};

// Reads --threshold and --min-length; -1 to go on, else the exit status.
int ReadSilenceSettings(const ParsedArguments& parsed, SilenceSettings* settings);

// The silences of a source on its decoded timeline.
struct SourceSilences {
  int rate = 0;                // samples per second
  int64_t decoded_length = 0;  // in samples
  std::vector<SampleSpan> spans;
};

// Decodes `path` and finds its silences; false, with the failure printed,
// when it cannot.
bool FindSourceSilences(const std::string& path, const SilenceSettings& settings,
                        SourceSilences* found);

// The chapters of `source` as cue times (hundredths), for cue --chapters,
// and as sheet tracks with their titles and performers (one at 0 for a
// chapter at the start); -1 to go on, else the exit status.
int ChapterTimes(const std::string& source, std::vector<uint32_t>* times,
                 std::vector<CueTrack>* tracks);

// The tag that join --chapters gives the joined file (join/join_chapters.h);
// -1 to go on, else the exit status.
int JoinChapterTag(const std::vector<std::string>& inputs, bool gapless, std::string* tag);

#endif  // QUARNEL_CLI_FOUND_CUTS_H_
