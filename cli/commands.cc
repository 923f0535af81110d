#include "cli/commands.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/message_format.h"
#include "base/messages.h"  // the default template, as the Split page has it
#include "cli/arguments.h"
#include "cli/cli_messages.h"
#include "cli/console_run.h"
#include "cli/found_cuts.h"
#include "cli/time_argument.h"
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

void Say(const std::string& text) { fprintf(stderr, "quarnel: %s\n", text.c_str()); }

int Fail(const std::string& file, const std::string& what, const std::string& reason) {
  Say(file + ": " + what + (reason.empty() ? "" : ": " + reason));
  return kExitFailed;
}

bool PrintedHelp(const ParsedArguments& parsed) {
  if (!parsed.Has("--help")) return false;
  fputs(kCliHelp, stdout);
  return true;
}

namespace {

// Track or input numbers as a message lists them: "2, 3, 5".
std::string NumberList(const std::vector<int>& numbers) {
  std::string list;
  for (int n : numbers) list += (list.empty() ? "" : ", ") + std::to_string(n);
  return list;
}

int ProbeFailure(const std::string& path, ProbeStatus status) {
  switch (status) {
    case kProbeNotLayer3: return Fail(path, kCliNotLayer3);
    case kProbeFreeFormat: return Fail(path, kCliFreeFormat);
    default: return Fail(path, kCliNoAudio);
  }
}

// Opens and probes `path`, leaving it open in `kept` when given. False,
// with the reason printed, when the file does not open.
bool OpenAndProbe(const std::string& path, StreamInfo* info,
                  ProbeStatus* status, File* kept = nullptr) {
  File file;
  std::string reason;
  if (!file.OpenForRead(path, &reason)) {
    Fail(path, kCliCannotOpen, reason);
    return false;
  }
  *status = ProbeStream(file, info);
  if (kept != nullptr) *kept = std::move(file);
  return true;
}

int SheetFailure(const std::string& path, const CueRefusal& refusal) {
  switch (refusal.fault) {
    case CueFault::kUnreadable: return Fail(path, kCliCannotRead, refusal.reason);
    case CueFault::kTooLarge: return Fail(path, kCliSheetTooLarge);
    case CueFault::kBadIndex:
      return Fail(path, MessageWith(kCliSheetBadIndex, refusal.line));
    case CueFault::kSecondsAbove59:
      return Fail(path, MessageWith(kCliSheetSeconds, refusal.line));
    case CueFault::kFramesAbove74:
      return Fail(path, MessageWith(kCliSheetFrames, refusal.line));
    case CueFault::kTimeTooLarge:
      return Fail(path, MessageWith(kCliSheetTimeTooLarge, refusal.line));
    case CueFault::kNoTrackStart: return Fail(path, kCliSheetNoTrackStart);
    case CueFault::kNoTrackStartFirstFile:
      return Fail(path, kCliSheetNoTrackStartFirstFile);
  }
  return Fail(path, kCliCannotRead);
}

// Reads the sheet at `path` into `sheet` and adds its track starts to
// `times`. False, with the refusal printed, when it cannot be used; a sheet
// for several audio files is used, with a warning that only the first one's
// tracks count.
bool AddCueTimes(const std::string& path, std::vector<uint32_t>* times,
                 CueImport* sheet) {
  CueRefusal refusal;
  if (!ReadCueFile(path, sheet, &refusal)) {
    SheetFailure(path, refusal);
    return false;
  }
  if (sheet->several_files) {
    Say(path + ": warning: " + MessageWith(kCliSheetSeveralFiles,
                                           Utf8ToNative(sheet->file_name)));
  }
  times->insert(times->end(), sheet->times.begin(), sheet->times.end());
  return true;
}

// The TIME arguments after the source into `times`; false, with the usage
// error printed and `status` set, at the first that is no time.
bool TypedTimes(const std::vector<std::string>& positional,
                std::vector<uint32_t>* times, int* status) {
  for (size_t i = 1; i < positional.size(); ++i) {
    uint32_t value = 0;
    switch (ParseTimeArgument(positional[i], &value)) {
      case TimeArgument::kTime:
        times->push_back(value);
        break;
      case TimeArgument::kAmbiguous:
        *status = UsageError(MessageWith(kCliAmbiguousTime, positional[i]));
        return false;
      case TimeArgument::kRefused:
        *status = UsageError(MessageWith(kCliRefusedTime, positional[i]));
        return false;
    }
  }
  return true;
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
int64_t AudioHundredths(const StreamInfo& info) {
  int64_t hundredth = BytesPerHundredth(info.bit_rate_kbps);
  int64_t audio = info.frames_end - info.first_frame;
  return hundredth > 0 ? audio / hundredth : 0;
}

// The times that start tracks: with --equal only the smallest, which the
// engine takes for the length of every track.
std::vector<uint32_t> UsedTimes(const SplitJob& job) {
  if (job.split_equal && !job.times.empty()) return {job.times.front()};
  return job.times;
}

// A warning for every time that lies at or past the end of the audio,
// `length` hundredths, where no track can begin.
void WarnTimesPastTheEnd(const std::string& source,
                         const std::vector<uint32_t>& times, int64_t length) {
  const std::string shown = FormatTimeArgument(static_cast<uint64_t>(length));
  for (uint32_t t : times) {
    if (t >= length) {
      Say(source + ": " + MessageWith(kCliTimePastEnd, FormatTimeArgument(t), shown));
    }
  }
}

// The exit status of a split of `job` that ended with `result`, its
// warnings and its failure printed.
int ReportSplit(const SplitJob& job, const SplitResult& result) {
  if (result.length_hundredths >= 0) {
    WarnTimesPastTheEnd(job.source, UsedTimes(job), result.length_hundredths);
  }
  if (!result.inexact_starts.empty()) {
    Say(job.source + ": " +
        MessageWith(kCliInexactStarts, NumberList(result.inexact_starts)));
  }
  if (!result.short_tracks.empty()) {
    Say(job.source + ": " + MessageWith(kCliShortTracks, NumberList(result.short_tracks)));
  }
  const std::string& path = result.failed_path;
  switch (result.outcome) {
    case SplitOutcome::kCompleted:
      return kExitDone;
    case SplitOutcome::kCancelled:
    case SplitOutcome::kAborted:
      Say(job.source + ": " + MessageWith(kCliStopped, result.tracks_written));
      return kExitInterrupted;
    case SplitOutcome::kMissingInput:
    case SplitOutcome::kInvalidName:
      return Fail(job.name_template, kCliRefusedName);
    case SplitOutcome::kNameTooLong:
      return Fail(path.empty() ? job.name_template : path, kCliNameTooLong);
    case SplitOutcome::kNameOfDots: return Fail(path, kCliNameOfDots);
    case SplitOutcome::kSameNames: return Fail(path, kCliSameNames);
    case SplitOutcome::kExists: return Fail(path, kCliExists);
    case SplitOutcome::kSourceRefused:
      // Named when it did not open; otherwise the probe says what it is.
      if (!path.empty()) return Fail(path, kCliCannotOpen, result.failed_reason);
      return ProbeFailure(job.source, result.refusal);
    case SplitOutcome::kFileError:
      if (result.failed_reason == kReasonTrackIsSource) return Fail(path, kCliNameIsSource);
      if (path.empty() || path == job.source) {
        return Fail(job.source, kCliCannotSplit, result.failed_reason);
      }
      if (path == job.output_folder) {
        return Fail(path, kCliCannotMakeFolder, result.failed_reason);
      }
      return Fail(path, kCliCannotWrite, result.failed_reason);
  }
  return Fail(job.source, kCliCannotWrite, result.failed_reason);
}

}  // namespace

int UsageError(const std::string& message) {
  Say(message);
  fprintf(stderr, "%s\n", kCliTryHelp);
  return kExitUsage;
}

int ProbeCommand(const std::vector<std::string>& args) {
  static const OptionSpec kSpecs[] = {kHelp};
  ParsedArguments parsed;
  std::string error;
  if (!ParseArguments(args, kSpecs, &parsed, &error)) return UsageError(error);
  if (PrintedHelp(parsed)) return kExitDone;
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
         FormatTime(TimeFieldsOf(static_cast<uint32_t>(AudioHundredths(info)))).c_str(),
         static_cast<long long>(audio_bytes));
  printf("\n");
  PrintDecodedLength(file, info.map);
  PrintChapters(parsed.positional[0]);
  return kExitDone;
}

