// The search for the next frame header and the placing of every cut, over an
// arbitrary stream and an arbitrary time list.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <vector>

#include "fuzz/fuzz_source.h"
#include "mp3/frame_header.h"
#include "split/byte_range_split.h"
#include "split/split_engine.h"
#include "split/stream_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  SplitJob job;
  job.bit_rate_index = in.ConsumeIntegralInRange<int>(0, 15);
  job.bit_rate_kbps = in.ConsumeIntegralInRange<int>(0, 320);
  job.first_frame = in.ConsumeIntegralInRange<int64_t>(-2, 4096);
  const bool equal = in.ConsumeBool();
  const size_t time_count = in.ConsumeIntegralInRange<size_t>(0, 16);
  std::vector<uint32_t> times;
  for (size_t i = 0; i < time_count; ++i) {
    times.push_back(in.ConsumeBool()
                        ? in.ConsumeIntegralInRange<uint32_t>(0, 2000)
                        : in.ConsumeIntegral<uint32_t>());
  }
  const bool tagged = in.ConsumeBool();
  const int64_t fail_at = in.ConsumeIntegralInRange<int64_t>(-1, 1 << 16);
  std::vector<uint8_t> stream = in.ConsumeRemainingBytes<uint8_t>();
  const int64_t n = static_cast<int64_t>(stream.size());
  const int64_t audio_end = tagged && n >= 128 ? n - 128 : n;

  MemorySource src(stream.data(), stream.size());
  const int64_t from = job.first_frame;
  FrameHeader h;
  int64_t at =
      FindConfirmedHeader(src, from, audio_end, job.bit_rate_index, &h);
  if (at >= 0) {
    FUZZ_CHECK(at >= from && at + 4 <= audio_end);
    FUZZ_CHECK(ParseFrameHeader(&stream[at]));
    FUZZ_CHECK(job.bit_rate_index < 0 || h.bitrate_index == job.bit_rate_index);
  }

  // The tracks lie end to end from the first frame to the audio end, each
  // later one starting on a header of the source's bitrate index, and no
  // more of them than the list allows.
  const int64_t first =
      std::min(std::max<int64_t>(job.first_frame, 0), audio_end);
  const int64_t hundredth = BytesPerHundredth(job.bit_rate_kbps);
  int64_t limit = static_cast<int64_t>(times.size()) + 1;
  if (equal) {
    const int64_t step = times.empty() ? 0 : times[0] * hundredth;
    limit = step > 0 ? (audio_end - first) / step + 1 : 1;
  }
  job.tracks = TracksOfTimes(
      times, equal, hundredth > 0 ? (audio_end - first) / hundredth : 0);
  CutPlanner planner(src, job, audio_end);
  TrackRange range;
  int64_t expect = first;
  int64_t tracks = 0;
  while (planner.Next(&range)) {
    FUZZ_CHECK(++tracks <= limit);
    FUZZ_CHECK(range.begin == expect);
    FUZZ_CHECK(range.end >= range.begin && range.end <= audio_end);
    if (range.end < audio_end) {
      FUZZ_CHECK(range.end > range.begin);
      FrameHeader cut;
      FUZZ_CHECK(ParseFrameHeader(&stream[range.end], &cut));
      FUZZ_CHECK(cut.bitrate_index == job.bit_rate_index);
    }
    expect = range.end;
  }
  FUZZ_CHECK(tracks >= 1 && expect == audio_end);

  // A read error part-way only ends the plan early.
  FailingSource failing(stream.data(), stream.size(), fail_at);
  CutPlanner broken(failing, job, audio_end);
  tracks = 0;
  while (broken.Next(&range)) FUZZ_CHECK(++tracks <= limit);
  return 0;
}
