#ifndef QUARNEL_SPLIT_TRACK_TAGS_H_
#define QUARNEL_SPLIT_TRACK_TAGS_H_

#include <cstdint>
#include <string>

#include "mp3/id3v2.h"
#include "mp3/stream_map.h"
#include "mp3/tag_fields.h"
#include "platform/byte_source.h"
#include "split/split_job.h"
#include "split/track_texts.h"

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

// The frames that every track's tag takes from the source (FramesForTracks):
// its first leading ID3v2 tag, or else an appended one, its APE tag, and its
// ID3v1 tag (`id3v1`, "" without), all found through `map`. False when one
// cannot be read, `reason` then empty (the system's), or when the ID3v2 tag
// is too large to carry (ParseId3v2), `reason` then saying so.
bool ReadTagsForTracks(ByteSource& src, const StreamMap& map,
                       const std::string& id3v1, Id3v2Tag* out,
                       std::string* reason);

// The tag of track `number` of `count`: TRCK "number/count", then TIT2,
// TPE1 and TALB from `texts` where it has them, then the track's `own`
// frames (none when null), then the frames of `for_tracks` that these do
// not replace (an own frame replaces those of its id). The frames of
// `for_tracks` and `own` are borrowed: they must outlive the result.
Id3v2Bytes TrackTag(const Id3v2Tag& for_tracks, int number, int count,
                    const TrackTexts& texts, const Id3v2Tag* own = nullptr);

// The tag of track `index` (0 for the first) of `count` of a split,
// beginning at `start_time`: the sheet's texts and track frames of the job
// there, numbered by TrackNumberOf and TrackCountOf.
Id3v2Bytes TagOfTrack(const SplitJob& job, const Id3v2Tag& for_tracks,
                      int index, int count, uint64_t start_time);

// The source's ID3v1 tag `source` (128 bytes; "" without) as track
// `number`'s: its title, artist and album fields hold the title, performer
// and album of `texts` (UTF-8, in ISO-8859-1 and cut to 30 bytes) where
// those are not "", as the track's ID3v2 tag has them; its comment ends with
// the track number (ID3v1.1) when that is 1 to 255. "" without a source
// tag.
std::string TrackId3v1(const std::string& source, int number,
                       const TrackTexts& texts);

// The ID3v1 tag that ends track `index` of a tagged split: the source's
// `id3v1` (128 bytes, "" without) with the track's number and the texts
// that the sheet or the chapter gives it (TrackId3v1).
std::string Id3v1OfTrack(const SplitJob& job, const std::string& id3v1,
                         int index, uint64_t start_time);

#endif  // QUARNEL_SPLIT_TRACK_TAGS_H_
