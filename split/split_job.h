#ifndef QUARNEL_SPLIT_SPLIT_JOB_H_
#define QUARNEL_SPLIT_SPLIT_JOB_H_

#include <cstdint>
#include <string>
#include <vector>

#include "cuts/cut_plan.h"
#include "mp3/id3v2.h"
#include "split/stream_probe.h"

// What a split is asked to do and how it ended, for both ways of copying
// the tracks: by byte ranges (split/byte_range_split.h) and by walking
// the frames (split/walk_split.h).
//
// Times are offsets from the start of the audio (its first frame), in
// hundredths.

struct SplitJob {
  std::string source;         // full path of the source
  std::string name_template;  // e.g. "%file% - %track%"
  std::string output_folder;  // ends with a separator; "" for the source's
  // The tracks that the copy makes (cuts/cut_plan.h), the first at the
  // start of the audio: each begins at its frame's byte where it gives one,
  // else at its time (its microseconds where it gives them, for a walked
  // split; its hundredths), and a track that would begin no later than the
  // one before makes no cut. Names, texts, numbers and a tag's own frames
  // come from the track that begins there; `end_micros` and a first track
  // that starts late (--trim) shorten walked splits only.
  TrackPlan tracks;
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
  // Goes into every track's tag.
  std::string album_title;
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

#endif  // QUARNEL_SPLIT_SPLIT_JOB_H_
