// The ID3v2 block size, the ID3v1 trailer, the Xing/Info frame test and the
// join's choice of what to copy, over arbitrary bytes.

#include <cstring>

#include "fuzz/fuzz_source.h"
#include "join/join_engine.h"
#include "mp3/frame_header.h"
#include "mp3/header_frame.h"
#include "mp3/stream_map.h"
#include "mp3/tags.h"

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
    HeaderFrame frame;
    ReadHeaderFrame(src, at, h, &frame);
  }

  // What a join copies of this input: the first input's leading tags, then
  // its audio, in order, never its last 128 bytes when they are an ID3v1 tag.
  // An APE footer or a Lyrics3 end at the very end is the tag there, even
  // with "TAG" 128 bytes before the end (inside the APE tag, say).
  const auto ends_with = [&](const char* mark) {
    const size_t m = strlen(mark);
    return size >= m && memcmp(data + size - m, mark, m) == 0;
  };
  const bool other_tag_last =
      (size >= 32 && memcmp(data + size - 32, "APETAGEX", 8) == 0) ||
      ends_with("LYRICSEND") || ends_with("LYRICS200");
  for (bool first : {true, false}) {
    JoinSegments seg;
    if (PlanJoinInput(src, first, &seg) != JoinInputStatus::kOk) continue;
    const bool tagged =
        n >= 128 && memcmp(data + size - 128, "TAG", 3) == 0 && !other_tag_last;
    FUZZ_CHECK(seg.audio_end <= (tagged ? n - 128 : n));
    FUZZ_CHECK(0 <= seg.tags_end && seg.tags_end <= seg.audio_begin &&
               seg.audio_begin < seg.audio_end);
    FUZZ_CHECK(first || seg.tags_end == 0);
  }

  FailingSource failing(data, size, n / 3);
  JoinSegments seg;
  PlanJoinInput(failing, true, &seg);
  return 0;
}
