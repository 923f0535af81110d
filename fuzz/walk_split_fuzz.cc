// A walked split of arbitrary bytes, as the command-line tool makes it for
// a variable bit rate or --gapless: map the stream, then RunSplit walking into
// a folder. Whatever the bytes and the times: without --gapless the tracks'
// audio laid end to end is the source's audio; with it, every track's
// audio is one stretch of the source's, and the last ends where the audio
// does. Every track opens with a header frame and ends with the tag.

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_source.h"
#include "mp3/reservoir.h"
#include "platform/file.h"
#include "mp3/frame_header.h"
#include "split/split_engine.h"
#include "split/track_names.h"
#include "split/walk_split.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  SplitJob job;
  job.walk = true;
  job.gapless = in.ConsumeBool();
  const bool equal = in.ConsumeBool();
  const size_t count = in.ConsumeIntegralInRange<size_t>(0, 8);
  std::vector<uint32_t> times;
  for (size_t i = 0; i < count; ++i) {
    times.push_back(in.ConsumeIntegralInRange<uint32_t>(0, 300));
  }
  std::sort(times.begin(), times.end());
  const std::string stream = in.ConsumeBytesAsString(in.remaining_bytes());
  // Equal parts as far as the stream can last: 8 kbps, the lowest bit
  // rate, is 10 bytes a hundredth.
  job.tracks =
      TracksOfTimes(times, equal, static_cast<int64_t>(stream.size()) / 10 + 1);

  // The side information reader on its own, at every header.
  const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
  for (size_t at = 0; at + 4 <= stream.size(); ++at) {
    FrameHeader h;
    if (!ParseFrameHeader(bytes + at, &h) || h.layer != kLayer3) continue;
    const int begin = ReadMainDataBegin(bytes + at, stream.size() - at, h);
    FUZZ_CHECK(begin >= -1 && begin <= 511);
  }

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
  WalkStream s;
  if (!MapWalkStream(memory, &s)) return 0;
  FUZZ_CHECK(0 <= s.audio_begin && s.audio_begin < s.audio_end &&
             s.audio_end <= static_cast<int64_t>(stream.size()));
  WalkCount walked;
  CountWalkFrames(memory, s, &walked);

  SplitResult r = RunSplit(job, nullptr);
  FUZZ_CHECK(r.outcome == SplitOutcome::kCompleted);
  FUZZ_CHECK(r.tracks_written >= 1);
  // The ID3v1 tag, where the map found one: the last of the trailing tags,
  // after an APE or Lyrics3 tag when the file has them.
  const std::string tag =
      s.id3v1_offset >= 0
          ? stream.substr(static_cast<size_t>(s.id3v1_offset), 128)
          : "";
  const std::string audio =
      stream.substr(s.audio_begin, s.audio_end - s.audio_begin);
  std::string joined;
  for (int k = 0; k < r.tracks_written; ++k) {
    const std::string name =
        BuildTrackFileName(folder + "%track%", job.source, k);
    std::string track = ReadAll(name);
    FrameHeader h;
    FUZZ_CHECK(
        track.size() >= 4 &&
        ParseFrameHeader(reinterpret_cast<const uint8_t*>(track.data()), &h));
    size_t head = static_cast<size_t>(FrameLength(h));
    FUZZ_CHECK(track.size() >= head + tag.size());
    FUZZ_CHECK(track.compare(track.size() - tag.size(), tag.size(), tag) == 0);
    std::string body = track.substr(head, track.size() - head - tag.size());
    std::string source_audio = audio;
    if (job.gapless && k + 1 == r.tracks_written && audio.size() >= 4) {
      // The last track may end with silent frames of ours, which its
      // padding drops: a header, zeros; the source's own that look alike
      // are left out of the comparison too.
      std::string silent = audio.substr(0, 4);
      silent[1] = static_cast<char>(silent[1] | 1);
      silent[2] = static_cast<char>(silent[2] & 0xFD);
      FrameHeader unpadded;
      if (ParseFrameHeader(reinterpret_cast<const uint8_t*>(silent.data()),
                           &unpadded) &&
          FrameLength(unpadded) > 4) {
        silent.resize(static_cast<size_t>(FrameLength(unpadded)), '\0');
        for (std::string* s : {&body, &source_audio}) {
          while (s->size() >= silent.size() &&
                 s->compare(s->size() - silent.size(), silent.size(), silent) ==
                     0) {
            s->resize(s->size() - silent.size());
          }
        }
      }
    }
    if (job.gapless) {
      // A track that starts within the decoder's delay of a source without
      // a LAME header (or a short first track) opens with silent frames of
      // ours: a header, zeros; one that starts later, with its first frame
      // rebuilt to hold its own main data: main_data_begin 0.
      size_t lead = 0;
      FrameHeader first;
      while (
          audio.find(body.substr(lead)) == std::string::npos &&
          body.size() >= lead + 4 &&
          ParseFrameHeader(reinterpret_cast<const uint8_t*>(body.data()) + lead,
                           &first)) {
        const size_t length = std::min(body.size() - lead,
                                       static_cast<size_t>(FrameLength(first)));
        const bool silent =
            body.find_first_not_of('\0', lead + 4) >= lead + length;
        FUZZ_CHECK(silent ||
                   ReadMainDataBegin(
                       reinterpret_cast<const uint8_t*>(body.data()) + lead,
                       length, first) == 0);
        lead += length;
        if (!silent) break;
      }
      const std::string own = body.substr(lead);
      FUZZ_CHECK(audio.find(own) != std::string::npos);
      if (k + 1 == r.tracks_written) {
        FUZZ_CHECK(source_audio.size() >= own.size() &&
                   source_audio.compare(source_audio.size() - own.size(),
                                        own.size(), own) == 0);
      }
    } else {
      joined += body;
    }
    RemoveFile(name);
  }
  if (!job.gapless) FUZZ_CHECK(joined == audio);
  const std::string next =
      BuildTrackFileName(folder + "%track%", job.source, r.tracks_written);
  File none;
  FUZZ_CHECK(!none.OpenForRead(next));
  return 0;
}
