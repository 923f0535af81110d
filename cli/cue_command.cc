// quarnel cue SOURCE [TIME ...] --out FILE.cue

#include <algorithm>
#include <cstdio>

#include "base/message_format.h"
#include "cli/arguments.h"
#include "cli/cli_messages.h"
#include "cli/command_steps.h"
#include "cli/commands.h"
#include "cli/found_cuts.h"
#include "cli/report.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "cuts/cue_sheet.h"
#include "split/stream_probe.h"

int CueCommand(const std::vector<std::string>& args) {
  static const OptionSpec kSpecs[] = {
      {"--chapters", false}, {"--cue", true}, {"--out", true}, kNoClobber, kQuiet, kHelp,
  };
  ParsedArguments parsed;
  std::string error;
  if (!ParseArguments(args, kSpecs, &parsed, &error)) return UsageError(error);
  if (PrintedHelp(parsed, kCliCueHelp)) return kExitDone;
  if (parsed.positional.empty() || parsed.Value("--out").empty()) {
    return UsageError(kCliCueArguments);
  }
  const std::string source = WithNativeSeparators(parsed.positional[0]);
  const std::string out = parsed.Value("--out");
  std::vector<uint32_t> times;
  int status = kExitUsage;
  if (!TypedTimes(parsed.positional, &times, &status)) return status;
  if (parsed.positional.size() < 2 && !parsed.Has("--cue") && !parsed.Has("--chapters")) {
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
  CueWriteFault fault;
  if (!WriteCueFile(out, source, times, &fault, &reason,
                    texts ? &sheet : nullptr)) {
    return Fail(out, kCliCannotWrite, reason);
  }
  if (!parsed.Has("--quiet")) printf("%s\n", out.c_str());
  return kExitDone;
}