int SplitCommand(const std::vector<std::string>& args) {
  static const OptionSpec kSpecs[] = {
      {"--cue", true},     {"--equal", false},   {"--gapless", false},
      {"--name", true},    {"--out", true},      {"--tags", false},
      {"--no-tags", false}, kNoClobber,           kQuiet,
      kHelp,
  };
  std::vector<OptionSpec> specs(std::begin(kSpecs), std::end(kSpecs));
  specs.insert(specs.end(), kFoundCutOptions, kFoundCutOptions + kFoundCutOptionCount);
  ParsedArguments parsed;
  std::string error;
  if (!ParseArguments(args, specs.data(), specs.size(), &parsed, &error)) {
    return UsageError(error);
  }
  if (PrintedHelp(parsed)) return kExitDone;
  if (parsed.positional.empty()) return UsageError(kCliSplitNoSource);

  SplitJob job;
  job.source = WithNativeSeparators(parsed.positional[0]);
  int status = kExitUsage;
  if (!TypedTimes(parsed.positional, &job.times, &status)) return status;
  const bool typed = !job.times.empty();
  job.name_template =
      parsed.Has("--name") ? parsed.Value("--name") : kDefaultNameTemplate;
  if (job.name_template.empty()) return UsageError(kCliEmptyName);
  if (!IsValidFileName(job.name_template)) {
    return UsageError(MessageWith(kCliRefusedName, job.name_template));
  }
  CueImport sheet;
  if (parsed.Has("--cue") && !AddCueTimes(parsed.Value("--cue"), &job.times, &sheet)) {
    return kExitFailed;
  }
  job.split_equal = parsed.Has("--equal");
  job.sheet_numbers = parsed.Has("--cue") && !typed && !job.split_equal;
  job.sheet_tracks = std::move(sheet.tracks);
  job.album_title = std::move(sheet.album_title);
  job.track_texts = true;
  job.wide_numbers = true;
  job.tags = !parsed.Has("--no-tags");
  job.no_clobber = parsed.Has("--no-clobber");
  std::sort(job.times.begin(), job.times.end());
  // With cuts found in the source, they say how the tracks are numbered.
  const int found = AddFoundCuts(parsed, parsed.Has("--gapless"), &job);
  if (found >= 0) return found;
  // Native separators: the names take their template from after the last.
  job.output_folder = WithNativeSeparators(WithTrailingSeparator(parsed.Value("--out")));
  job.make_folder = true;
  const bool quiet = parsed.Has("--quiet");

  job.analyse = true;
  job.gapless = parsed.Has("--gapless");
  // Trimmed tracks end before the next begins: only the walk cuts so.
  job.walk = parsed.Has("--trim");
  ConsoleRun run(!quiet, 0, true);
  SplitResult result = RunSplit(job, &run);
  run.ClearProgress();
  return ReportSplit(job, result);
}

