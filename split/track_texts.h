#ifndef QUARNEL_SPLIT_TRACK_TEXTS_H_
#define QUARNEL_SPLIT_TRACK_TEXTS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "cuts/cue_sheet.h"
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

// The texts of the track that begins at `start_time` hundredths: the title
// and performer of the sheet track that starts there ("" when none does, as
// for a part before the sheet's first track), and `album`.
TrackTexts SheetTextsAt(const std::vector<CueTrack>& sheet, const std::string& album,
                        uint64_t start_time);

// The title and performer as a file name takes them (NameText), in the
// path encoding; no album.
TrackTexts NameTextsOf(const TrackTexts& texts);

// The number of track `index` (0 for the first) of a split that begins at
// `start_time`: index + 1, or with the job's sheet_numbers the number of
// the sheet track that starts there (0 for the audio before its first).
int TrackNumberOf(const SplitJob& job, int index, uint64_t start_time);
// N of a tag's "n/N" for a split of `count` tracks: `count`, or with the
// job's sheet_numbers the sheet's last number.
int TrackCountOf(const SplitJob& job, int count);

#endif  // QUARNEL_SPLIT_TRACK_TEXTS_H_
