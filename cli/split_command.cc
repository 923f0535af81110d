// quarnel split SOURCE [TIME ...] [options]

#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/message_format.h"
#include "base/reasons.h"
#include "cli/arguments.h"
#include "cli/cli_messages.h"
#include "cli/command_steps.h"
#include "cli/commands.h"
#include "cli/console_run.h"
#include "cli/dry_run.h"
#include "cli/json_output.h"
#include "cli/plan_arguments.h"
#include "cli/report.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "cuts/cue_sheet.h"
#include "split/split_engine.h"
#include "split/track_names.h"

namespace {

// --name into the job's template, which the names' ".mp3" is taken off as
// every name gets it; -1 to go on, else the exit status of the usage
// error.
int ReadNameTemplate(const ParsedArguments& parsed, SplitJob* job) {
  const std::string given =
      parsed.Has("--name") ? parsed.Value("--name") : kDefaultNameTemplate;
  job->name_template = WithoutTrackExtension(given);
  if (job->name_template.empty()) return UsageError(kCliEmptyName);
  if (!IsValidFileName(given))
    return UsageError(MessageWith(kCliRefusedName, given));
  const std::string unknown = FirstUnknownToken(given);
  if (!unknown.empty())
    return UsageError(MessageWith(kCliUnknownToken, given, unknown));
  return -1;
}

// --digits N: 1 to 9, digits only.
bool ReadDigits(const std::string& text, int* digits) {
  if (text.size() != 1 || text[0] < '1' || text[0] > '9') return false;
  *digits = text[0] - '0';
  return true;
}

// The exit status of a split of `job` that ended with `result`, its
// warnings and its failure printed.
int ReportSplit(const SplitJob& job, const SplitResult& result) {
  if (result.length_hundredths >= 0) {
    WarnTimesPastTheEnd(job.source, job.tracks, result.length_hundredths);
  }
  if (!result.inexact_starts.empty()) {
    Say(job.source + ": " +
        MessageWith(kCliInexactStarts, NumberList(result.inexact_starts)));
  }
  if (!result.short_tracks.empty()) {
    Say(job.source + ": " +
        MessageWith(kCliShortTracks, NumberList(result.short_tracks)));
  }
  if (!result.rounded_starts.empty()) {
    Say(job.source + ": " +
        MessageWith(kCliRoundedStarts, NumberList(result.rounded_starts)));
  }
  if (!result.unrebuilt_starts.empty()) {
    Say(job.source + ": " +
        MessageWith(kCliUnrebuiltStarts, NumberList(result.unrebuilt_starts)));
  }
  const std::string& path = result.failed_path;
  switch (result.outcome) {
    case SplitOutcome::kCompleted: return kExitDone;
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
      if (!path.empty())
        return Fail(path, kCliCannotOpen, result.failed_reason);
      return ProbeFailure(job.source, result.refusal);
    case SplitOutcome::kFileError:
      if (result.failed_reason == kReasonTrackIsSource)
        return Fail(path, kCliNameIsSource);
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

// One source of the split, planned: its job, with its tracks.
struct PlannedSplit {
  SplitJob job;
  PlanTimeline timeline;
};

// The names that the tracks of `planned` get, as the split names them;
// false with the refusal printed.
bool NamePlannedTracks(const PlannedSplit& planned,
                       std::vector<std::string>* names) {
  std::vector<uint64_t> starts;
  for (const PlannedTrack& t : planned.job.tracks.tracks)
    starts.push_back(t.hundredths);
  const SplitJob& job = planned.job;
  SplitOutcome refusal = SplitOutcome::kCompleted;
  std::string failed;
  const std::string pattern =
      ComposePattern(job.output_folder, job.source, job.name_template);
  if (NameTracks(job, pattern, starts, names, &refusal, &failed)) return true;
  SplitResult result;
  result.outcome = refusal;
  result.failed_path = failed;
  ReportSplit(job, result);
  return false;
}

}  // namespace

int SplitCommand(const std::vector<std::string>& args) {
  static const OptionSpec kSpecs[] = {
      {"--cue", true},
      {"--equal", false},
      {"--gapless", false},
      {"--name", true},
      {"--out", true},
      {"--tags", false},
      {"--digits", true},
      {"--no-tags", false},
      {"--dry-run", false},
      {"--json", false},
      kNoClobber,
      kQuiet,
      kHelp,
  };
  std::vector<OptionSpec> specs(std::begin(kSpecs), std::end(kSpecs));
  specs.insert(specs.end(), kPlanOptions, kPlanOptions + kPlanOptionCount);
  ParsedArguments parsed;
  const int read =
      ReadCommandLine(args, specs.data(), specs.size(), kCliSplitHelp, &parsed);
  if (read >= 0) return read;
  std::vector<std::string> sources, times;
  int status = kExitUsage;
  if (!SourcesAndTimes(parsed.positional, &sources, &times, &status))
    return status;
  if (sources.empty()) return UsageError(kCliSplitNoSource);
  const bool dry_run = parsed.Has("--dry-run");
  if (parsed.Has("--json") && !dry_run) return UsageError(kCliJsonWithDryRun);

  // What every source's job shares.
  SplitJob shared;
  const int named = ReadNameTemplate(parsed, &shared);
  if (named >= 0) return named;
  if (parsed.Has("--digits") &&
      !ReadDigits(parsed.Value("--digits"), &shared.least_digits)) {
    return UsageError(MessageWith(kCliBadDigits, parsed.Value("--digits")));
  }
  PlanRequest request;
  status = ReadPlanRequest(parsed, times, true, &request);
  if (status >= 0) return status;
  shared.gapless = parsed.Has("--gapless");
  // Trimmed tracks end before the next begins: only the walk cuts so.
  shared.walk = parsed.Has("--trim");
  shared.album_title = request.sheet_import.album_title;
  shared.track_texts = true;
  shared.wide_numbers = true;
  shared.tags = !parsed.Has("--no-tags");
  shared.no_clobber = parsed.Has("--no-clobber");
  // Native separators: the names take their template from after the last.
  shared.output_folder =
      WithNativeSeparators(WithTrailingSeparator(parsed.Value("--out")));
  shared.make_folder = true;
  shared.probe_source = true;

  // Every source is planned, and with several their names are compared,
  // before anything is written; a source that cannot be planned fails
  // alone.
  int failed = kExitDone;
  std::vector<PlannedSplit> planned;
  for (const std::string& source : sources) {
    PlannedSplit p;
    p.job = shared;
    p.job.source = WithNativeSeparators(source);
    // A dry run shows where the last track ends, which may take a count
    // of the frames.
    status = PlanTracks(p.job.source, request, p.job.gapless,
                        p.job.gapless || p.job.walk, dry_run, &p.job.tracks,
                        &p.timeline);
    if (status >= 0) {
      failed = status;
      continue;
    }
    planned.push_back(std::move(p));
  }
  std::vector<std::vector<std::string>> names(planned.size());
  if (planned.size() > 1 || dry_run) {
    std::vector<std::string> all, utf8;
    for (size_t i = 0; i < planned.size(); ++i) {
      if (!NamePlannedTracks(planned[i], &names[i])) return kExitFailed;
      all.insert(all.end(), names[i].begin(), names[i].end());
    }
    for (const std::string& name : all) utf8.push_back(NativeToUtf8(name));
    const int repeated = FirstRepeatedName(utf8);
    if (repeated >= 0) return Fail(all[repeated], kCliSameNamesAcross);
  }
  if (dry_run) {
    JsonOutput json;
    json.Open();
    json.OpenArray("sources");
    for (size_t i = 0; i < planned.size(); ++i) {
      const PlannedSplit& p = planned[i];
      const std::vector<ListedTrack> listed =
          ListPlannedTracks(p.job.tracks, p.timeline, names[i]);
      if (!parsed.Has("--json")) {
        PrintListedTracks(listed, p.timeline.rate);
        continue;
      }
      json.Open();
      json.String("file", p.job.source);
      json.Integer("sample_rate_hz", p.timeline.rate);
      AddListedTracks(&json, "tracks", listed, p.timeline.rate);
      json.Close();
    }
    json.Close();
    json.Close();
    if (parsed.Has("--json")) fputs(json.Text().c_str(), stdout);
    return failed;
  }

  const bool quiet = parsed.Has("--quiet");
  for (const PlannedSplit& p : planned) {
    ConsoleRun run(!quiet, 0, true);
    SplitResult result = RunSplit(p.job, &run);
    run.ClearProgress();
    status = ReportSplit(p.job, result);
    if (status == kExitInterrupted) return status;
    if (status != kExitDone) failed = status;
  }
  return failed;
}
