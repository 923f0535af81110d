#ifndef QUARNEL_SPLIT_TRACK_COPIER_H_
#define QUARNEL_SPLIT_TRACK_COPIER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"

// Copies ranges of one source into the tracks of a walked split as the walk
// goes: the walk reads the source a block at a time for the frames'
// headers, and each track's bytes are written from that block, its music
// CRC taken on the way, so that every byte is read once. Bytes allowed
// without a block that holds them are read from the source.
//
// Every call writes before it returns, on the caller's thread.
//
// A copy is added with the file it appends to and where in the source it
// starts; the walk then allows it, step by step, the bytes it has walked,
// and closes it with its end.
//
//   TrackCopier copier(source);
//   int id = copier.Add(&out, from, crc_of_what_went_before);
//   copier.Allow(id, walked, {walk.data(), walk.base(), walk.size()});
//   copier.Close(id, end);
//   TrackCopier::Result r = copier.Peek(id);

// Bytes of the source in memory: [base, base + size) at data.
struct HeldBytes {
  const uint8_t* data = nullptr;
  int64_t base = 0;
  int64_t size = 0;
};

class TrackCopier {
 public:
  struct Result {
    bool over = false;  // closed and all bytes to the end appended, or failed
    File::CopyResult copy = File::kCopied;
    std::string reason;     // the system's reason for a failed copy
    uint16_t crc = 0;       // Crc16 of the bytes copied, after the seed
    int64_t copied_to = 0;  // the source offset the copy has reached
  };

  explicit TrackCopier(File& source) : source_(source) {}

  // A new copy into `out` from source offset `from`, its CRC continuing
  // from `crc` (or not taken: `take_crc` false); its number.
  int Add(File* out, int64_t from, uint16_t crc, bool take_crc = true);
  // Appends the copy's bytes up to source offset `upto`, from `held` where
  // it holds them. A copy that failed appends nothing more.
  void Allow(int id, int64_t upto, const HeldBytes& held = HeldBytes());
  // The copy ends at `end`: Allow(id, end), and nothing after it.
  void Close(int id, int64_t end);
  // The copy ends where it has got to.
  void Drop(int id);
  Result Peek(int id) const { return copies_[id].result; }
  // The first copy that failed: its number, else -1.
  int FirstFailed() const { return first_failed_; }

 private:
  struct Copy {
    File* out = nullptr;
    bool take_crc = true;
    Result result;
  };

  void Failed(int id);

  File& source_;
  std::vector<Copy> copies_;  // by number
  int first_failed_ = -1;
};

#endif  // QUARNEL_SPLIT_TRACK_COPIER_H_
