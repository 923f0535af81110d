// The stream probe over arbitrary bytes, as a source file the user picks.

#include <cstring>

#include "fuzz/fuzz_source.h"
#include "gui/probe_record.h"
#include "gui/property_list.h"
#include "mp3/frame_header.h"
#include "split/stream_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemorySource src(data, size);
  StreamInfo info;
  ProbeStatus status = ProbeStream(src, &info);
  if (status == kProbeOk) {
    const int64_t n = static_cast<int64_t>(size);
    FUZZ_CHECK(info.size == n);
    FUZZ_CHECK(info.id3v2_size <= info.header_offset);
    FUZZ_CHECK(info.header_offset <= info.first_frame);
    FUZZ_CHECK(info.first_frame <= info.audio_end);
    FUZZ_CHECK(info.header_offset + 4 <= info.audio_end);
    FUZZ_CHECK(info.audio_end <= n);
    FUZZ_CHECK(!info.has_id3v1 ||
               memcmp(data + info.map.id3v1_offset, "TAG", 3) == 0);
    FUZZ_CHECK(ParseFrameHeader(data + info.header_offset));
    FUZZ_CHECK(info.header.layer == kLayer3);
    FUZZ_CHECK(info.bit_rate_index >= 1 && info.bit_rate_index <= 14);
    FUZZ_CHECK(info.bit_rate_kbps >= 8 && info.bit_rate_kbps <= 320);
    FUZZ_CHECK(info.sample_rate_hz > 0);
  }

  // The records follow the probe's verdict; a refusal leaves the earlier
  // source's values in place.
  PropertyList list = PropertyListCreate(nullptr, nullptr, 0, nullptr);
  FUZZ_CHECK(list != nullptr);
  FUZZ_CHECK(PropertyListSetInt(list, PROP_FIRST_FRAME, -7));
  FUZZ_CHECK(ProbeMp3Stream(src, list) == status);
  const int32_t first =
      *static_cast<int32_t*>(PropertyListFind(list, PROP_FIRST_FRAME));
  FUZZ_CHECK(status == kProbeOk ? first == info.first_frame : first == -7);
  PropertyListDestroy(list);

  // The same bytes on a disk that fails half-way must still give an answer.
  FailingSource failing(data, size, static_cast<int64_t>(size / 2));
  StreamInfo partial;
  ProbeStream(failing, &partial);
  return 0;
}
