// The ID3v2 block size, the ID3v1 trailer, the Xing/Info frame test and the
// join's choice of what to copy, over arbitrary bytes.

#include <cstring>

#include "fuzz/fuzz_source.h"
#include "join/join_engine.h"
#include "split/frame_header.h"
#include "split/stream_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemorySource src(data, size);
  const int64_t n = static_cast<int64_t>(size);

  // The size field has 28 bits: a block is never longer than 10 + 2^28 - 1
  // + 10 bytes, whatever the file holds.
  int64_t block = Id3v2BlockSize(src, 0);
  FUZZ_CHECK(block == 0 || (block >= 10 && block <= 20 + (1 << 28) - 1));
  FUZZ_CHECK(block == 0 || memcmp(data, "ID3", 3) == 0);

  uint8_t tag[128];
  memset(tag, 0xA5, sizeof tag);
  bool read = ReadId3v1Tag(src, tag);
  FUZZ_CHECK(read == (n >= 128));
  if (!read) {
    FUZZ_CHECK(tag[0] == 0xA5);
  } else if (memcmp(data + size - 128, "TAG", 3) == 0) {
    FUZZ_CHECK(memcmp(tag, data + size - 128, 128) == 0);
  } else {
    FUZZ_CHECK(tag[0] == 0);
  }

  FrameHeader h;
  int64_t at = FindConfirmedHeader(src, block, n, -1, &h);
  if (at >= 0) {
    bool vbr = false;
    HasXingFrame(src, at, h, &vbr);
  }

  // What a join copies of this input: at most everything before its tag, in
  // order, and the tag only when the last 128 bytes are none.
  JoinSegments seg;
  FUZZ_CHECK(PlanJoinInput(src, &seg));
  const bool tagged = n > 128 && memcmp(data + size - 128, "TAG", 3) == 0;
  FUZZ_CHECK(seg.tail_end == (tagged ? n - 128 : n));
  FUZZ_CHECK(0 <= seg.head_end && seg.head_end <= seg.tail_begin &&
             seg.tail_begin <= seg.tail_end);

  FailingSource failing(data, size, n / 3);
  PlanJoinInput(failing, &seg);
  return 0;
}
