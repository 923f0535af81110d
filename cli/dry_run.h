#ifndef QUARNEL_CLI_DRY_RUN_H_
#define QUARNEL_CLI_DRY_RUN_H_

#include <cstdint>
#include <string>
#include <vector>

#include "cli/json_output.h"
#include "cuts/cut_plan.h"

// What --dry-run shows of a job: the files (or sheet tracks) it would
// write, each with its start, end and length, and nothing written.

struct ListedTrack {
  int number = 0;
  std::string name;   // the file it would write, or a sheet track's title
  int64_t start = 0;  // samples on the timeline of the job
  int64_t end = -1;   // -1 when not known
};

// The tracks of `plan` on the timeline that the split (or the sheet)
// counts, `names[k]` for track k ("" for none): a start at its sample, or
// at its hundredths where a TIME or a sheet gave it; an end where the next
// begins, where --trim ends it, or at the end of the audio.
std::vector<ListedTrack> ListPlannedTracks(
    const TrackPlan& plan, const PlanTimeline& timeline,
    const std::vector<std::string>& names);

// One line a track: "  N  START  END  LENGTH  NAME", times in
// milliseconds, "-" for one not known.
void PrintListedTracks(const std::vector<ListedTrack>& tracks, int rate);

// The line of the file that holds them all (a join's): its start, end and
// length, without a number.
void PrintListedWhole(const std::string& name, int64_t length, int rate);

// The tracks as the array `key` of objects of number, name, start, end and
// length (JsonOutput's times; an end not known is left out).
void AddListedTracks(JsonOutput* json, const char* key,
                     const std::vector<ListedTrack>& tracks, int rate);

#endif  // QUARNEL_CLI_DRY_RUN_H_
