// quarnel probe FILE [--json]

#include <algorithm>
#include <cstdio>

#include "cli/cli_messages.h"
#include "cli/command_steps.h"
#include "cli/commands.h"
#include "cli/json_output.h"
#include "cli/report.h"
#include "cli/time_argument.h"
#include "mp3/audio_length.h"
#include "mp3/chapters.h"
#include "mp3/gapless_timeline.h"
#include "platform/file.h"
#include "split/stream_probe.h"

namespace {

// What probe finds, for the text and for --json alike.
struct ProbeReport {
  bool vbr = false;
  bool estimate = false;  // of a VBR source without a frame count
  int kbps = 0;           // the bit rate, or the average of a VBR source
  int bitrate_index = 0;  // of a constant bit rate
  int64_t frames = 0;     // of a VBR source
  int64_t first_frame = 0;
  bool id3v1 = false;
  int64_t hundredths = 0;  // the audio's length
  int64_t audio_bytes = 0;
  int sample_rate = 0;
  int64_t counted_samples =
      -1;  // the frames' samples, by the header frame's count
  // The length that players and --gapless times count, when the header
  // frame has a LAME extension and a frame count: the frames' length less
  // the encoder's delay and padding.
  int64_t decoded_samples = -1;
  int delay = 0;
  int padding = 0;
  ChapterList chapters;
};

// The samples of the frames that the header frame counts, and the decoded
// length when it has a LAME extension.
void FindCountedLength(File& file, const StreamMap& map, ProbeReport* report) {
  const HeaderFrame& h = map.header_frame;
  // Without a count there is nothing to read: the estimate that
  // AudioLengthOf would make instead reads up to 8 MiB of the file.
  if (h.frames <= 0) return;
  AudioLength length;
  if (!AudioLengthOf(file, map, &length) ||
      length.kind != LengthKind::kHeaderFrame || length.frames <= 0 ||
      length.sample_rate_hz <= 0) {
    return;
  }
  report->counted_samples = length.samples;
  if (!h.lame) return;
  const int spf = static_cast<int>(length.samples / length.frames);
  report->decoded_samples =
      DecodedSamples(length.frames, spf, h.encoder_delay, h.encoder_padding);
  report->delay = h.encoder_delay;
  report->padding = h.encoder_padding;
}

// Of a variable-bit-rate source, the length and average bit rate from the
// header frame's frame count, or estimated from frames sampled across the
// audio; a bounded part of `file` is read.
bool FindVbr(File& file, const StreamInfo& info, ProbeReport* report) {
  const StreamMap& map = info.map;
  AudioLength length;
  if (!AudioLengthOf(file, map, &length)) return false;
  report->vbr = true;
  report->estimate = length.kind == LengthKind::kEstimate;
  report->audio_bytes = map.frames_end - map.audio_begin;
  report->kbps = static_cast<int>(
      report->audio_bytes * 8 * length.sample_rate_hz / length.samples / 1000);
  report->frames = length.frames;
  report->first_frame = map.audio_begin;
  report->id3v1 = map.has_id3v1();
  report->hundredths = length.hundredths;
  report->sample_rate = length.sample_rate_hz;
  return true;
}

// The source's chapters, their notes printed as warnings.
void FindChapters(const std::string& path, ProbeReport* report) {
  File file;
  if (!file.OpenForRead(path) || !ReadSourceChapters(file, &report->chapters)) {
    report->chapters = ChapterList();
    return;
  }
  if (report->chapters.chapters.empty()) return;
  for (const std::string& note : report->chapters.notes) {
    Warn(path, std::string(kCliWarning) + note);
  }
}

void PrintLine(const char* format, long long value) {
  printf(format, value);
  printf("\n");
}

void PrintText(const ProbeReport& r) {
  const std::string length =
      FormatTimeArgument(static_cast<uint64_t>(r.hundredths));
  if (r.vbr) {
    PrintLine(r.estimate ? kCliProbeAverageBitRateEstimate
                         : kCliProbeAverageBitRate,
              r.kbps);
    PrintLine(r.estimate ? kCliProbeFramesEstimate : kCliProbeFrames, r.frames);
  } else {
    PrintLine(kCliProbeBitRate, r.kbps);
    PrintLine(kCliProbeBitRateIndex, r.bitrate_index);
  }
  PrintLine(kCliProbeFirstFrame, r.first_frame);
  printf(kCliProbeTag, r.id3v1 ? kCliYes : kCliNo);
  printf("\n");
  printf(!r.vbr       ? kCliProbeLength
         : r.estimate ? kCliProbeLengthEstimate
                      : kCliProbeLengthFromHeaderFrame,
         length.c_str(), static_cast<long long>(r.audio_bytes));
  printf("\n");
  if (r.decoded_samples >= 0) {
    printf(
        kCliProbeDecodedLength,
        FormatMillis(SamplesToMillis(r.decoded_samples, r.sample_rate)).c_str(),
        r.delay, r.padding);
    printf("\n");
  }
  const std::vector<Chapter>& chapters = r.chapters.chapters;
  if (chapters.empty()) return;
  PrintLine(kCliProbeChapters, static_cast<long long>(chapters.size()));
  for (size_t i = 0; i < chapters.size(); ++i) {
    const Chapter& c = chapters[i];
    printf("  %3lld  %s  %s  %s\n", static_cast<long long>(i + 1),
           FormatMillis(c.start_ms).c_str(), FormatMillis(c.end_ms).c_str(),
           c.title.c_str());
  }
}

void PrintJson(const std::string& path, const ProbeReport& r) {
  JsonOutput json;
  json.Open();
  json.String("file", path);
  json.Bool("variable_bit_rate", r.vbr);
  json.Integer(r.vbr ? "average_bit_rate_kbps" : "bit_rate_kbps", r.kbps);
  if (r.vbr) {
    json.Bool("estimated", r.estimate);
    json.Integer("frames", r.frames);
  } else {
    json.Integer("bitrate_index", r.bitrate_index);
  }
  json.Integer("first_frame", r.first_frame);
  json.Bool("id3v1_tag", r.id3v1);
  json.Integer("sample_rate_hz", r.sample_rate);
  json.Integer("audio_bytes", r.audio_bytes);
  json.HundredthsTime("audio_length", r.hundredths, r.counted_samples);
  if (r.decoded_samples >= 0) {
    json.SampleTime("decoded_length", r.decoded_samples, r.sample_rate);
    json.Integer("encoder_delay", r.delay);
    json.Integer("encoder_padding", r.padding);
  }
  json.OpenArray("chapters");
  for (size_t i = 0; i < r.chapters.chapters.size(); ++i) {
    const Chapter& c = r.chapters.chapters[i];
    json.Open();
    json.Integer("number", static_cast<int64_t>(i + 1));
    json.MillisTime("start", c.start_ms, r.sample_rate);
    json.MillisTime("end", c.end_ms, r.sample_rate);
    json.String("title", c.title);
    json.String("performer", c.performer);
    json.Close();
  }
  json.Close();
  json.Close();
  fputs(json.Text().c_str(), stdout);
}

}  // namespace

