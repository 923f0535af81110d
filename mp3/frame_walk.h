#ifndef QUARNEL_MP3_FRAME_WALK_H_
#define QUARNEL_MP3_FRAME_WALK_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/byte_source.h"
#include "mp3/frame_header.h"

// Walks the frames of a stream once, front to back, reading a block at a
// time: the blocks are there to be written on as they are (one pass over
// the source), the frames to be counted on the way.
//
// A frame is a header of the stream that the first frame begins (the same
// version, layer and sampling frequency, a tabled bit rate) where the frame
// before it ends. Bytes that hold no such header (junk between frames) are
// looked through for the next one and belong to the frame before them.
//
//   FrameWalk walk(src, begin, end, first);
//   while (walk.Read()) {
//     WalkFrame f;
//     while (walk.Next(&f)) { ... }
//     ... write walk.data() up to walk.walked_end() ...
//   }
//   if (walk.failed()) ...

// Walks every frame of [begin, end) of `src`, whose first frame has the
// header `first`: how many there are, or -1 when a read fails.
int64_t CountFrames(ByteSource& src, int64_t begin, int64_t end,
                    const FrameHeader& first);

// The frame's header is not parsed for it (the length is looked up): a
// caller that needs its fields parses `bytes`.
struct WalkFrame {
  int64_t offset = 0;
  int length = 0;
  const uint8_t* bytes = nullptr;  // the frame's bytes in the block ...
  size_t available = 0;            // ... as many as the block holds
};

class FrameWalk {
 public:
  // Walks [begin, end) of `src`, whose first frame has the header `first`.
  FrameWalk(ByteSource& src, int64_t begin, int64_t end,
            const FrameHeader& first);

  // Reads the next block; false at the end of the walk or on a read error.
  bool Read();
  // The next frame that begins in the block; false when the block holds no
  // more of them (the next block starts at the frame that did not fit).
  bool Next(WalkFrame* frame);

  const uint8_t* data() const { return buffer_.get(); }
  // The bytes the block holds, from base().
  int64_t size() const { return have_; }
  int64_t base() const { return base_; }  // offset of data()[0]
  // Where the bytes walked so far end: what may be written now.
  int64_t walked_end() const;
  // The end of the walk: `end`, or less when the source shrank under it.
  int64_t end() const { return end_; }
  bool failed() const { return failed_; }
  int64_t frames() const { return frames_; }

 private:
  // The length of the frame of this stream that begins at `p`, or 0.
  int StreamFrameAt(const uint8_t* p) const;

  ByteSource& src_;
  FrameHeader first_;
  uint8_t stream_bits_;  // the second header byte, protection bit clear
  uint16_t lengths_[256] = {};
  struct FreeBlock {
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t, FreeBlock> buffer_;
  int64_t base_ = 0;
  int64_t have_ = 0;
  int64_t pos_;
  int64_t end_;
  bool last_ = false;
  bool read_any_ = false;
  bool failed_ = false;
  int64_t frames_ = 0;
};

#endif  // QUARNEL_MP3_FRAME_WALK_H_
