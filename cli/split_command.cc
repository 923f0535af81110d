// quarnel split SOURCE [TIME ...] [options]

#include <algorithm>
#include <utility>

#include "base/message_format.h"
#include "base/reasons.h"
#include "cli/arguments.h"
#include "cli/cli_messages.h"
#include "cli/command_steps.h"
#include "cli/commands.h"
#include "cli/console_run.h"
#include "cli/found_cuts.h"
#include "cli/report.h"
#include "platform/paths.h"
#include "cuts/cue_sheet.h"
#include "split/split_engine.h"
#include "split/track_names.h"

namespace {

// --name into the job's template, which the names' ".mp3" is taken off as
// every name gets it; -1 to go on, else the exit status of the usage
// error.
int ReadNameTemplate(const ParsedArguments& parsed, SplitJob* job) {
  const std::string given = parsed.Has("--name") ? parsed.Value("--name") : kDefaultNameTemplate;
  job->name_template = WithoutTrackExtension(given);
  if (job->name_template.empty()) return UsageError(kCliEmptyName);
  if (!IsValidFileName(given)) return UsageError(MessageWith(kCliRefusedName, given));
  const std::string unknown = FirstUnknownToken(given);
  if (!unknown.empty()) return UsageError(MessageWith(kCliUnknownToken, given, unknown));
  return -1;
}

// --digits N: 1 to 9, digits only.
bool ReadDigits(const std::string& text, int* digits) {
  if (text.size() != 1 || text[0] < '1' || text[0] > '9') return false;
  *digits = text[0] - '0';
  return true;
}

// The times that start tracks: with --equal only the smallest, which the
// engine takes for the length of every track.
std::vector<uint32_t> UsedTimes(const SplitJob& job) {
  if (job.split_equal && !job.times.empty()) return {job.times.front()};
  return job.times;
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

int SplitCommand(const std::vector<std::string>& args) {
  static const OptionSpec kSpecs[] = {
      {"--cue", true},     {"--equal", false},   {"--gapless", false},
      {"--name", true},    {"--out", true},      {"--tags", false},
      {"--digits", true},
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
  if (PrintedHelp(parsed, kCliSplitHelp)) return kExitDone;
  if (parsed.positional.empty()) return UsageError(kCliSplitNoSource);

  SplitJob job;
  job.source = WithNativeSeparators(parsed.positional[0]);
  int status = kExitUsage;
  if (!TypedTimes(parsed.positional, &job.times, &status)) return status;
  const bool typed = !job.times.empty();
  const int named = ReadNameTemplate(parsed, &job);
  if (named >= 0) return named;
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
  if (parsed.Has("--digits") && !ReadDigits(parsed.Value("--digits"), &job.least_digits)) {
    return UsageError(MessageWith(kCliBadDigits, parsed.Value("--digits")));
  }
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

  job.probe_source = true;
  job.gapless = parsed.Has("--gapless");
  // Trimmed tracks end before the next begins: only the walk cuts so.
  job.walk = parsed.Has("--trim");
  ConsoleRun run(!quiet, 0, true);
  SplitResult result = RunSplit(job, &run);
  run.ClearProgress();
  return ReportSplit(job, result);
}
