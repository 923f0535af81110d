#ifndef QUARNEL_JOIN_JOIN_ENGINE_H_
#define QUARNEL_JOIN_JOIN_ENGINE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "app/run_control.h"
#include "mp3/frame_header.h"
#include "platform/byte_source.h"

// Joins MPEG audio files into one: the audio frames of each input in list
// order, after the first input's leading ID3v2 blocks (the joined file
// carries its title and cover). Left out of every input: its header frame
// (Xing, Info or VBRI, which describes that input alone), the junk before
// its first frame and its trailing tags (ID3v1, APE, Lyrics3); of every
// later input also its leading tags, which would land inside the stream.
//
// Every input is mapped before the destination is touched: one without an
// MPEG audio stream, or whose stream differs from the first input's in
// version, layer, sampling frequency or channel count, refuses the join.
// Bit rates may differ. An existing destination is replaced only by the
// finished file (or, when the run is cancelled, by what it holds then);
// after a failure it is as it was.

struct JoinJob {
  std::string destination;
  std::vector<std::string> inputs;
  // Create the destination's missing folders once the inputs passed.
  bool make_folder = false;
};

enum class JoinOutcome {
  kCompleted,
  kCancelled,
  kAborted,              // RunControl::ShouldAbort said yes
  kMissingInput,         // no destination, or fewer than two inputs
  kDestinationIsInput,   // the destination is the same file as an input
  kNotMpegAudio,         // an input holds no MPEG audio stream
  kFormatDiffers,        // an input's stream differs from the first input's
  kCreateError,          // the destination could not be created
  kInputError,           // an input could not be opened or read
  kWriteError,           // writing the destination failed
};

struct JoinResult {
  JoinOutcome outcome = JoinOutcome::kCreateError;
  int inputs_done = 0;
  std::string failed_path;    // the file named in the message
  std::string failed_reason;  // the system's reason, for a file error
  bool destination_kept = false;     // an old destination stayed as it was
  bool destination_written = false;  // a new one holds part of the output
};

// `control` may be null.
JoinResult RunJoin(const JoinJob& job, RunControl* control);

// The message that ends a run, "" when there is none (a cancellation), with
// the path of the failed file filled in; and its icon.
std::string JoinOutcomeMessage(const JoinResult& result);
bool JoinOutcomeIsWarning(JoinOutcome outcome);

// The byte ranges of one input that go into the joined file: [0, tags_end),
// then [audio_begin, audio_end).
struct JoinSegments {
  int64_t tags_end = 0;  // 0 but for the first input's leading ID3v2 blocks
  int64_t audio_begin = 0;
  int64_t audio_end = 0;
  FrameHeader header{};  // the input's first audio frame
};

enum class JoinInputStatus { kOk, kReadError, kNoStream };

// Works out an input's segments; `first` for the first input of the list.
JoinInputStatus PlanJoinInput(ByteSource& src, bool first,
                              JoinSegments* segments);

#endif  // QUARNEL_JOIN_JOIN_ENGINE_H_
