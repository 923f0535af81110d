#ifndef QUARNEL_SPLIT_START_PLAN_H_
#define QUARNEL_SPLIT_START_PLAN_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mp3/frame_header.h"
#include "split/split_job.h"
#include "split/walk_split.h"

// Where the tracks of a walked split (split/walk_split.h) start: the times
// of the job, each on the timeline that the walk counts (the frames', or
// the decoded one with `gapless`), and the frame at which the walk opens
// the track.

// The starts of the tracks in hundredths: 0, then each planned track's
// that lies after the one before; and each in microseconds where the plan
// gives it finer, else -1.
class TrackStarts {
 public:
  explicit TrackStarts(const SplitJob& job) : job_(job) {}
  // The start of the next track; false when there is none.
  bool Next(int64_t* hundredths, int64_t* micros);

 private:
  const SplitJob& job_;
  int64_t last_ = 0;
  size_t next_ = 0;  // the planned track after the last start given
};

// The starts of the tracks as the walk opens them: the frame that opens
// each and, gapless, its first sample on the encoder's timeline.
struct PlannedStart {
  int64_t hundredths = 0;
  int64_t first_sample = 0;   // gapless: on the encoder's timeline
  int64_t opening_frame = 0;  // the frame at which the walk opens it
};

// The planned starts of the tracks of `job`, in a stream of frames of
// `spf` samples at `sample_rate`, whose decoded timeline begins `delay`
// samples after the encoder's. Without `gapless`, a time in the frame of
// the track before makes no track.
class StartPlan {
 public:
  StartPlan(const SplitJob& job, int spf, int64_t sample_rate, int delay)
      : job_(job), starts_(job), spf_(spf), rate_(sample_rate), delay_(delay) {}
  // The next track's start; false when there is none.
  bool Next(PlannedStart* s);

 private:
  // The decoded sample nearest the time: a CUE sheet's INDEX counts in CD
  // frames of 1/75 s, which hundredths only round.
  int64_t SampleOf(int64_t hundredths) const;

  const SplitJob& job_;
  TrackStarts starts_;
  int spf_;
  int64_t rate_;
  int delay_;
  int64_t count_ = 0;
  int64_t last_opening_frame_ = 0;
};

// Where the decoded timeline of `stream` begins on the encoder's, in
// samples, and how many samples before its frames' end it stops.
int TimelineDelay(const WalkStream& stream);
int TimelinePadding(const WalkStream& stream);

// The start times of the tracks that the split of `job` makes of a stream
// of `frames` audio frames from `first` on, as the walk opens them and
// drops a gapless one past the last decoded sample.
std::vector<uint64_t> TrackStartTimes(const SplitJob& job,
                                      const WalkStream& stream,
                                      const FrameHeader& first, int64_t frames);

#endif  // QUARNEL_SPLIT_START_PLAN_H_
