#include "cli/commands.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/message_format.h"
#include "base/messages.h"
#include "cli/arguments.h"
#include "cli/console_run.h"
#include "join/join_engine.h"
#include "mp3/audio_length.h"
#include "mp3/frame_header.h"
#include "mp3/gapless_timeline.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "split/cue_sheet.h"
#include "split/split_engine.h"
#include "split/split_times.h"
#include "split/stream_probe.h"
#include "split/track_names.h"
#include "split/walk_split.h"

namespace {

void PrintError(const std::string& text) {
  fprintf(stderr, "%s\n", text.c_str());
}

// Track or input numbers as a message lists them: "2, 3, 5".
std::string NumberList(const std::vector<int>& numbers) {
  std::string list;
  for (int n : numbers) list += (list.empty() ? "" : ", ") + std::to_string(n);
  return list;
}

// The file concerned by a failure, with the system's reason when known.
void PrintFileError(const std::string& path, const std::string& reason) {
  if (path.empty()) return;
  PrintError(reason.empty() ? path : path + ": " + reason);
}

// Opens and probes `path`, leaving it open in `kept` when given. False,
// with the probe's message and the system's reason printed, when the file
// does not open.
bool OpenAndProbe(const std::string& path, StreamInfo* info,
                  ProbeStatus* status, File* kept = nullptr) {
  File file;
  std::string reason;
  if (!file.OpenForRead(path, &reason)) {
    PrintError(kMsgInvalidFile);
    PrintFileError(path, reason);
    return false;
  }
  *status = ProbeStream(file, info);
  if (kept != nullptr) *kept = std::move(file);
  return true;
}

// Adds the track starts of the sheet at `path` to `times`, and gives the
// sheet in `sheet` when asked. On a refusal prints the sheet's message and
// returns false; a sheet for several audio files is used, with the notice
// that only the first one's tracks count.
bool AddCueTimes(const std::string& path, std::vector<uint32_t>* times,
                 CueImport* sheet_out = nullptr) {
  CueImport sheet;
  std::string error;
  if (!ReadCueFile(path, &sheet, &error)) {
    PrintError(error);
    return false;
  }
  if (sheet.several_files) PrintError(sheet.notice);
  times->insert(times->end(), sheet.times.begin(), sheet.times.end());
  if (sheet_out != nullptr) *sheet_out = std::move(sheet);
  return true;
}

// Whether the fraction of a typed time has one digit only: the Split page
// reads "1:30.5" as 1:30.05, which a typist seldom means.
bool HasOneDigitFraction(const std::string& text) {
  size_t point = text.find('.');
  if (point == std::string::npos) return false;
  size_t digits = 0;
  while (point + 1 + digits < text.size() &&
         text[point + 1 + digits] >= '0' && text[point + 1 + digits] <= '9') {
    ++digits;
  }
  return digits == 1;
}

enum class TimeRefusal { kNone, kRefused, kAmbiguous };

// The TIME arguments after the source; at the first one that the Split page
// would refuse, or that has a one-digit fraction, `refused` is set and the
// reason returned.
TimeRefusal TypedTimes(const std::vector<std::string>& positional,
                       std::vector<uint32_t>* times, std::string* refused) {
  for (size_t i = 1; i < positional.size(); ++i) {
    TimeFields fields;
    if (!ParseTypedTime(positional[i].c_str(), &fields)) {
      *refused = positional[i];
      return TimeRefusal::kRefused;
    }
    if (HasOneDigitFraction(positional[i])) {
      *refused = positional[i];
      return TimeRefusal::kAmbiguous;
    }
    times->push_back(TimeValue(fields));
  }
  return TimeRefusal::kNone;
}

// The usage error for a refused TIME argument.
int TimeUsageError(TimeRefusal refusal, const std::string& text,
                   const char* refused_format, const char* ambiguous_format) {
  return UsageError(MessageWith(
      refusal == TimeRefusal::kAmbiguous ? ambiguous_format : refused_format,
      text));
}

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
  const uint32_t hundredths = static_cast<uint32_t>(
      std::min<int64_t>(samples * 100 / length.sample_rate_hz, UINT32_MAX));
  printf(kCliProbeDecodedLength, FormatTime(TimeFieldsOf(hundredths)).c_str(),
         h.encoder_delay, h.encoder_padding);
  printf("\n");
}

