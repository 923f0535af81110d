// quarnel cue SOURCE [TIME ...] --out FILE.cue

#include <algorithm>
#include <cstdio>

#include "base/message_format.h"
#include "cli/arguments.h"
#include "cli/cli_messages.h"
#include "cli/command_steps.h"
#include "cli/commands.h"
#include "cli/dry_run.h"
#include "cli/json_output.h"
#include "cli/plan_arguments.h"
#include "cli/report.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "cuts/cue_sheet.h"
#include "split/stream_probe.h"

// The checks run in order: arguments first, then file identities, then the plan, and the output
// folder and sheet last. This function creates nothing until a dry run has returned, so keep new
// refusals above the CreateFolders call.
int CueCommand(const std::vector<std::string>& args) {
  static const OptionSpec kSpecs[] = {
      {"--chapters", false},
      {"--cue", true},
      {"--out", true},
      {"--dry-run", false},
      {"--json", false},
      kNoClobber,
      kQuiet,
      kHelp,
  };
  ParsedArguments parsed;
  const int read = ReadCommandLine(args, kSpecs, kCliCueHelp, &parsed);
  // A negative value means go on; a usage error or a printed help text ends the command here with
  // its status.
  if (read >= 0) return read;
  if (parsed.positional.empty() || parsed.Value("--out").empty()) {
    return UsageError(kCliCueArguments);
  }
  if (parsed.Has("--json") && !parsed.Has("--dry-run"))
    return UsageError(kCliJsonWithDryRun);
  const std::string source = WithNativeSeparators(parsed.positional[0]);
  const std::string out = parsed.Value("--out");
  // The source is the first positional argument, so fewer than two means that no TIME was typed.
  if (parsed.positional.size() < 2 && !parsed.Has("--cue") &&
      !parsed.Has("--chapters")) {
    return UsageError(kCliCueNoTimes);
  }
  // The check for an empty --out above makes back() valid. Both separators are tested because,
  // unlike the source, this path has not been through WithNativeSeparators.
  if (out.back() == '/' || out.back() == kPathSeparator) {
    return UsageError(MessageWith(kCliCueOutIsFolder, out));
  }
  // Before the sheet is read: writing over it would lose the texts that it
  // alone holds.
  const std::string in = parsed.Value("--cue");
  FileIdentity read_id, written_id;
  // Identities are compared instead of path strings, so two spellings of one file still match.
  // When either identity cannot be had, as for a sheet not yet written, the command goes on.
  if (parsed.Has("--cue") && PathIdentity(in, &read_id) &&
      PathIdentity(out, &written_id) && read_id == written_id) {
    return Fail(out, kCliSheetIsInput);
  }
  PlanRequest request;
  const std::vector<std::string> typed(parsed.positional.begin() + 1,
                                       parsed.positional.end());
  int status = ReadPlanRequest(parsed, typed, false, &request);
  if (status >= 0) return status;
  // The sheet lies on the decoded timeline, which players show; the plan
  // needs the length, so that no track starts past the end.
  TrackPlan tracks;
  PlanTimeline timeline;
  status = PlanTracks(source, request, true, false, true, &tracks, &timeline);
  if (status >= 0) return status;
  FileIdentity out_id, other;
  const bool out_exists = PathIdentity(out, &out_id);
  // The result for the output is kept in out_exists, which also decides --no-clobber below. Both
  // refusals hold for a dry run too.
  if (out_exists && PathIdentity(source, &other) && other == out_id) {
    return Fail(out, kCliSheetIsSource);
  }
  if (out_exists && parsed.Has("--no-clobber")) return Fail(out, kCliExists);
  // A single track has no boundary to write, so at least one cut must remain after planning.
  if (tracks.tracks.size() < 2) return Fail(out, kCliNoCueTimes);
  std::vector<uint32_t> times;
  CueImport texts;
  texts.album_title = request.sheet_import.album_title;
  texts.album_performer = request.sheet_import.album_performer;
  for (size_t k = 0; k < tracks.tracks.size(); ++k) {
    const PlannedTrack& t = tracks.tracks[k];
    // The first track's start is no cut: tracks at 0, 6000 and 12000 hundredths give the times
    // 6000 and 12000. Its texts are still collected below.
    if (k > 0) times.push_back(t.hundredths);
    // Tracks without texts are skipped, so positions here need not match those in the plan; each
    // entry carries its own start instead.
    if (t.has_texts)
      texts.tracks.push_back(CueTrack{t.hundredths, t.title, t.performer});
  }
  const bool with_texts = parsed.Has("--cue") || parsed.Has("--chapters");
  if (parsed.Has("--dry-run")) {
    // The sheet's tracks, by their titles where they have them.
    std::vector<std::string> titles;
    // An empty title is pushed rather than left out, because ListPlannedTracks pairs names with
    // tracks by index.
    for (const PlannedTrack& t : tracks.tracks)
      titles.push_back(with_texts ? t.title : "");
    const std::vector<ListedTrack> listed =
        ListPlannedTracks(tracks, timeline, titles);
    if (!parsed.Has("--json")) {
      PrintListedTracks(listed, timeline.rate);
      return kExitDone;
    }
    JsonOutput json;
    json.Open();
    json.String("file", source);
    json.String("cue", out);
    json.Integer("sample_rate_hz", timeline.rate);
    AddListedTracks(&json, "tracks", listed, timeline.rate);
    json.Close();
    fputs(json.Text().c_str(), stdout);
    return kExitDone;
  }
  std::string reason;
  if (!CreateFolders(ParentFolder(out), &reason)) {
    return Fail(ParentFolder(out), kCliCannotMakeFolder, reason);
  }
  CueWriteFault fault;
  if (!WriteCueFile(out, source, times, &fault, &reason,
                    with_texts ? &texts : nullptr)) {
    return Fail(out, kCliCannotWrite, reason);
  }
  if (!parsed.Has("--quiet")) printf("%s\n", out.c_str());
  return kExitDone;
}
