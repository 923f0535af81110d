#include "split/track_copier.h"

#include <algorithm>

#include "mp3/crc16.h"

// The copies are written on the walk's thread, not beside it: threads that
// wrote the walk's blocks while it read on took a 1 GB split's wall time
// down by a fifth and its processor time up by a third, the blocks' bytes
// then passing from one processor's cache to another's.

int TrackCopier::Add(File* out, int64_t from, uint16_t crc, bool take_crc) {
  Copy c;
  c.out = out;
  c.take_crc = take_crc;
  c.result.crc = crc;
  c.result.copied_to = from;
  copies_.push_back(c);
  return static_cast<int>(copies_.size()) - 1;
}

void TrackCopier::Allow(int id, int64_t upto, const HeldBytes& held) {
  Copy& c = copies_[id];
  Result& r = c.result;
  const int64_t held_end =
      held.data != nullptr ? held.base + held.size : held.base;
  while (!r.over && r.copied_to < upto) {
    const int64_t from = r.copied_to;
    if (from >= held.base && from < held_end) {
      // One write of all the block holds: on the machine measured, writes
      // of a megabyte ran faster than the same bytes in smaller pieces.
      const uint8_t* bytes = held.data + (from - held.base);
      const size_t length =
          static_cast<size_t>(std::min(upto, held_end) - from);
      if (c.take_crc) r.crc = Crc16(r.crc, bytes, length);
      if (!c.out->Write(bytes, length)) {
        r.copy = File::kWriteError;
        r.reason = LastFileError();
        Failed(id);
        return;
      }
      r.copied_to += static_cast<int64_t>(length);
      continue;
    }
    // Bytes the block does not hold (a track that starts in the block
    // before) come from the source.
    const int64_t to = from < held.base ? std::min(upto, held.base) : upto;
    uint16_t crc = r.crc;
    const File::CopyWatcher watch = [&crc](const uint8_t* data, size_t size) {
      crc = Crc16(crc, data, size);
    };
    int64_t copied = 0;
    const File::CopyResult result = c.out->AppendFrom(
        source_, from, to - from, &copied, c.take_crc ? &watch : nullptr);
    r.crc = crc;
    r.copied_to += copied;
    if (result != File::kCopied) {
      r.copy = result;
      // A source that ended early has no system reason.
      const bool system =
          result == File::kReadError || result == File::kWriteError;
      r.reason = system ? LastFileError() : "";
      Failed(id);
    }
  }
}

void TrackCopier::Close(int id, int64_t end) {
  Allow(id, end);
  copies_[id].result.over = true;
}

void TrackCopier::Drop(int id) { copies_[id].result.over = true; }

void TrackCopier::Failed(int id) {
  copies_[id].result.over = true;
  if (first_failed_ < 0 || id < first_failed_) first_failed_ = id;
}
