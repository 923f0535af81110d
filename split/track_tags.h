#ifndef QUARNEL_SPLIT_TRACK_TAGS_H_
#define QUARNEL_SPLIT_TRACK_TAGS_H_

#include <string>

#include "mp3/id3v2.h"
#include "mp3/tag_fields.h"

// The ID3v2.4 tag that a split writes before each track's audio.

// The frames of the source that every track carries: its ID3v2 frames
// (`id3v2`, null when it has no tag that could be read) less those that
// would be wrong on a part of it (DescribesWholeFile) and its track number; or,
// without ID3v2, frames made from `fields` (its APE and ID3v1 fields):
// TIT2, TPE1, TALB, TDRC, COMM and TCON.
Id3v2Tag FramesForTracks(const Id3v2Tag* id3v2, const TagFields& fields);

// FramesForTracks from the bytes of the source's tags, each "" when it has
// none: an ID3v2 tag, an APE tag (ending with its footer) and an ID3v1 tag
// (128 bytes). The ID3v2 tag counts when ParseId3v2 reads it; otherwise the
// APE fields count, each empty one filled from the ID3v1 tag. `too_large`,
// when given, tells whether the ID3v2 tag was too large to read
// (ParseId3v2).
Id3v2Tag FramesForTracks(const std::string& id3v2, const std::string& ape,
                         const std::string& id3v1, bool* too_large = nullptr);

// What a CUE sheet says of one track; "" where it says nothing.
struct TrackText {
  std::string title;
  std::string performer;
  std::string album;
};

// The tag of track `number` of `count`: TRCK "number/count", then TIT2,
// TPE1 and TALB from `text` where it has them, then the frames of
// `for_tracks` that these do not replace.
std::string TrackTag(const Id3v2Tag& for_tracks, int number, int count,
                     const TrackText& text);

#endif  // QUARNEL_SPLIT_TRACK_TAGS_H_
