#ifndef QUARNEL_SPLIT_START_PLACER_H_
#define QUARNEL_SPLIT_START_PLACER_H_

#include <cstdint>
#include <vector>

#include "mp3/frame_header.h"
#include "mp3/frame_walk.h"
#include "platform/file.h"
#include "split/walk_split.h"

// Where the gapless tracks of a walked split (split/walk_split.h) begin
// among the source's frames, told each frame as the walk passes it.

// Frames, the header frame included, that make ffprobe sure of MP3.
constexpr int64_t kFewestFrames = 7;

// A frame the walk passed: where it lies, and, gapless, its main data.
struct WalkedFrame {
  int64_t offset = 0;
  int length = 0;
  int capacity = 0;    // main data bytes it holds
  int data_begin = 0;  // its main_data_begin
};

// Where a gapless track's frames begin (mp3/gapless_timeline.h): the walk
// tells it every frame as it passes, and it keeps those behind the walk
// that a start can reach back to, frame k at k modulo their number
// (FramesBehind).
struct GaplessStart {
  enum class Kind { kExact, kRounded, kUnrebuilt };
  int64_t frame = 0;             // the first source frame of the track
  std::vector<uint8_t> rebuilt;  // that frame rebuilt, or empty
  int silent = 0;                // silent frames before it
  Kind kind = Kind::kExact;
};

class StartPlacer {
 public:
  // For the frames of a stream that opens with `first`, read again from
  // `file` where a start is rebuilt; mpg123 decodes it from frame
  // `mpg123_first` on.
  StartPlacer(ByteSource& file, const FrameHeader& first, int64_t mpg123_first);

  // The walk is at frame `index`, the one after those told before; with
  // `reservoir`, where its main data lies is kept too.
  void Walked(int64_t index, const WalkFrame& frame, bool reservoir);
  const WalkedFrame& Frame(int64_t k) const { return Ring(k); }

  // The start of a gapless track from encoder sample `q` whose settle
  // frame is the one being walked: that frame or one before it, rebuilt to
  // hold its own main data (or whole frames from where that begins, where
  // no bit rate holds it), as far as the delay field reaches; the last of
  // those that best give a track shorter than kFewestFrames those frames,
  // up to `end` (the frame after the last that its padding can take in
  // after its end, kNoFrame when not known), and let mpg123 decode it to
  // the source's bits. Where the frames before are too few, a frame that
  // holds its own main data comes after silent frames, as many as the
  // delay field allows, the fewest that serve as well. False when none
  // can: its main data reaches back further than the delay field can skip.
  bool Place(int64_t q, int64_t end, GaplessStart* start) const;
  // For a start that cannot be placed: the earliest frame that the main
  // data of the settle frame reaches into, as far as the frames kept go; a
  // start that reaches before them is `inexact`, unless that is the
  // stream's start.
  int64_t Reach(bool* inexact) const;
  // Silent frames that a gapless track of `delay` opens with: within the
  // decoder's delay of a source without a LAME header, for the samples the
  // decoder skips; with `short_first` (a first track from the stream's
  // start), as many more as its delay field and mpg123's lead-in allow for
  // kFewestFrames up to `end`.
  int SilentFrames(int delay, bool short_first, int64_t end) const;

 private:
  WalkedFrame& Ring(int64_t k) {
    return ring_[static_cast<size_t>(k) % ring_.size()];
  }
  const WalkedFrame& Ring(int64_t k) const {
    return ring_[static_cast<size_t>(k) % ring_.size()];
  }
  // How many of the walked frames right before frame `index` its main data
  // reaches into; -1 when it reaches before the frames still kept.
  int FramesReachedBack(int64_t index) const;
  // Whether the main data of the frames after `s` up to the one being
  // walked begins where the track that opens with `s` (rebuilt, or whole
  // frames from `first`) holds it; an encoder lays main data out in order,
  // so that the frames after them begin later still.
  bool HoldsReservoirsFrom(int64_t s, int64_t first) const;
  // Frame `index`, walked, rebuilt to hold its own main data from the
  // `back` frames before it (mp3/frame_rebuild.h); false when it cannot be.
  bool RebuildFrame(int64_t index, int back,
                    std::vector<uint8_t>* rebuilt) const;

  ByteSource& file_;
  FrameHeader first_;
  int spf_;
  int64_t mpg123_first_;  // the source's first frame that mpg123 decodes
  std::vector<WalkedFrame> ring_;
  int64_t walked_ = 0;  // frames told
};

#endif  // QUARNEL_SPLIT_START_PLACER_H_
