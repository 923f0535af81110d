#ifndef QUARNEL_SPLIT_SPLIT_JOB_H_
#define QUARNEL_SPLIT_SPLIT_JOB_H_

#include <cstdint>
#include <string>
#include <vector>

#include "cuts/cue_sheet.h"
#include "cuts/cut_plan.h"
#include "mp3/id3v2.h"
#include "split/stream_probe.h"

// What a split is asked to do and how it ended, for both ways of copying
// the tracks: by byte ranges (split/byte_range_split.h) and by walking
// the frames (split/walk_split.h).
//
// Times are offsets from the start of the audio (its first frame), in
// hundredths; a time at or before the start of the track before (0, a
// repeated time) makes no cut.

struct SplitJob {
  std::string source;           // full path of the source
  std::string name_template;    // e.g. "%file% - %track%"
  std::string output_folder;    // ends with a separator; "" for the source's
  std::vector<uint32_t> times;  // hundredths, in list order
  // The same times in microseconds, where they are known finer than
  // hundredths (chapters, silences); empty, or one per time, -1 for a time
  // that its hundredths (or its sheet's INDEX) give. Walked splits cut at
  // these; names, texts and the byte-range split go by `times`.
  std::vector<int64_t> exact_times_us;
  // The byte offset of the frame that each time's cut lies at, where its
  // source gives one (a chapter's frame); empty, or one per time, -1 for
  // none. The byte-range split cuts there rather than at the time.
  std::vector<int64_t> cut_offsets;
  // Tracks cut shorter than the span to the next start (the command line's
  // --trim; walked splits only): where the first track begins, and where
  // each ends, by track number (-1: where the next begins), in
  // microseconds as `exact_times_us`.
  int64_t first_start_us = 0;
  std::vector<int64_t> exact_ends_us;
  bool split_equal = false;  // every track as long as times[0]
  bool make_folder = false;  // create a missing output folder (and the
                             // folders above it) once the checks passed
  // The source's analysis, as the probe recorded it when the source was
  // chosen (the desktop program), for a split by byte ranges.
  int bit_rate_kbps = 0;
  int bit_rate_index = 0;
  int64_t first_frame = 0;
  // RunSplit probes the source it opens instead (the command-line tool): a
  // constant bit rate is split by byte ranges from that analysis, a
  // variable one by walking its frames (split/walk_split.h).
  bool probe_source = false;
  // Walk the frames whatever the bit rate: tracks that decode gapless
  // (implies walking), or just tracks with header frames of their own.
  bool gapless = false;
  bool walk = false;

  // What the command-line tool adds (split/track_names.h, track_tags.h). With
  // either of the first two, every track is planned, named and checked before
  // the first one is written.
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
  kCompleted,      // the track that reached the audio end was written
  kCancelled,      // RunControl::ShouldContinue said no
  kAborted,        // RunControl::ShouldAbort said yes: the program is ending
  kMissingInput,   // no source or no template
  kInvalidName,    // the template holds a refused character
  kNameTooLong,    // the pattern or a track name passes kMaxPath
  kNameOfDots,     // a title or performer for the name is only dots
  kSameNames,      // two tracks would get the same name
  kExists,         // with no_clobber: a track's name is taken
  kFileError,      // the source could not be opened or read, a track could
                   // not be created or written, or a track name is the
                   // source itself
  kSourceRefused,  // the probe refused the source (`refusal`), or with
                   // `probe_source` it did not open (the file and the reason)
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
  // the rest of that skip, playing the samples of that frame before their
  // start (mpg123 does not). Only tracks shorter than a frame can.
  std::vector<int> short_tracks;
  // Gapless tracks that mpg123 may decode a few samples of a thousand 1 LSB
  // off: no frame that can open them meets mpg123's synthesis where the
  // source's frame does (mp3/gapless_timeline.h).
  std::vector<int> rounded_starts;
  // Gapless tracks exact in ffmpeg but not in mpg123: no bit rate holds the
  // main data of a frame that could open them, and mpg123 does not decode
  // the whole frames from where that begins.
  std::vector<int> unrebuilt_starts;
  int64_t frames = 0;  // audio frames walked
};

// The tracks of `plan` as the job's times, their exact times and offsets,
// ends, texts, frames and numbers; the job's other fields stay.
void UseTrackPlan(const TrackPlan& plan, SplitJob* job);

#endif  // QUARNEL_SPLIT_SPLIT_JOB_H_