// What probe shows of a variable-bit-rate source: its length and average
// bit rate from the header frame's frame count, or estimated from frames
// sampled across the audio; a bounded part of `file` is read.
int ProbeVbr(File& file, const StreamInfo& info) {
  const StreamMap& map = info.map;
  AudioLength length;
  if (!AudioLengthOf(file, map, &length)) {
    PrintError(kMsgInvalidFile);
    return kExitFailed;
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
  const uint32_t hundredths = static_cast<uint32_t>(
      std::min<int64_t>(length.hundredths, UINT32_MAX));
  printf(estimate ? kCliProbeLengthEstimate : kCliProbeLengthFromHeaderFrame,
         FormatTime(TimeFieldsOf(hundredths)).c_str(),
         static_cast<long long>(audio_bytes));
  printf("\n");
  PrintDecodedLength(file, map);
  return kExitDone;
}

// The audio's length in hundredths, as the probe reports it.
uint32_t AudioHundredths(const StreamInfo& info) {
  int64_t hundredth = BytesPerHundredth(info.bit_rate_kbps);
  int64_t audio = info.frames_end - info.first_frame;
  return static_cast<uint32_t>(hundredth > 0 ? audio / hundredth : 0);
}

// A warning line for every time that lies at or past the end of the audio,
// `length` hundredths, where no track can begin.
void WarnTimesPastTheEnd(const std::vector<uint32_t>& times, uint32_t length) {
  const std::string shown = FormatTime(TimeFieldsOf(length));
  for (uint32_t t : times) {
    if (t >= length) {
      PrintError(MessageWith(kCliTimePastEnd, FormatTime(TimeFieldsOf(t)), shown));
    }
  }
}

// The times that a split uses: only the first one with --equal.
std::vector<uint32_t> UsedTimes(const SplitJob& job) {
  if (job.split_equal && !job.times.empty()) {
    return std::vector<uint32_t>(job.times.begin(), job.times.begin() + 1);
  }
  return job.times;
}

// The exit status of a split of `job` that ended with `result`, its
// warnings and its message printed.
int ReportSplit(const SplitJob& job, const SplitResult& result) {
  if (result.length_hundredths >= 0) {
    WarnTimesPastTheEnd(UsedTimes(job), static_cast<uint32_t>(std::min<int64_t>(
                                            result.length_hundredths, UINT32_MAX)));
  }
  if (!result.inexact_starts.empty()) {
    PrintError(MessageWith(kCliInexactStarts, NumberList(result.inexact_starts)));
  }
  if (!result.short_tracks.empty()) {
    PrintError(MessageWith(kCliShortTracks, NumberList(result.short_tracks)));
  }
  switch (SplitRunEnd(result.outcome)) {
    case RunEnd::kCompleted:
      printf("%s\n", SplitResultMessage(result));
      return kExitDone;
    case RunEnd::kCancelled:
    case RunEnd::kAborted:
      PrintError(kMsgSplitCancelled);
      return kExitInterrupted;
    case RunEnd::kFailed:
      break;
  }
  PrintError(SplitResultMessage(result));
  PrintFileError(result.failed_path, result.failed_reason);
  return kExitFailed;
}

}  // namespace

int UsageError(const std::string& message) {
  PrintError(message);
  PrintError(kCliTryHelp);
  return kExitUsage;
}

int ProbeCommand(const std::vector<std::string>& args) {
  ParsedArguments parsed;
  std::string error;
  if (!ParseArguments(args, nullptr, 0, &parsed, &error)) {
    return UsageError(error);
  }
  if (parsed.positional.size() != 1) return UsageError(kCliProbeArguments);

  StreamInfo info;
  ProbeStatus status;
  File file;
  if (!OpenAndProbe(parsed.positional[0], &info, &status, &file)) return kExitFailed;
  if (status == kProbeVbr) return ProbeVbr(file, info);
  if (status != kProbeOk) {
    PrintError(ProbeMessage(status));
    return kExitFailed;
  }

  int64_t audio_bytes = info.frames_end - info.first_frame;
  uint32_t hundredths = AudioHundredths(info);
  printf(kBitRateFormat, info.bit_rate_kbps);
  printf("\n");
  printf(kCliProbeBitRateIndex, info.bit_rate_index);
  printf("\n");
  printf(kCliProbeFirstFrame, static_cast<long long>(info.first_frame));
  printf("\n");
  printf(kCliProbeTag, info.has_id3v1 ? kCliYes : kCliNo);
  printf("\n");
  printf(kCliProbeLength, FormatTime(TimeFieldsOf(hundredths)).c_str(),
         static_cast<long long>(audio_bytes));
  printf("\n");
  PrintDecodedLength(file, info.map);
  return kExitDone;
}

