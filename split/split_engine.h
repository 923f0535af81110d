#ifndef QUARNEL_SPLIT_SPLIT_ENGINE_H_
#define QUARNEL_SPLIT_SPLIT_ENGINE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/run_control.h"
#include "mp3/id3v2.h"
#include "platform/byte_source.h"
#include "split/cue_sheet.h"
#include "split/stream_probe.h"

// Cuts a constant-bit-rate source into numbered track files without decoding.
//
// Times are offsets from the start of the audio (its first frame). The cut for
// time t is placed at first_frame + t * hundredth size and moved forward to
// the next frame header with the source's bitrate index, so every track
// begins on a frame header. A time at or before the start of the current
// track (0, a repeated time) makes no cut. Each track ends with the source's
// ID3v1 tag when it has one.

struct SplitJob {
  std::string source;         // full path of the source
  std::string name_template;  // e.g. "%file% - %track%"
  std::string output_folder;  // ends with a separator; "" for the source's
  std::vector<uint32_t> times;  // hundredths, in list order
  // The same times in microseconds, where they are known finer than
  // hundredths (chapters, silences); empty, or one per time, -1 for a time
  // that its hundredths (or its sheet's INDEX) give. Walked splits cut at
  // these; names, texts and the byte-range split go by `times`.
  std::vector<int64_t> exact_times_us;
  // Tracks cut shorter than the span to the next start (the command line's
  // --trim; walked splits only): where the first track begins, and where
  // each ends, by track number (-1: where the next begins), in
  // microseconds as `exact_times_us`.
  int64_t first_start_us = 0;
  std::vector<int64_t> exact_ends_us;
  bool split_equal = false;   // every track as long as times[0]
  bool make_folder = false;   // create a missing output folder (and the
                              // folders above it) once the checks passed
  // The source's analysis, as the probe recorded it when the source was
  // chosen (the desktop program), for a split by byte ranges.
  int bit_rate_kbps = 0;
  int bit_rate_index = 0;
  int64_t first_frame = 0;
  // RunSplit probes the source it opens instead (the command-line tool): a
  // constant bit rate is split by byte ranges from that analysis, a
  // variable one by walking its frames (split/walk_split.h).
  bool analyse = false;
  // Walk the frames whatever the bit rate: tracks that decode gapless
  // (implies walking), or just tracks with header frames of their own.
  bool gapless = false;
  bool walk = false;

  // What the command-line tool adds (split/track_names.h, track_tags.h). With either of
  // the first two, every track is planned, named and checked before the
  // first one is written.
  //
  // "%title%" and "%performer%" of the template are tokens
  // (BuildTrackFileName with texts); otherwise they are text.
  bool track_texts = false;
  // Every track begins with an ID3v2.4 tag (TagOfTrack): the source's tags,
  // its number and the sheet's texts.
  bool tags = false;
  // The tracks of a CUE sheet: a track that begins at one's start takes its
  // title and performer, for the tokens and the tag. `album_title` goes into
  // every track's tag.
  std::vector<CueTrack> sheet_tracks;
  std::string album_title;
  // Frames of the track that begins at `start` hundredths beyond its texts
  // (a chapter's pictures, links ...): in its tag, each in place of the
  // source's frames of its id.
  struct TrackFrames {
    uint32_t start = 0;
    Id3v2Tag frames;
  };
  std::vector<TrackFrames> track_frames;
  // Every cut comes from the sheet: a track that begins at a sheet track's
  // start takes its number, the audio before the sheet's first track is
  // track 0, and N of "n/N" is the sheet's last number.
  bool sheet_numbers = false;
  // Numbers get as many digits as the count of tracks needs (NumberDigits),
  // rather than 3 with more from track 1000 on.
  bool wide_numbers = false;
  // With wide_numbers: the fewest digits a number gets.
  int least_digits = 3;
  // Refuse the split with kExists, before anything is written, when a
  // track's name is taken by an existing file.
  bool no_clobber = false;
};

