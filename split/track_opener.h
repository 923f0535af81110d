#ifndef QUARNEL_SPLIT_TRACK_OPENER_H_
#define QUARNEL_SPLIT_TRACK_OPENER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "mp3/frame_header.h"
#include "mp3/frame_walk.h"
#include "split/split_job.h"
#include "split/split_source.h"
#include "split/start_placer.h"
#include "split/start_plan.h"
#include "split/walk_split.h"
#include "split/walk_tracks.h"

// Plans the tracks of the walk as it reaches them: where the next one
// starts (StartPlan) and where the one before it ends, and, at the frame
// that opens it, where its frames begin (StartPlacer, told every frame the
// walk passes) and what goes before them; then opens it (WalkTracks::Open).
class TrackOpener {
 public:
  TrackOpener(const SplitJob& job, SplitSource& source,
              const WalkStream& stream, WalkTracks& tracks)
      : job_(job), source_(source), stream_(stream), tracks_(tracks) {}

  // The walk starts at the audio's first frame, `first`, of `first_bytes`;
  // the first track is planned.
  void Start(const FrameHeader& first, const uint8_t first_bytes[4]);
  // The walk is at frame `index`, the one after those told before.
  void Walked(int64_t index, const WalkFrame& frame) {
    at_ = index;
    placer_->Walked(index, frame, job_.gapless);
  }
  // Frame `k`, walked, as far back as the frames kept go.
  const WalkedFrame& Frame(int64_t k) const { return placer_->Frame(k); }
  // Whether the next track opens at the frame being walked; none opens
  // after a stop.
  bool Due() const {
    return next_exists_ && !tracks_.stopping() && next_opening_frame_ == at_;
  }
  // Opens the next track; false with the outcome, the file and the reason
  // to end with.
  bool OpenNext(SplitOutcome* outcome, std::string* failed,
                std::string* reason);

 private:
  // Plans the next track: where it starts and which frame opens it.
  void PlanNext();
  // Moves the end of `t` earlier to where the job says it ends, if it does.
  void EndWhereGiven(OpenTrack& t);
  // Where the track that opens now starts: the first frame of its
  // timeline, and the first source frame it copies (`first_frame`,
  // `first_offset`). For a gapless start, the settle frame (or, for a short
  // track, an earlier one) rebuilt to hold its own main data, else the
  // earliest whose main data the settle frame's reaches into.
  void PlaceStart(OpenTrack* t);
  // The frame after the last one that the padding of the track opening now
  // can take in after its end (PlanNext), or the stream's end before it
  // (for the last track, with the silent frames after it that its padding
  // can drop: WalkTracks); kNoFrame where neither is near.
  int64_t PaddingReach() const;
  // The stream's frames, when it ends within kFewestFrames of the frame
  // being walked (read ahead, a few frames); kNoFrame when it does not.
  int64_t EndNear() const;

  const SplitJob& job_;
  SplitSource& source_;
  const WalkStream& stream_;
  WalkTracks& tracks_;
  std::unique_ptr<StartPlan> plan_;
  std::unique_ptr<StartPlacer> placer_;
  FrameHeader first_{};
  uint8_t first_bytes_[4] = {};
  int spf_ = 1152;
  int64_t sample_rate_ = 44100;
  int delay_ = 0;   // the source's, on the timeline of the decoder
  int64_t at_ = 0;  // the frame being walked

  // The next track not yet open.
  bool next_exists_ = false;
  int next_number_ = 0;
  int64_t next_start_ = 0;  // its time, in hundredths
  int64_t next_first_sample_ =
      0;  // its first sample, on the encoder's timeline
  int64_t next_opening_frame_ = 0;  // the frame at which it opens
};

#endif  // QUARNEL_SPLIT_TRACK_OPENER_H_
