#ifndef QUARNEL_CLI_PLAN_ARGUMENTS_H_
#define QUARNEL_CLI_PLAN_ARGUMENTS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cuts/cue_sheet.h"
#include "cuts/cut_plan.h"
#include "cuts/silences.h"
#include "cuts/source_cuts.h"

// The command line's way into the plan of cuts (cuts/cut_plan.h): the
// TIMEs, the sheet and the options that make or move cuts, read from the
// arguments, and the plan's warnings and failures, printed.

// The options of split that act on its cuts.
extern const OptionSpec kPlanOptions[];
extern const size_t kPlanOptionCount;

// The usage error for an option that needs the decoder, in a build
// without; returns kExitUsage.
int NoDecoder(const char* option);

struct SilenceSettings {
  double threshold_db = kDefaultThresholdDb;
  int64_t min_length_us = kDefaultMinLengthUs;
};

// Reads --threshold and --min-length; -1 to go on, else the exit status.
int ReadSilenceSettings(const ParsedArguments& parsed,
                        SilenceSettings* settings);

// What a command asks of its plan.
struct PlanRequest {
  std::vector<Cut> typed;  // the TIMEs after the source
  bool sheet = false;      // --cue
  CueImport sheet_import;
  bool chapters = false;
  bool silence = false;
  SilenceSettings settings;
  PlanOptions options;

  bool NeedSilences() const {
    return silence || options.adjust || options.trim;
  }
  // The options need the audio's length.
  bool NeedLength() const;
};

// Reads the TIMEs `times`, the sheet of --cue and --chapters,
// and for split (`split`) --equal and the options of kPlanOptions. --equal
// cuts alone: with a sheet, chapters or silences it is a usage error.
// -1 to go on, else the exit status, its message printed.
int ReadPlanRequest(const ParsedArguments& parsed,
                    const std::vector<std::string>& times, bool split,
                    PlanRequest* request);

// The tracks that the plan of `request` gives `source`, for a split that is
// `gapless` or not, and that walks its frames (`walked`) or copies byte
// ranges of a constant bit rate; with `length`, the audio's length is
// found even where no option needs it, for the warnings. The plan's
// warnings are printed. -1 to go on, else the exit status, its failure
// printed. `timeline`, when given, gets the source's timeline.
int PlanTracks(const std::string& source, const PlanRequest& request,
               bool gapless, bool walked, bool length, TrackPlan* tracks,
               PlanTimeline* timeline = nullptr);

// Opens `path` and finds its silences; false, with the failure printed.
bool FindSourceSilences(const std::string& path,
                        const SilenceSettings& settings, SourceCuts* source,
                        std::vector<SampleSpan>* silences);

#endif  // QUARNEL_CLI_PLAN_ARGUMENTS_H_
