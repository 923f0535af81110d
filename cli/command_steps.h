#ifndef QUARNEL_CLI_COMMAND_STEPS_H_
#define QUARNEL_CLI_COMMAND_STEPS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "cuts/cue_sheet.h"
#include "cuts/cut_plan.h"
#include "split/stream_probe.h"

// The steps that more than one command takes: reading the sources, the
// sheets and the TIMEs of the command line, and the warnings on them. Each
// prints its own failure.

// Track or input numbers as a message lists them: "2, 3, 5".
std::string NumberList(const std::vector<int>& numbers);

// Prints why the probe refused `path`; returns kExitFailed.
int ProbeFailure(const std::string& path, ProbeStatus status);

// Opens and probes `path`, leaving it open in `kept` when given. False,
// with the reason printed, when the file does not open.
bool OpenAndProbe(const std::string& path, StreamInfo* info,
                  ProbeStatus* status, File* kept = nullptr);

// Reads the sheet at `path` into `sheet` and adds its track starts to
// `times`. False, with the refusal printed, when it cannot be used; a sheet
// for several audio files is used, with a warning that only the first one's
// tracks count.
bool AddCueTimes(const std::string& path, std::vector<uint32_t>* times,
                 CueImport* sheet);

// The TIME arguments `positional` into `times`, one for each; false, with
// the usage error printed and `status` set, at the first that is no time.
bool TypedTimes(const std::vector<std::string>& positional,
                std::vector<uint32_t>* times, int* status);

// The arguments of a command that takes several sources: a TIME is a
// time, every other argument a source, but that an argument written with
// digits, ':' and '.' alone that is no TIME and names no file is a usage
// error (a mistyped time); false with it printed and `status` set.
bool SourcesAndTimes(const std::vector<std::string>& positional,
                     std::vector<std::string>* sources,
                     std::vector<std::string>* times, int* status);

// The audio's length in hundredths, as the probe reports it.
int64_t AudioHundredths(const StreamInfo& info);

// A warning for every planned track after the first whose time lies at or
// past the end of the audio, `length` hundredths, where no track can begin.
void WarnTimesPastTheEnd(const std::string& source, const TrackPlan& plan,
                         int64_t length);

#endif  // QUARNEL_CLI_COMMAND_STEPS_H_
