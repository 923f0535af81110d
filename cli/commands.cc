#include "cli/commands.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/message_format.h"
#include "app/messages.h"
#include "cli/arguments.h"
#include "cli/console_run.h"
#include "join/join_engine.h"
#include "platform/file.h"
#include "split/cue_sheet.h"
#include "split/split_engine.h"
#include "split/split_times.h"
#include "split/stream_probe.h"

namespace {

void PrintError(const std::string& text) {
  fprintf(stderr, "%s\n", text.c_str());
}

bool IsSeparator(char c) {
  // Windows takes both; a folder typed with "/" needs no second separator.
  return c == kPathSeparator || c == '/';
}

// `path` with the folder separators Windows also takes ("/") written as its
// own, so that the source's name is found after the last of them.
std::string WithNativeSeparators(std::string path) {
  if (kPathSeparator != '/') {
    for (char& c : path) {
      if (c == '/') c = kPathSeparator;
    }
  }
  return path;
}

// Opens and probes `path`. On a refusal prints the probe's message (and,
// when the file did not open, the system's reason) and returns false.
bool ProbeSource(const std::string& path, StreamInfo* info) {
  File file;
  std::string reason;
  if (!file.OpenForRead(path, &reason)) {
    PrintError(kMsgInvalidFile);
    PrintError(path + ": " + reason);
    return false;
  }
  ProbeStatus status = ProbeStream(file, info);
  if (status != kProbeOk) {
    PrintError(ProbeMessage(status));
    return false;
  }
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

// The TIME arguments after the source; false, with `refused` set, at the
// first one that the Split page would refuse.
bool TypedTimes(const std::vector<std::string>& positional,
                std::vector<uint32_t>* times, std::string* refused) {
  for (size_t i = 1; i < positional.size(); ++i) {
    TimeFields fields;
    if (!ParseTypedTime(positional[i].c_str(), &fields)) {
      *refused = positional[i];
      return false;
    }
    times->push_back(TimeValue(fields));
  }
  return true;
}

int64_t HundredthBytes(const StreamInfo& info) {
  return BytesPerHundredth(info.bit_rate_kbps);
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
  if (!ProbeSource(parsed.positional[0], &info)) return kExitFailed;

  int64_t audio_bytes = info.audio_end - info.first_frame;
  int64_t hundredth = HundredthBytes(info);
  uint32_t hundredths =
      static_cast<uint32_t>(hundredth > 0 ? audio_bytes / hundredth : 0);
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
  return kExitDone;
}

int SplitCommand(const std::vector<std::string>& args) {
  static const OptionSpec kSpecs[] = {
      {"--cue", true},
      {"--equal", false},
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
  if (!TypedTimes(parsed.positional, &job.times, &refused)) {
    return UsageError(MessageWith(kCliRefusedTime, refused));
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
  job.output_folder = parsed.Value("--out");
  if (!job.output_folder.empty() && !IsSeparator(job.output_folder.back())) {
    job.output_folder += kPathSeparator;
  }

  StreamInfo info;
  if (!ProbeSource(job.source, &info)) return kExitFailed;
  job.bit_rate_kbps = info.bit_rate_kbps;
  job.bit_rate_index = info.bit_rate_index;
  job.first_frame = info.first_frame;

  ConsoleRun run(true);
  SplitResult result = RunSplit(job, &run);
  run.ClearProgress();
  switch (result.outcome) {
    case SplitOutcome::kCompleted:
      printf("%s\n", SplitOutcomeMessage(result.outcome));
      return kExitDone;
    case SplitOutcome::kCancelled:
    case SplitOutcome::kAborted:
      PrintError(kMsgSplitCancelled);
      return kExitInterrupted;
    default:
      PrintError(SplitOutcomeMessage(result.outcome));
      if (!result.failed_path.empty()) PrintError(result.failed_path);
      return kExitFailed;
  }
}

int JoinCommand(const std::vector<std::string>& args) {
  static const OptionSpec kSpecs[] = {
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
  ConsoleRun run(false);
  JoinResult result = RunJoin(job, &run);
  run.ClearProgress();
  switch (result.outcome) {
    case JoinOutcome::kCompleted:
      printf("%s\n", JoinOutcomeMessage(result).c_str());
      return kExitDone;
    case JoinOutcome::kCancelled:
    case JoinOutcome::kAborted:
      PrintError(kCliJoinCancelled);
      return kExitInterrupted;
    default:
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
  if (!TypedTimes(parsed.positional, &times, &refused)) {
    return UsageError(MessageWith(kCliCueRefusedTime, refused));
  }
  if (times.empty() && !parsed.Has("--cue")) return UsageError(kCliCueNoTimes);
  if (parsed.Has("--cue") && !AddCueTimes(parsed.Value("--cue"), &times)) {
    return kExitFailed;
  }
  // The sheet names the source as its audio: like the Split page, take only
  // a source that could be split.
  StreamInfo info;
  if (!ProbeSource(source, &info)) return kExitFailed;
  const std::string sheet = parsed.Value("--out");
  if (!WriteCueFile(sheet, source, times, &error)) {
    PrintError(error);
    return kExitFailed;
  }
  printf("%s\n", sheet.c_str());
  return kExitDone;
}
