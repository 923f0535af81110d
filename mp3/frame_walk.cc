#include "mp3/frame_walk.h"

#include <algorithm>
#include <new>

namespace {

// Large enough for the system's reads to run at full speed, small enough
// for the memory of a split with several tracks open.
constexpr int64_t kBlock = 1 << 20;
// Bytes of a frame that are read before the walk moves on: the header, a
// CRC and main_data_begin.
constexpr int64_t kFrameHead = 8;
// Whole pages: the system's copies into a block that starts inside a page
// are slower.
constexpr std::align_val_t kBlockAlignment{4096};

}  // namespace

void FrameWalk::FreeBlock::operator()(uint8_t* p) const {
  ::operator delete(p, kBlockAlignment);
}

FrameWalk::FrameWalk(ByteSource& src, int64_t begin, int64_t end,
                     const FrameHeader& first)
    : src_(src),
      first_(first),
      stream_bits_(
          static_cast<uint8_t>(0xE0 | first.version << 3 | first.layer << 1)),
      buffer_(static_cast<uint8_t*>(
          ::operator new(static_cast<size_t>(kBlock), kBlockAlignment))),
      pos_(begin),
      end_(std::max(begin, end)) {
  // The third byte of a header holds what the length depends on (bitrate
  // index, sampling frequency, padding): a frame's length is looked up, not
  // computed, and 0 marks a byte that no frame of this stream has.
  for (int b = 0; b < 256; ++b) {
    const uint8_t bytes[4] = {0xFF, stream_bits_, static_cast<uint8_t>(b), 0};
    FrameHeader h;
    if (!ParseFrameHeader(bytes, &h) ||
        h.sample_rate_index != first.sample_rate_index ||
        h.bitrate_index == 0) {
      continue;
    }
    lengths_[b] = static_cast<uint16_t>(FrameLength(h));
  }
}

int FrameWalk::StreamFrameAt(const uint8_t* p) const {
  // The same version and layer (the protection bit may differ); no reserved
  // emphasis.
  if (p[0] != 0xFF || (p[1] & 0xFE) != stream_bits_ || (p[3] & 3) == 2)
    return 0;
  return lengths_[p[2]];
}

bool FrameWalk::Read() {
  // The next block starts at the next frame, or where the last one read
  // ended when a frame runs on past it.
  const int64_t from = read_any_ ? std::min(pos_, base_ + have_) : pos_;
  if (failed_ || from >= end_) return false;
  read_any_ = true;
  base_ = from;
  const int64_t want = std::min(kBlock, end_ - from);
  have_ = src_.ReadAt(from, buffer_.get(), static_cast<size_t>(want));
  if (have_ <= 0) {
    have_ = 0;
    failed_ = true;
    return false;
  }
  // The source shrank: what it still has is the stream.
  if (have_ < want) end_ = base_ + have_;
  last_ = base_ + have_ >= end_;
  return true;
}

bool FrameWalk::Next(WalkFrame* f) {
  const uint8_t* b = buffer_.get();
  while (pos_ < end_) {
    const int64_t at = pos_ - base_;
    if (!last_ && at + kFrameHead > have_) return false;
    if (at + 4 > have_) {
      pos_ = end_;  // a few bytes at the end: with the frame before
      return false;
    }
    int length = StreamFrameAt(b + at);
    if (length == 0) {
      int64_t k = at + 1;
      while (k + 4 <= have_ && StreamFrameAt(b + k) == 0) ++k;
      if (k + 4 > have_) {
        pos_ = last_ ? end_ : base_ + k;
        return false;
      }
      pos_ = base_ + k;
      continue;
    }
    f->offset = pos_;
    f->length = length;
    f->bytes = b + at;
    f->available = static_cast<size_t>(have_ - at);
    pos_ += f->length;
    ++frames_;
    return true;
  }
  return false;
}

int64_t FrameWalk::walked_end() const {
  return std::min(std::min(pos_, end_), base_ + have_);
}

int64_t CountFrames(ByteSource& src, int64_t begin, int64_t end,
                    const FrameHeader& first) {
  FrameWalk walk(src, begin, end, first);
  WalkFrame frame;
  while (walk.Read()) {
    while (walk.Next(&frame)) {
    }
  }
  return walk.failed() ? -1 : walk.frames();
}
