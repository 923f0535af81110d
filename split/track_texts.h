#ifndef QUARNEL_SPLIT_TRACK_TEXTS_H_
#define QUARNEL_SPLIT_TRACK_TEXTS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "mp3/id3v2.h"
#include "mp3/stream_map.h"
#include "platform/byte_source.h"
#include "split/split_engine.h"
#include "split/track_tags.h"

// What the command-line tool gives each track beyond the desktop program:
// a name with the CUE sheet's texts, and an ID3v2.4 tag (SplitJob's
// track_texts, tags, sheet_tracks and album_title). Both need every track
// known before the first is written; a split engine plans them all, then
// names them here, then writes each with TagOfTrack as its prefix.

// The sheet's texts for the track that begins at `start_time` hundredths:
// the title and performer of the sheet track that starts there ("" when
// none does, as for a part before the sheet's first track), and the album
// title, in UTF-8.
TrackText SheetTextAt(const SplitJob& job, uint64_t start_time);

// The names of the tracks that begin at `start_times`, one each, from
// `pattern` (ComposePattern of the job), with the sheet's texts when the
// job asks for them. kCompleted when every name can be used; otherwise the
// refusal (kNameOfDots, kNameTooLong, kSameNames) with `failed` holding the
// text of dots or the name at fault.
SplitOutcome NameTracks(const SplitJob& job, const std::string& pattern,
                        const std::vector<uint64_t>& start_times,
                        std::vector<std::string>* names, std::string* failed);

// The frames that every track's tag takes from the source (FramesForTracks):
// its first leading ID3v2 tag, or else an appended one, its APE tag, and its
// ID3v1 tag (`id3v1`, "" without), all found through `map`. False when one
// cannot be read, `reason` then empty (the system's), or when the ID3v2 tag
// is too large to carry (ParseId3v2), `reason` then saying so.
bool ReadTagsForTracks(ByteSource& src, const StreamMap& map,
                       const std::string& id3v1, Id3v2Tag* out, std::string* reason);

// The tag of track `index` (0 for the first) of `count`, beginning at
// `start_time`.
std::string TagOfTrack(const SplitJob& job, const Id3v2Tag& for_tracks,
                       int index, int count, uint64_t start_time);

#endif  // QUARNEL_SPLIT_TRACK_TEXTS_H_
