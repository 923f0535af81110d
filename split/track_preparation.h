#ifndef QUARNEL_SPLIT_TRACK_PREPARATION_H_
#define QUARNEL_SPLIT_TRACK_PREPARATION_H_

#include <cstdint>
#include <string>
#include <vector>

#include "mp3/id3v2.h"
#include "split/split_job.h"
#include "split/split_source.h"

// What both ways of copying do before the first track is written: the
// checks of the job, the tracks' names and the frames of their tags, the
// check that no track would replace the source, the output folder.

// The checks of a split that need no file: a source and a name template,
// a template that a file name can hold, names within kMaxPath. Names from
// a sheet's texts are checked once the texts are known, so not here. Gives
// the pattern of the names (ComposePattern); false with the refusal.
bool CheckSplitJob(const SplitJob& job, std::string* pattern,
                   SplitOutcome* refusal);

// Creates the output folder, and the folders above it, when the job asks
// for it. False with the system's reason.
bool MakeOutputFolder(const SplitJob& job, std::string* reason);

struct PreparedTracks {
  std::vector<std::string> names;  // by track number, when named first
  Id3v2Tag for_tracks;             // with tags: what every track's tag takes
};

// Prepares the tracks that begin at `start_times` (null when the job names
// its tracks as they come: no texts and no tags): names them (NameTracks),
// refuses a name that is the source itself, through whatever link, with
// kFileError and kReasonTrackIsSource before anything is written, reads
// the source's tags for the tracks' tags, and creates the output folder.
// False with the outcome to end with and the file and reason of it.
bool PrepareTracks(const SplitJob& job, SplitSource& source,
                   const std::string& pattern,
                   const std::vector<uint64_t>* start_times,
                   PreparedTracks* prepared, SplitOutcome* refusal,
                   std::string* failed, std::string* reason);

#endif  // QUARNEL_SPLIT_TRACK_PREPARATION_H_
