// A whole split through the file layer, as the command-line tool makes it:
// probe, then RunSplit into a folder. Whatever the stream and the times, the
// tracks laid end to end are the source's audio, each with the source's tag.

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_source.h"
#include "platform/file.h"
#include "mp3/frame_header.h"
#include "split/split_engine.h"
#include "split/stream_probe.h"
#include "split/track_names.h"

// Settings and times come out of the input first, and what remains becomes the source file. The
// probe reads those bytes from memory and fills the job, then RunSplit works on the file. Each
// track is read back, stripped of its tag and appended, so the joined bytes can be compared with
// the probed audio range.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  SplitJob job;
  const bool equal = in.ConsumeBool();
  const size_t count = in.ConsumeIntegralInRange<size_t>(0, 8);
  std::vector<uint32_t> times;
  for (size_t i = 0; i < count; ++i) {
    // At most three seconds, in hundredths; 0 and duplicates are allowed.
    times.push_back(in.ConsumeIntegralInRange<uint32_t>(0, 300));
  }
  std::sort(times.begin(), times.end());
  const std::string stream = in.ConsumeBytesAsString(in.remaining_bytes());

  const std::string& folder = FuzzFolder();
  job.source = folder + "source.mp3";
  job.name_template = "%track%";
  job.output_folder = folder;
  {
    File out;
    FUZZ_CHECK(out.CreateOrReplace(job.source));
    FUZZ_CHECK(out.Write(stream.data(), stream.size()) && out.Close());
  }
  MemorySource memory(stream);
  StreamInfo info;
  // A refused stream ends the run here, before its bit rate is used as a divisor below.
  if (ProbeStream(memory, &info) != kProbeOk) return 0;
  job.bit_rate_kbps = info.bit_rate_kbps;
  job.bit_rate_index = info.bit_rate_index;
  job.first_frame = info.first_frame;
  job.tracks = TracksOfTimes(times, equal,
                             (info.audio_end - info.first_frame) /
                                 BytesPerHundredth(info.bit_rate_kbps));

  SplitResult r = RunSplit(job, nullptr);
  FUZZ_CHECK(r.outcome == SplitOutcome::kCompleted);
  FUZZ_CHECK(r.tracks_written >= 1);
  FUZZ_CHECK(r.tracks_written <= static_cast<int>(job.tracks.tracks.size()));
  // Listed times are cuts, so 3 of them give at most 4 tracks. With equal lengths the count
  // depends on the audio's length instead.
  FUZZ_CHECK(equal || r.tracks_written <= static_cast<int>(count) + 1);
  // Without an ID3v1 tag this is empty, and the checks below hold for tracks of pure audio.
  const std::string tag =
      info.has_id3v1 ? stream.substr(info.map.id3v1_offset, 128) : "";
  std::string joined;
  for (int k = 0; k < r.tracks_written; ++k) {
    const std::string name =
        BuildTrackFileName(folder + "%track%", job.source, k);
    std::string track = ReadAll(name);
    FUZZ_CHECK(track.size() >= tag.size());
    FUZZ_CHECK(track.compare(track.size() - tag.size(), tag.size(), tag) == 0);
    joined += track.substr(0, track.size() - tag.size());
    // The folder is shared by all runs in the process, so a track left behind could make a later
    // run's final check fail.
    RemoveFile(name);
  }
  FUZZ_CHECK(joined == stream.substr(info.first_frame,
                                     info.audio_end - info.first_frame));
  // No track beyond the last one reported.
  const std::string next =
      BuildTrackFileName(folder + "%track%", job.source, r.tracks_written);
  // Track indexes start at 0: after 3 tracks, index 3 must not exist.
  File none;
  FUZZ_CHECK(!none.OpenForRead(next));
  return 0;
}