int ProbeCommand(const std::vector<std::string>& args) {
  static const OptionSpec kSpecs[] = {{"--json", false}, kHelp};
  ParsedArguments parsed;
  const int read = ReadCommandLine(args, kSpecs, kCliProbeHelp, &parsed);
  if (read >= 0) return read;
  if (parsed.positional.size() != 1) return UsageError(kCliProbeArguments);

  const std::string& path = parsed.positional[0];
  StreamInfo info;
  ProbeStatus status;
  File file;
  if (!OpenAndProbe(path, &info, &status, &file)) return kExitFailed;
  ProbeReport report;
  if (status == kProbeVbr) {
    if (!FindVbr(file, info, &report)) return Fail(path, kCliNoAudio);
  } else if (status != kProbeOk) {
    return ProbeFailure(path, status);
  } else {
    report.kbps = info.bit_rate_kbps;
    report.bitrate_index = info.bit_rate_index;
    report.first_frame = info.first_frame;
    report.id3v1 = info.has_id3v1;
    report.hundredths = AudioHundredths(info);
    report.audio_bytes = info.frames_end - info.first_frame;
    report.sample_rate = info.sample_rate_hz;
  }
  FindCountedLength(file, info.map, &report);
  FindChapters(path, &report);
  if (parsed.Has("--json")) {
    PrintJson(path, report);
  } else {
    PrintText(report);
  }
  return kExitDone;
}
