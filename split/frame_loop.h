#ifndef QUARNEL_SPLIT_FRAME_LOOP_H_
#define QUARNEL_SPLIT_FRAME_LOOP_H_

#include <cstdint>
#include <string>

#include "base/run_control.h"
#include "mp3/frame_header.h"
#include "mp3/frame_walk.h"
#include "split/split_job.h"
#include "split/split_source.h"
#include "split/track_opener.h"
#include "split/walk_split.h"
#include "split/walk_tracks.h"

// The frame loop of the walked split: reads the audio a block at a time,
// walks its frame headers, ends the tracks (WalkTracks) at their frames and
// has the next ones opened at theirs (TrackOpener), counts each track's
// frames and hands it the bytes walked, and puts the walked tracks in place
// as it goes.
class FrameLoop {
 public:
  FrameLoop(const SplitJob& job, SplitSource& source, const WalkStream& stream,
            const std::string& pattern, RunControl& control)
      : job_(job),
        stream_(stream),
        control_(control),
        source_(source),
        pattern_(pattern),
        tracks_(job, source, stream, pattern, control,
                [this] { return CountTracks(); }),
        opener_(job, source, stream, tracks_) {}

  // The split, as RunWalkedSplit (split/walk_split.h) tells it.
  SplitResult Run();

 private:
  // Prepares the tracks before anything is written (PrepareTracks): when
  // names come from texts or the tracks are tagged, every track the times
  // can give, up to the last that the audio's bytes could reach (each
  // frame holds at least the bytes of the lowest bit rate), is named and
  // checked.
  // False with the outcome to end with.
  bool PrepareFirst(SplitOutcome* refusal, std::string* failed,
                    std::string* reason);
  // The most frames that the audio's bytes can hold: each frame holds at
  // least the bytes of the lowest bit rate.
  int64_t MostFrames() const;
  // The frames of the audio as the header frame gives them (no more than
  // the bytes can hold), or as a constant bit rate makes them; -1 when
  // neither tells.
  int64_t ExpectedFrames() const;
  // The frames of the audio, those walked and the rest, for the number of
  // tracks in the tags before the walk has reached the end; -1 when the
  // rest cannot be read.
  int64_t CountFrames();
  // The number of tracks that the walk makes, the frames not yet walked
  // counted when it has not reached the end; -1 when they cannot be.
  int CountTracks();
  // Walks the audio, a block at a time; false with the outcome to end with.
  bool WalkAudio(SplitOutcome* outcome, std::string* failed,
                 std::string* reason);
  // The frame's events: tracks that end before it, tracks it opens.
  bool OnFrame(const WalkFrame& frame, SplitOutcome* outcome,
               std::string* failed, std::string* reason);
  // The audio has ended: the open tracks end with it.
  void EndAudio(int64_t end);
  SplitResult Ended(SplitOutcome outcome, std::string path = "",
                    std::string reason = "");

  const SplitJob& job_;
  const WalkStream& stream_;
  RunControl& control_;
  SplitSource& source_;
  const std::string& pattern_;

  FrameHeader first_{};
  uint8_t first_bytes_[4] = {};
  int spf_ = 1152;
  int64_t sample_rate_ = 44100;
  int delay_ = 0;  // the source's, on the timeline of the decoder
  int padding_ = 0;

  int64_t frame_index_ = 0;

  WalkTracks tracks_;
  TrackOpener opener_;
};

#endif  // QUARNEL_SPLIT_FRAME_LOOP_H_
