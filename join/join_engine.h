#ifndef QUARNEL_JOIN_JOIN_ENGINE_H_
#define QUARNEL_JOIN_JOIN_ENGINE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "app/run_control.h"
#include "platform/byte_source.h"

// Joins files into one: each input in list order, from its first byte up to
// its ID3v1 tag. An input's leading Xing/LAME tag frame (the first frame after
// its ID3v2 blocks, when it carries "Xing" or "Info") is left out too, since it
// describes that input alone. Nothing else is interpreted.

struct JoinJob {
  std::string destination;
  std::vector<std::string> inputs;
};

enum class JoinOutcome {
  kCompleted,
  kCancelled,
  kAborted,              // RunControl::ShouldAbort said yes
  kMissingInput,         // no destination, or fewer than two inputs
  kDestinationIsInput,   // the destination is the same file as an input
  kCreateError,          // the destination could not be created
  kInputError,           // an input could not be opened or read
  kWriteError,           // writing the destination failed
};

struct JoinResult {
  JoinOutcome outcome = JoinOutcome::kCreateError;
  int inputs_done = 0;
  std::string failed_path;  // the file named in the message
};

// `control` may be null.
JoinResult RunJoin(const JoinJob& job, RunControl* control);

// The message that ends a run, "" when there is none (a cancellation), with
// the path of the failed file filled in; and its icon.
std::string JoinOutcomeMessage(const JoinResult& result);
bool JoinOutcomeIsWarning(JoinOutcome outcome);

// The byte ranges of one input that go into the joined file.
struct JoinSegments {
  int64_t head_end = 0;    // [0, head_end) is copied ...
  int64_t tail_begin = 0;  // ... then [tail_begin, tail_end)
  int64_t tail_end = 0;
};
// Works out an input's segments; false when it cannot be read.
bool PlanJoinInput(ByteSource& src, JoinSegments* segments);

#endif  // QUARNEL_JOIN_JOIN_ENGINE_H_
