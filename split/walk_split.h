#ifndef QUARNEL_SPLIT_WALK_SPLIT_H_
#define QUARNEL_SPLIT_WALK_SPLIT_H_

#include <cstdint>
#include <limits>
#include <vector>

#include "base/run_control.h"
#include "mp3/header_frame_writer.h"
#include "mp3/stream_map.h"
#include "split/split_job.h"
#include "split/split_source.h"

// Splits by walking the source's frames once, for what byte arithmetic
// cannot do: a variable bit rate, and gapless tracks.
//
// The walk reads the source a block at a time for the frames' headers;
// each track's bytes are written from those blocks as the walk goes
// (split/track_copier.h), and a track is put in place, in track order, when
// the walk has passed its end. The split ends at the first track that
// fails.
//
// Every track opens with a fresh header frame ("Xing" for a variable bit
// rate, "Info" for a constant one) that counts its own frames and bytes and
// holds its own seek table; the source's ID3v1 tag ends it, as it ends the
// tracks of RunSplit.
//
// Without `gapless` the cut for time t lies at the first frame that starts
// at or after t, frame durations counted from the first audio frame; the
// tracks hold the source's frames, each once. The first track's header
// frame counts its frames and, when the source's has a LAME extension, has
// one with the source's delay (and padding, when it is the only track).
// The later tracks' header frames count their frames, so that players show
// their length, but have no LAME extension, so that ffmpeg skips no sample
// at their start (mpg123 skips its decoder delay, 529 samples, as it does
// at the start of every stream whose header frame counts its frames); the
// last one plays the source's padding.
//
// With `gapless` times lie on the decoded timeline (after the source's
// encoder delay; a sheet's INDEX at the sample nearest it) and each track
// decodes, in a decoder that honours the LAME extension, to exactly the
// source's samples from its time to the next: it starts with the frames
// that its first samples need (mp3/gapless_timeline.h), the first of them
// rebuilt to hold its own main data (mp3/frame_rebuild.h) or, where no bit
// rate holds it, with the whole frames its main data reaches into; its LAME
// extension tells how many samples to skip at its start and to drop at its
// end. Those starting frames repeat the end of the track before. A track
// shorter than 6 frames takes in the frames after its end that its padding
// field can drop, then the frames before its start that its delay field
// can skip (a first track: silent frames), so that ffprobe takes it for
// MP3: its probe wants 7 frames in a row, the header frame included.
//
// With the split's track_texts or tags, every name that the times can give
// (up to the last time that the audio's bytes could reach) is made and
// checked before anything is written, as NameTracks does. With tags, each
// track begins with its ID3v2.4 tag (TagOfTrack) and then its header
// frame, whose byte count and seek table leave the tag out. The tag is
// written first counting the most tracks there can be, and again, padded to
// the same size, with the number of tracks before the track goes in place:
// the walk tells it when it reaches the end; when tracks must go in place
// before that, the frames not yet walked are counted for it first. The
// walk puts tracks in place whenever too many are walked but not yet in
// place, or the system refuses to open another file, so that the files
// open at one time stay within bounds whatever the number of tracks. A
// stop keeps the walked tracks and the one in progress.
//
// The walk's parts: the frame loop (split/frame_loop.h), the tracks' life
// (split/walk_tracks.h), the planning and opening of each track
// (split/track_opener.h), where the tracks start (split/start_plan.h) and
// where gapless starts lie among the frames (split/start_placer.h).

// A frame number after every frame: an end not known yet.
constexpr int64_t kNoFrame = std::numeric_limits<int64_t>::max();

// What the walk needs to know of the source, from its map.
struct WalkStream {
  int64_t audio_begin = 0;    // the first audio frame, after any header frame
  int64_t audio_end = 0;      // where the audio ends: trailing tags excluded
  int64_t id3v1_offset = -1;  // of the ID3v1 tag that ends every track
  bool vbr = false;           // the tracks get "Xing" frames, else "Info"
  // The source's header frame has a LAME extension with an encoder string
  // that decoders know: its delay and padding count.
  bool lame = false;
  uint8_t lame_extension[kLameExtensionSize] = {};
  uint32_t quality = 0;
  int delay = 0;
  int padding = 0;
};

// Fills `stream` from the source's map (mp3/stream_map.h). False when the
// source holds no Layer III audio frame of a tabled bit rate.
bool WalkStreamOf(const StreamMap& map, WalkStream* stream);
// MapStream, then WalkStreamOf.
bool MapWalkStream(ByteSource& src, WalkStream* stream);

// The frames of the audio of `stream`, walked as the split walks them, and
// their length in samples and hundredths of a second (frame durations
// added up). False when a read fails or the audio holds no frame.
struct WalkCount {
  int64_t frames = 0;
  int64_t samples = 0;
  int64_t hundredths = 0;
  int sample_rate_hz = 0;
};
bool CountWalkFrames(ByteSource& src, const WalkStream& stream,
                     WalkCount* count);

// The walked split of RunSplit, of `source` opened and mapped
// (split/split_source.h), with the names' `pattern` (ComposePattern). A
// source whose audio holds no Layer III frame, or frames whose version,
// layer or sampling frequency change, ends with kFileError or
// kSourceRefused before any track exists.
SplitResult RunWalkedSplit(const SplitJob& job, SplitSource& source,
                           const std::string& pattern, RunControl& control);

#endif  // QUARNEL_SPLIT_WALK_SPLIT_H_
