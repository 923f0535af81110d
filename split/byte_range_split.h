#ifndef QUARNEL_SPLIT_BYTE_RANGE_SPLIT_H_
#define QUARNEL_SPLIT_BYTE_RANGE_SPLIT_H_

#include <cstdint>
#include <string>

#include "base/run_control.h"
#include "platform/byte_source.h"
#include "split/split_job.h"
#include "split/split_source.h"

// The split of a constant-bit-rate source by byte ranges, each track copied
// whole before the next.
//
// The cut of a planned track (SplitJob::tracks) at time t is placed at
// first_frame + t * hundredth size and moved forward to the next frame
// header with the source's bitrate index, so every track begins on a frame
// header; a track that its plan begins at a frame's byte begins there. Each
// track ends with the source's ID3v1 tag when it has one.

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
  size_t next_track_ = 1;  // the first starts the audio
  bool done_ = false;
};

// The byte-range split of RunSplit, of `source` opened and mapped
// (split/split_source.h), with the names' `pattern` (ComposePattern).
SplitResult RunByteRangeSplit(const SplitJob& job, SplitSource& source,
                              const std::string& pattern, RunControl& control);

#endif  // QUARNEL_SPLIT_BYTE_RANGE_SPLIT_H_
