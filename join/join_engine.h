#ifndef QUARNEL_JOIN_JOIN_ENGINE_H_
#define QUARNEL_JOIN_JOIN_ENGINE_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/run_control.h"
#include "mp3/frame_header.h"
#include "mp3/header_frame.h"
#include "mp3/id3v2.h"
#include "platform/byte_source.h"

// Joins MPEG audio files into one: the audio frames of each input in list
// order, after the first input's leading ID3v2 blocks (the joined file
// carries its title and cover). Left out of every input: its header frame
// (Xing, Info or VBRI, which describes that input alone), the junk before
// its first frame and its trailing tags (ID3v1, APE, Lyrics3); of every
// later input also its leading tags, which would land inside the stream.
//
// Every input is mapped before the destination is touched: one without an
// MPEG audio stream, a free-format one (whose frames name no length), or whose
// stream differs from the first input's in version, layer, sampling frequency
// or channel count, refuses the join. Bit rates may differ. The destination is
// put in place only when the run ends complete, or, with
// `keep_joined_when_cancelled`, when a run that makes a new destination is
// cancelled: with the inputs joined before the cancellation, each whole. A
// failure, an abort or any other cancellation leaves no new destination and an
// old one as it was.

// A join whose inputs' bit rates differ, or of a variable-bit-rate input,
// is a variable-bit-rate stream: the joined file then opens, after the
// first input's leading tags, with a Xing header frame for the whole
// stream (frame and byte counts, seek table), written first and filled in
// when the run ends. A join of one bit rate gets none.
//
// With `gapless` the inputs are taken as the tracks of a gapless split:
// where the frames that an input repeats from the end of the one before
// are there, byte for byte, as its LAME header's delay and the previous
// input's padding tell, they are left out; the joined file opens with a
// header frame holding the first input's delay and the last input's
// padding. A boundary where that is not so is joined as it is and named.

// Where one joined input's audio landed in the joined file.
struct JoinedInput {
  int64_t offset = 0;       // of its first frame that was written
  int repeated_frames = 0;  // left out at its start: a gapless join's
  bool as_is = false;       // a gapless join took it as it is (`not_gapless`)
};

struct JoinJob {
  std::string destination;
  std::vector<std::string> inputs;
  // Create the destination's missing folders once the inputs passed.
  bool make_folder = false;
  bool gapless = false;
  // When set, the leading tag of the joined file, as ID3v2.4, in place of
  // the first input's leading ID3v2 blocks (the command line's chapters).
  std::optional<Id3v2Tag> leading_tag{};
  // With `leading_tag`, its CHAP frames as they tell where the inputs
  // landed (the command line's chapters), when given: called once the
  // inputs that go into the joined file are written, with them and the
  // offset where the audio ends, before it goes in place. It gives as many
  // CHAP frames, each as long as the one it replaces; the tag is written
  // over with them.
  std::function<std::vector<Id3v2Frame>(const std::vector<JoinedInput>&,
                                        int64_t audio_end)>
      final_chapters{};
  // The first input's ID3v2 tag loses the frames that describe that input
  // alone (mp3/whole_file_frames.h) and is written as ID3v2.4; leading tags
  // that are not one tag it can read stay as they are.
  bool drop_whole_file_frames = false;
  // A cancelled run puts the inputs joined so far in place as a new
  // destination (the desktop program's Cancel); an existing destination
  // stays as it was all the same.
  bool keep_joined_when_cancelled = false;
  // Only the checks that come before anything is written (the command
  // line's --dry-run): kCompleted when the join would go ahead.
  bool check_only = false;
};

enum class JoinOutcome {
  kCompleted,
  kCancelled,
  kAborted,             // RunControl::ShouldAbort said yes: nothing written
  kMissingInput,        // no destination, or fewer than two inputs
  kDestinationIsInput,  // the destination is the same file as an input
  kNotMpegAudio,        // an input holds no MPEG audio stream
  kFreeFormat,          // an input's stream is free format (FreeFormatStream)
  kFormatDiffers,       // an input's stream differs from the first input's
  kCreateError,         // the destination could not be created
  kInputError,          // an input could not be opened or read
  kWriteError,          // writing the destination failed
};

struct JoinResult {
  JoinOutcome outcome = JoinOutcome::kCreateError;
  int inputs_done = 0;
  std::string failed_path;    // the file named in the message
  std::string failed_reason;  // the system's reason, for a file error
  // With kFormatDiffers: the first frames of the first input and of the
  // input that differs from it.
  FrameHeader first_header{};
  FrameHeader differing_header{};
  bool header_frame = false;  // the joined file opens with one
  // With `gapless`: the inputs (numbered from 1) that could not be joined
  // sample-exact to the one before them (or, for input 1, that have no
  // LAME header).
  std::vector<int> not_gapless;
};

// `control` may be null.
JoinResult RunJoin(const JoinJob& job, RunControl* control);

// The byte ranges of one input that go into the joined file: [0, tags_end),
// then [audio_begin, audio_end).
struct JoinSegments {
  int64_t tags_end = 0;  // 0 but for the first input's leading ID3v2 blocks
  int64_t audio_begin = 0;
  int64_t audio_end = 0;
  FrameHeader header{};      // the input's first audio frame
  int64_t stream_begin = 0;  // its header frame, when it has one
  HeaderFrame header_frame;
  bool bit_rates_vary = false;
};

enum class JoinInputStatus { kOk, kReadError, kNoStream, kFreeFormat };

// Works out an input's segments; `first` for the first input of the list.
JoinInputStatus PlanJoinInput(ByteSource& src, bool first,
                              JoinSegments* segments);

// Leaves in the first input's tag the frames that the joined file keeps
// (with the job's drop_whole_file_frames): all but those that describe that
// input's audio alone (mp3/whole_file_frames.h) and, when it is a numbered
// track (TRCK), its number and its title, which are that track's.
void KeepFramesForJoin(Id3v2Tag* first);

// Whether the inputs planned as `plans` join into a variable-bit-rate
// stream (which opens with a Xing frame).
bool VariableBitRate(const std::vector<JoinSegments>& plans);

#endif  // QUARNEL_JOIN_JOIN_ENGINE_H_
