#ifndef QUARNEL_SPLIT_TRACK_TEXTS_H_
#define QUARNEL_SPLIT_TRACK_TEXTS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "cuts/cut_plan.h"
#include "split/split_job.h"

// A track's texts and number from a CUE sheet, which the command-line tool
// puts into its name ("%title%", "%performer%", "%track%",
// split/track_names.h) and its tags (split/track_tags.h).

// What a CUE sheet says of one track; "" where it says nothing. In UTF-8,
// as the sheet gives them, unless NameTextsOf made them fit for a name.
struct TrackTexts {
  std::string title;
  std::string performer;
  std::string album;
};

// The planned track whose texts and number the track that begins at
// `start_time` hundredths takes: the first that starts there with texts of
// its own, or in a numbered plan; null when none does.
const PlannedTrack* TextsTrackAt(const TrackPlan& plan, uint64_t start_time);

// The texts of the track that begins at `start_time` hundredths: the title
// and performer of TextsTrackAt ("" when there is none, as for a part
// before a sheet's first track), and `album`.
TrackTexts SheetTextsAt(const TrackPlan& plan, const std::string& album,
                        uint64_t start_time);

// The title and performer as a file name takes them (NameText), in the
// path encoding; no album.
TrackTexts NameTextsOf(const TrackTexts& texts);

// The number of track `index` (0 for the first) of a split that begins at
// `start_time`: index + 1, or in a numbered plan the number of the planned
// track that starts there (0 for the audio before a sheet's first).
int TrackNumberOf(const SplitJob& job, int index, uint64_t start_time);
// N of a tag's "n/N" for a split of `count` tracks: `count`, or in a
// numbered plan the highest number.
int TrackCountOf(const SplitJob& job, int count);

#endif  // QUARNEL_SPLIT_TRACK_TEXTS_H_
