// A whole file mapped: leading tags, junk, header frame, audio, trailing
// tags, over arbitrary bytes.

#include <cstring>

#include "fuzz/fuzz_source.h"
#include "mp3/frame_header.h"
#include "mp3/stream_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemorySource src(data, size);
  const int64_t n = static_cast<int64_t>(size);
  StreamMap map;
  const MapStatus status = MapStream(src, &map);
  FUZZ_CHECK(status != MapStatus::kReadError);
  FUZZ_CHECK(map.size == n);
  // The parts lie in order and cover the file.
  FUZZ_CHECK(0 <= map.leading_end && map.leading_end <= map.stream_begin &&
             map.stream_begin <= map.audio_begin &&
             map.audio_begin <= map.audio_end && map.audio_end <= n);
  int64_t at = map.audio_end;
  for (const TagSpan& t : map.trailing) {
    FUZZ_CHECK(t.begin == at && t.end > t.begin);
    at = t.end;
  }
  FUZZ_CHECK(at == n || (map.trailing.empty() && at == map.audio_end));
  FUZZ_CHECK(!map.has_id3v1() ||
             (map.id3v1_offset >= map.audio_end &&
              memcmp(data + map.id3v1_offset, "TAG", 3) == 0));
  if (status == MapStatus::kOk) {
    // The stream begins on a header that starts a chain within the audio.
    FUZZ_CHECK(map.stream_begin + 4 <= map.audio_end);
    FrameHeader h;
    FUZZ_CHECK(ParseFrameHeader(data + map.stream_begin, &h));
    FUZZ_CHECK(h.bitrate_index == map.stream_header.bitrate_index);
    FUZZ_CHECK(SameStream(map.audio_header, map.stream_header));
    FUZZ_CHECK(map.has_header_frame() || map.audio_begin == map.stream_begin);
  } else {
    FUZZ_CHECK(map.audio_begin == map.audio_end && !map.bit_rates_vary);
  }

  FailingSource failing(data, size, n / 3);
  StreamMap partial;
  MapStream(failing, &partial);
  return 0;
}