enum class SplitOutcome {
  kCompleted,     // the track that reached the audio end was written
  kCancelled,     // RunControl::ShouldContinue said no
  kAborted,       // RunControl::ShouldAbort said yes: the program is ending
  kMissingInput,  // no source or no template
  kInvalidName,   // the template holds a refused character
  kNameTooLong,   // the pattern or a track name passes kMaxPath
  kNameOfDots,    // a title or performer for the name is only dots
  kSameNames,     // two tracks would get the same name
  kExists,        // with no_clobber: a track's name is taken
  kFileError,     // the source could not be opened or read, a track could
                  // not be created or written, or a track name is the
                  // source itself
  kSourceRefused, // the probe refused the source (`refusal`), or with
                  // `analyse` it did not open (the file and the reason)
};

struct SplitResult {
  SplitOutcome outcome = SplitOutcome::kFileError;
  int tracks_written = 0;
  std::string failed_path;    // the file concerned by a kFileError, if any,
                              // the name of a kSameNames or kExists, the
                              // text of a kNameOfDots
  std::string failed_reason;  // the system's reason for it, if known
  ProbeStatus refusal = kProbeOk;  // of a kSourceRefused
  // What the run found that the user should know, the outcome aside: the
  // audio's length on the timeline of the times, in hundredths (-1 when
  // not known: a walk that did not reach the end), and the gapless tracks
  // (numbered from 1) whose start is not sample-exact, since the frames it
  // needs do not fit in the delay field's 12 bits.
  int64_t length_hundredths = -1;
  std::vector<int> inexact_starts;
  // Gapless tracks that ffmpeg does not play exactly: they end in the frame
  // where the samples that their start skips end, and ffmpeg then forgets
  // the rest of that skip (mpg123 does not). Only tracks shorter than a
  // frame can.
  std::vector<int> short_tracks;
  int64_t frames = 0;  // audio frames walked
};

// Runs a whole split: checks the job, opens and maps the source once, plans
// the tracks (cuts, names, tags) and copies each, by byte range or by
// walking its frames, through the output writer. RunControl::Started is
// called once the checks that can fail before any output exists have
// passed; a run that ends before it wrote nothing. `control` may be null.
//
// Tracks go in place in track order, each only when complete. A stop
// (ShouldContinue false) keeps every track up to and including the lowest-
// numbered one still being written when it came and ends kCancelled; no
// later track goes in place. A hard stop (ShouldAbort) and a failure keep
// the tracks already in place. A track that is not put in place leaves
// nothing behind, and a file it was to replace stays as it was.
//
// RunControl::UnitStarted tells which track is in progress: the lowest-
// numbered one still being written. Tagged tracks of a walked split may go
// in place only once the walk has counted the tracks, after later ones
// have begun.
SplitResult RunSplit(const SplitJob& job, RunControl* control);

// The checks of a split that need no file: a source and a name template,
// a template that a file name can hold, names within kMaxPath. Names from
// a sheet's texts are checked once the texts are known, so not here. Gives
// the pattern of the names (ComposePattern) and kCompleted when they pass.
SplitOutcome CheckSplitJob(const SplitJob& job, std::string* pattern);
// Creates the output folder, and the folders above it, when the job asks
// for it. False with the system's reason.
bool MakeOutputFolder(const SplitJob& job, std::string* reason);

// How a run with this outcome ended, as a front end shows it.
RunEnd SplitRunEnd(SplitOutcome outcome);

// One track's byte range in the source, before its tag is appended.
struct TrackRange {
  int64_t begin;
  int64_t end;
  uint64_t start_time;  // hundredths: the time whose cut begins it, 0 first
};

// Finds the tracks of a source without writing anything; reads only the
// bytes around each cut (FindConfirmedHeader with the source's bitrate
// index). Used by RunSplit and by tests.
class CutPlanner {
 public:
  // `audio_end` is where the source's trailing tags begin.
  CutPlanner(ByteSource& src, const SplitJob& job, int64_t audio_end);
  // The next track; false when the previous one reached the audio end (or
  // a read failed, which counts as reaching it).
  bool Next(TrackRange* range);

 private:
  ByteSource& src_;
  const SplitJob& job_;
  int64_t audio_end_;
  int64_t hundredth_;
  int64_t position_;
  uint64_t position_time_ = 0;
  size_t next_time_ = 0;
  int64_t track_ = 0;
  bool done_ = false;
};

#endif  // QUARNEL_SPLIT_SPLIT_ENGINE_H_
