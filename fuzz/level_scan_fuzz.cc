// The silence finder's input: arbitrary bytes as a source, mapped, decoded
// in stretches by libmpg123 and turned into silences and cuts.

#include <string>

#include "decode/level_scan.h"
#include "mp3/gapless_timeline.h"
#include "fuzz/fuzz_files.h"
#include "cuts/silences.h"
#include "split/walk_split.h"

// The input goes to a real file because the scan opens a path, while the mapping reads the same
// bytes from memory. Its audio bounds limit the scan, whose quiet runs are checked, moved onto the
// timeline and turned into cuts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = FuzzFolder() + "source.mp3";
  {
    File out;
    FUZZ_CHECK(out.CreateOrReplace(path));
    FUZZ_CHECK(out.Write(data, size) && out.Close());
  }
  MemorySource src(data, size);
  WalkStream stream;
  if (!MapWalkStream(src, &stream)) return 0;
  LevelScanJob job;
  job.path = path;
  job.audio_begin = stream.audio_begin;
  job.audio_end = stream.audio_end;
  // The input's length picks both settings: 1401 bytes are odd, so -40, with a minimum of 1 + 1401
  // % 700 = 2 samples.
  job.threshold = ThresholdMagnitude(size % 2 ? -40 : -90);
  job.min_samples = 1 + static_cast<int64_t>(size % 700);
  job.threads = 2;
  const LevelScanResult r = ScanQuietRuns(job);
  if (!r.ok) return 0;
  std::vector<SampleSpan> quiet;
  int64_t last = -1;
  for (const QuietRun& q : r.runs) {
    // Strictly greater, so runs neither overlap nor touch; starting from -1 lets the first begin
    // at sample 0.
    FUZZ_CHECK(q.begin > last && q.end > q.begin && q.end <= r.samples);
    FUZZ_CHECK(q.end - q.begin >= job.min_samples);
    last = q.end;
    quiet.push_back({q.begin, q.end});
  }
  const int64_t length =
      r.samples - (stream.lame ? stream.delay + stream.padding : 0);
  const std::vector<SampleSpan> silences =
      SilencesOnTimeline(quiet, stream.lame ? stream.delay + kDecoderDelay : 0,
                         length, job.min_samples);
  for (int64_t cut : SilenceCuts(silences, length))
    FUZZ_CHECK(cut > 0 && cut < length);
  return 0;
}