int JoinCommand(const std::vector<std::string>& args) {
  static const OptionSpec kSpecs[] = {
      {"--chapters", false}, {"--gapless", false}, {"--out", true},
      kNoClobber,            kQuiet,               kHelp,
  };
  ParsedArguments parsed;
  std::string error;
  if (!ParseArguments(args, kSpecs, &parsed, &error)) return UsageError(error);
  if (PrintedHelp(parsed)) return kExitDone;
  if (parsed.Value("--out").empty() || parsed.positional.size() < 2) {
    return UsageError(kCliJoinArguments);
  }

  JoinJob job;
  job.destination = parsed.Value("--out");
  job.inputs = parsed.positional;
  job.gapless = parsed.Has("--gapless");
  job.drop_whole_file_frames = true;
  job.make_folder = true;
  FileIdentity existing;
  if (parsed.Has("--no-clobber") && PathIdentity(job.destination, &existing)) {
    return Fail(job.destination, kCliExists);
  }
  if (parsed.Has("--chapters")) {
    const int tagged = JoinChapterTag(job.inputs, job.gapless, &job.leading_tag);
    if (tagged >= 0) return tagged;
  }
  ConsoleRun run(false, static_cast<int>(job.inputs.size()), false, true);
  JoinResult result = RunJoin(job, &run);
  run.ClearProgress();
  if (!result.not_gapless.empty()) {
    Say(job.destination + ": " + MessageWith(kCliNotGapless, NumberList(result.not_gapless)));
  }
  const std::string& path = result.failed_path;
  switch (result.outcome) {
    case JoinOutcome::kCompleted:
      if (!parsed.Has("--quiet")) printf("%s\n", job.destination.c_str());
      return kExitDone;
    case JoinOutcome::kCancelled:
    case JoinOutcome::kAborted:
      Say(job.destination + ": " + kCliJoinStopped);
      return kExitInterrupted;
    case JoinOutcome::kMissingInput: return UsageError(kCliJoinArguments);
    case JoinOutcome::kDestinationIsInput: return Fail(path, kCliDestinationIsInput);
    case JoinOutcome::kNotMpegAudio: return Fail(path, kCliNoAudio);
    case JoinOutcome::kFormatDiffers: return Fail(path, kCliFormatDiffers);
    case JoinOutcome::kInputError: return Fail(path, kCliCannotRead, result.failed_reason);
    case JoinOutcome::kCreateError:
    case JoinOutcome::kWriteError:
      return Fail(path, kCliCannotWrite, result.failed_reason);
  }
  return Fail(job.destination, kCliCannotWrite, result.failed_reason);
}