int SplitCommand(const std::vector<std::string>& args) {
  static const OptionSpec kSpecs[] = {
      {"--cue", true},
      {"--equal", false},
      {"--gapless", false},
      {"--name", true},
      {"--out", true},
      {"--tags", false},
  };
  ParsedArguments parsed;
  std::string error;
  if (!ParseArguments(args, kSpecs, &parsed, &error)) {
    return UsageError(error);
  }
  if (parsed.positional.empty()) return UsageError(kCliSplitNoSource);

  SplitJob job;
  job.source = WithNativeSeparators(parsed.positional[0]);
  std::string refused;
  TimeRefusal refusal = TypedTimes(parsed.positional, &job.times, &refused);
  if (refusal != TimeRefusal::kNone) {
    return TimeUsageError(refusal, refused, kCliRefusedTime, kCliAmbiguousTime);
  }
  CueImport sheet;
  if (parsed.Has("--cue") &&
      !AddCueTimes(parsed.Value("--cue"), &job.times, &sheet)) {
    return kExitFailed;
  }
  job.sheet_tracks = std::move(sheet.tracks);
  job.album_title = std::move(sheet.album_title);
  job.track_texts = true;
  job.tags = parsed.Has("--tags");
  // The desktop program's time list keeps its items sorted by their
  // "%03u:%02u.%02u" texts, which for the times it takes is their order by
  // value.
  std::stable_sort(job.times.begin(), job.times.end());
  job.split_equal = parsed.Has("--equal");
  job.name_template =
      parsed.Has("--name") ? parsed.Value("--name") : kDefaultNameTemplate;
  job.output_folder = WithTrailingSeparator(parsed.Value("--out"));
  job.make_folder = true;

  job.analyse = true;
  job.gapless = parsed.Has("--gapless");
  ConsoleRun run(true);
  SplitResult result = RunSplit(job, &run);
  run.ClearProgress();
  return ReportSplit(job, result);
}

int JoinCommand(const std::vector<std::string>& args) {
  static const OptionSpec kSpecs[] = {
      {"--gapless", false},
      {"--out", true},
  };
  ParsedArguments parsed;
  std::string error;
  if (!ParseArguments(args, kSpecs, &parsed, &error)) {
    return UsageError(error);
  }
  if (parsed.Value("--out").empty() || parsed.positional.size() < 2) {
    return UsageError(kCliJoinArguments);
  }

  JoinJob job;
  job.destination = parsed.Value("--out");
  job.inputs = parsed.positional;
  job.gapless = parsed.Has("--gapless");
  job.drop_whole_file_frames = true;
  job.make_folder = true;
  ConsoleRun run(false);
  JoinResult result = RunJoin(job, &run);
  run.ClearProgress();
  if (!result.not_gapless.empty()) {
    PrintError(MessageWith(kCliNotGapless, NumberList(result.not_gapless)));
  }
  switch (result.outcome) {
    case JoinOutcome::kCompleted:
      printf("%s\n", JoinOutcomeMessage(result).c_str());
      return kExitDone;
    case JoinOutcome::kCancelled:
    case JoinOutcome::kAborted:
      PrintError(kCliJoinCancelled);
      return kExitInterrupted;
    default:
      // The message names the file and the system's reason.
      PrintError(JoinOutcomeMessage(result));
      return kExitFailed;
  }
}

int CueCommand(const std::vector<std::string>& args) {
  static const OptionSpec kSpecs[] = {
      {"--cue", true},
      {"--out", true},
  };
  ParsedArguments parsed;
  std::string error;
  if (!ParseArguments(args, kSpecs, &parsed, &error)) {
    return UsageError(error);
  }
  if (parsed.positional.empty() || parsed.Value("--out").empty()) {
    return UsageError(kCliCueArguments);
  }
  const std::string source = WithNativeSeparators(parsed.positional[0]);
  std::vector<uint32_t> times;
  std::string refused;
  TimeRefusal refusal = TypedTimes(parsed.positional, &times, &refused);
  if (refusal != TimeRefusal::kNone) {
    return TimeUsageError(refusal, refused, kCliCueRefusedTime,
                          kCliCueAmbiguousTime);
  }
  if (times.empty() && !parsed.Has("--cue")) return UsageError(kCliCueNoTimes);
  const std::string sheet = parsed.Value("--out");
  FileIdentity read_id, written_id;
  if (parsed.Has("--cue") && PathIdentity(parsed.Value("--cue"), &read_id) &&
      PathIdentity(sheet, &written_id) && read_id == written_id) {
    PrintError(MessageWith(kCliCueReplacesSheet, sheet));
    return kExitFailed;
  }
  if (parsed.Has("--cue") && !AddCueTimes(parsed.Value("--cue"), &times)) {
    return kExitFailed;
  }
  // The sheet names the source as its audio: take only a source that split
  // takes, variable bit rates included.
  StreamInfo info;
  ProbeStatus status;
  if (!OpenAndProbe(source, &info, &status)) return kExitFailed;
  if (status != kProbeOk && status != kProbeVbr) {
    PrintError(ProbeMessage(status));
    return kExitFailed;
  }
  if (status == kProbeOk) WarnTimesPastTheEnd(times, AudioHundredths(info));
  std::string reason;
  if (!CreateFolders(ParentFolder(sheet), &reason)) {
    PrintError(MessageWith(kMsgCueWriteError, sheet));
    PrintFileError(ParentFolder(sheet), reason);
    return kExitFailed;
  }
  if (!WriteCueFile(sheet, source, times, &error, &reason)) {
    PrintError(error);
    if (!reason.empty()) PrintFileError(sheet, reason);
    return kExitFailed;
  }
  printf("%s\n", sheet.c_str());
  return kExitDone;
}
