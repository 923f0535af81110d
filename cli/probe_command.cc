// quarnel probe FILE

#include <algorithm>
#include <cstdio>

#include "cli/cli_messages.h"
#include "cli/command_steps.h"
#include "cli/commands.h"
#include "cli/report.h"
#include "cli/time_argument.h"
#include "mp3/audio_length.h"
#include "mp3/chapters.h"
#include "mp3/gapless_timeline.h"
#include "platform/file.h"
#include "split/stream_probe.h"

namespace {

// The length that players and --gapless times count, for a source whose
// header frame has a LAME extension and a frame count: the frames' length
// less the encoder's delay and padding.
void PrintDecodedLength(File& file, const StreamMap& map) {
  const HeaderFrame& h = map.header_frame;
  AudioLength length;
  if (!h.lame || !AudioLengthOf(file, map, &length) ||
      length.kind != LengthKind::kHeaderFrame || length.frames <= 0 ||
      length.sample_rate_hz <= 0) {
    return;
  }
  const int spf = static_cast<int>(length.samples / length.frames);
  const int64_t samples =
      DecodedSamples(length.frames, spf, h.encoder_delay, h.encoder_padding);
  printf(kCliProbeDecodedLength,
         FormatMillis(SamplesToMillis(samples, length.sample_rate_hz)).c_str(),
         h.encoder_delay, h.encoder_padding);
  printf("\n");
}

// What probe shows of a variable-bit-rate source: its length and average
// bit rate from the header frame's frame count, or estimated from frames
// sampled across the audio; a bounded part of `file` is read.
int ProbeVbr(const std::string& path, File& file, const StreamInfo& info) {
  const StreamMap& map = info.map;
  AudioLength length;
  if (!AudioLengthOf(file, map, &length)) {
    return Fail(path, kCliNoAudio);
  }
  const bool estimate = length.kind == LengthKind::kEstimate;
  const int64_t audio_bytes = map.frames_end - map.audio_begin;
  const long long kbps = static_cast<long long>(
      audio_bytes * 8 * length.sample_rate_hz / length.samples / 1000);
  printf(estimate ? kCliProbeAverageBitRateEstimate : kCliProbeAverageBitRate, kbps);
  printf("\n");
  printf(estimate ? kCliProbeFramesEstimate : kCliProbeFrames,
         static_cast<long long>(length.frames));
  printf("\n");
  printf(kCliProbeFirstFrame, static_cast<long long>(map.audio_begin));
  printf("\n");
  printf(kCliProbeTag, map.has_id3v1() ? kCliYes : kCliNo);
  printf("\n");
  printf(estimate ? kCliProbeLengthEstimate : kCliProbeLengthFromHeaderFrame,
         FormatTimeArgument(static_cast<uint64_t>(length.hundredths)).c_str(),
         static_cast<long long>(audio_bytes));
  printf("\n");
  PrintDecodedLength(file, map);
  return kExitDone;
}

// The list of the source's chapters, after the probe's other lines.
void PrintChapters(const std::string& path) {
  File file;
  ChapterList list;
  if (!file.OpenForRead(path) || !ReadSourceChapters(file, &list) || list.chapters.empty()) return;
  printf(kCliProbeChapters, static_cast<long long>(list.chapters.size()));
  printf("\n");
  for (const std::string& note : list.notes) Warn(path, std::string(kCliWarning) + note);
  for (size_t i = 0; i < list.chapters.size(); ++i) {
    const Chapter& c = list.chapters[i];
    printf("  %3lld  %s  %s  %s\n", static_cast<long long>(i + 1), FormatMillis(c.start_ms).c_str(),
           FormatMillis(c.end_ms).c_str(), c.title.c_str());
  }
}

}  // namespace

int ProbeCommand(const std::vector<std::string>& args) {
  static const OptionSpec kSpecs[] = {kHelp};
  ParsedArguments parsed;
  std::string error;
  if (!ParseArguments(args, kSpecs, &parsed, &error)) return UsageError(error);
  if (PrintedHelp(parsed, kCliProbeHelp)) return kExitDone;
  if (parsed.positional.size() != 1) return UsageError(kCliProbeArguments);

  const std::string& path = parsed.positional[0];
  StreamInfo info;
  ProbeStatus status;
  File file;
  if (!OpenAndProbe(path, &info, &status, &file)) return kExitFailed;
  if (status == kProbeVbr) {
    const int vbr = ProbeVbr(path, file, info);
    if (vbr == kExitDone) PrintChapters(path);
    return vbr;
  }
  if (status != kProbeOk) return ProbeFailure(path, status);

  int64_t audio_bytes = info.frames_end - info.first_frame;
  printf(kCliProbeBitRate, info.bit_rate_kbps);
  printf("\n");
  printf(kCliProbeBitRateIndex, info.bit_rate_index);
  printf("\n");
  printf(kCliProbeFirstFrame, static_cast<long long>(info.first_frame));
  printf("\n");
  printf(kCliProbeTag, info.has_id3v1 ? kCliYes : kCliNo);
  printf("\n");
  printf(kCliProbeLength,
         FormatTimeArgument(static_cast<uint64_t>(AudioHundredths(info))).c_str(),
         static_cast<long long>(audio_bytes));
  printf("\n");
  PrintDecodedLength(file, info.map);
  PrintChapters(parsed.positional[0]);
  return kExitDone;
}