int CueCommand(const std::vector<std::string>& args) {
  static const OptionSpec kSpecs[] = {
      {"--chapters", false}, {"--cue", true}, {"--out", true}, kNoClobber, kQuiet, kHelp,
  };
  ParsedArguments parsed;
  std::string error;
  if (!ParseArguments(args, kSpecs, &parsed, &error)) return UsageError(error);
  if (PrintedHelp(parsed)) return kExitDone;
  if (parsed.positional.empty() || parsed.Value("--out").empty()) {
    return UsageError(kCliCueArguments);
  }
  const std::string source = WithNativeSeparators(parsed.positional[0]);
  const std::string out = parsed.Value("--out");
  std::vector<uint32_t> times;
  int status = kExitUsage;
  if (!TypedTimes(parsed.positional, &times, &status)) return status;
  if (times.empty() && !parsed.Has("--cue") && !parsed.Has("--chapters")) {
    return UsageError(kCliCueNoTimes);
  }
  if (out.back() == '/' || out.back() == kPathSeparator) {
    return UsageError(MessageWith(kCliCueOutIsFolder, out));
  }
  // Before the sheet is read: writing over it would lose the texts that it
  // alone holds.
  const std::string in = parsed.Value("--cue");
  FileIdentity read_id, written_id;
  if (parsed.Has("--cue") && PathIdentity(in, &read_id) && PathIdentity(out, &written_id) &&
      read_id == written_id) {
    return Fail(out, kCliSheetIsInput);
  }
  std::vector<CueTrack> chapters;
  if (parsed.Has("--chapters")) {
    const int found = ChapterTimes(source, &times, &chapters);
    if (found >= 0) return found;
  }
  CueImport sheet;
  if (parsed.Has("--cue") && !AddCueTimes(in, &times, &sheet)) return kExitFailed;
  // A track that the sheet read and a chapter both start keeps the sheet's texts.
  sheet.tracks.insert(sheet.tracks.end(), chapters.begin(), chapters.end());
  const bool texts = parsed.Has("--cue") || parsed.Has("--chapters");
  // The sheet names the source as its audio: take only a source that split
  // takes, variable bit rates included.
  StreamInfo info;
  ProbeStatus probed;
  if (!OpenAndProbe(source, &info, &probed)) return kExitFailed;
  if (probed != kProbeOk && probed != kProbeVbr) return ProbeFailure(source, probed);
  if (probed == kProbeOk) WarnTimesPastTheEnd(source, times, AudioHundredths(info));
  FileIdentity out_id, other;
  const bool out_exists = PathIdentity(out, &out_id);
  if (out_exists && PathIdentity(source, &other) && other == out_id) {
    return Fail(out, kCliSheetIsSource);
  }
  if (out_exists && parsed.Has("--no-clobber")) return Fail(out, kCliExists);
  if (std::none_of(times.begin(), times.end(), [](uint32_t t) { return t > 0; })) {
    return Fail(out, kCliNoCueTimes);
  }
  std::string reason;
  if (!CreateFolders(ParentFolder(out), &reason)) {
    return Fail(ParentFolder(out), kCliCannotMakeFolder, reason);
  }
  if (!WriteCueFile(out, source, times, &error, &reason,
                    texts ? &sheet : nullptr)) {
    return Fail(out, kCliCannotWrite, reason);
  }
  if (!parsed.Has("--quiet")) printf("%s\n", out.c_str());
  return kExitDone;
}
