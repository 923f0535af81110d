// quarnel silence SOURCE [--threshold DB] [--min-length LENGTH] [--cue FILE]

#include <algorithm>
#include <cstdio>

#include "base/message_format.h"
#include "cli/arguments.h"
#include "cli/cli_messages.h"
#include "cli/commands.h"
#include "cli/json_output.h"
#include "cli/plan_arguments.h"
#include "cli/report.h"
#include "cli/time_argument.h"
#include "decode/level_scan.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "cuts/cue_sheet.h"
#include "cuts/silences.h"
#include "cuts/split_times.h"

namespace {

// The length is rounded from the samples, not taken from the two printed times, so the columns can
// differ by a millisecond: at 44100 Hz, 22 to 67 prints 0 and 2 ms but a length of 1.
void PrintSilences(const std::vector<SampleSpan>& silences, int rate) {
  for (size_t i = 0; i < silences.size(); ++i) {
    const SampleSpan& s = silences[i];
    printf("%3lld  %s  %s  %s\n", static_cast<long long>(i + 1),
           FormatMillis(SamplesToMillis(s.begin, rate)).c_str(),
           FormatMillis(SamplesToMillis(s.end, rate)).c_str(),
           FormatMillis(SamplesToMillis(s.end - s.begin, rate)).c_str());
  }
}

// The listing as one JSON document, with the sheet written ("" for none).
void PrintJson(const std::string& source, const SilenceSettings& settings,
               const PlanTimeline& timeline,
               const std::vector<SampleSpan>& silences,
               const std::string& sheet) {
  JsonOutput json;
  json.Open();
  json.String("file", source);
  json.Number("threshold_db", settings.threshold_db, 1);
  // Dividing by 1e6 makes this a floating-point value, so the fraction survives: 1500000 becomes
  // 1.5.
  json.Number("min_length_seconds", settings.min_length_us / 1e6, 6);
  json.Integer("sample_rate_hz", timeline.rate);
  json.SampleTime("decoded_length", timeline.Length(), timeline.rate);
  json.OpenArray("silences");
  for (size_t i = 0; i < silences.size(); ++i) {
    const SampleSpan& s = silences[i];
    json.Open();
    json.Integer("number", static_cast<int64_t>(i + 1));
    json.SampleTime("start", s.begin, timeline.rate);
    json.SampleTime("end", s.end, timeline.rate);
    json.SampleTime("length", s.end - s.begin, timeline.rate);
    json.Close();
  }
  json.Close();
  // The key is left out, not written empty, when there is no sheet. The Close before it ends the
  // array, the one after it the document.
  if (!sheet.empty()) json.String("cue", sheet);
  json.Close();
  fputs(json.Text().c_str(), stdout);
}

}  // namespace

// Cheap refusals come first, then the decoding, then the sheet. The plain listing is printed
// before the sheet is tried and stays on standard output if that fails; the JSON document names
// the sheet, so it waits until the file is written.
int SilenceCommand(const std::vector<std::string>& args) {
  static const OptionSpec kSpecs[] = {
      {"--cue", true},
      {"--min-length", true},
      {"--threshold", true},
      {"--json", false},
      kNoClobber,
      kQuiet,
      kHelp,
  };
  ParsedArguments parsed;
  // Zero or more is an exit status to return at once, a negative value means go on;
  // ReadSilenceSettings below is read the same way.
  const int read = ReadCommandLine(args, kSpecs, kCliSilenceHelp, &parsed);
  if (read >= 0) return read;
  if (parsed.positional.size() != 1) return UsageError(kCliSilenceArguments);
  if (!DecoderAvailable()) return NoDecoder("silence");
  SilenceSettings settings;
  const int status = ReadSilenceSettings(parsed, &settings);
  if (status >= 0) return status;
  const std::string source = WithNativeSeparators(parsed.positional[0]);
  const std::string sheet = parsed.Value("--cue");
  // The sheet's refusals, before the audio is decoded.
  if (parsed.Has("--cue")) {
    // The test for empty has to come first, as back() needs a character. It also keeps "" free to
    // mean "no sheet" in PrintJson.
    if (sheet.empty() || sheet.back() == '/' ||
        sheet.back() == kPathSeparator) {
      return UsageError(MessageWith(kCliCueOutIsFolder, sheet));
    }
    // Identities are compared instead of the path texts, since one file can be spelled in several
    // ways. WriteCueFile checks this again, but only after the decoding.
    FileIdentity sheet_id, source_id;
    const bool exists = PathIdentity(sheet, &sheet_id);
    if (exists && PathIdentity(source, &source_id) && sheet_id == source_id) {
      return Fail(sheet, kCliSheetIsSource);
    }
    // WriteCueFile has no such option and replaces what is there, so the option is honoured here.
    if (exists && parsed.Has("--no-clobber")) return Fail(sheet, kCliExists);
  }
  SourceCuts found;
  std::vector<SampleSpan> silences;
  if (!FindSourceSilences(source, settings, &found, &silences))
    return kExitFailed;
  const int rate = found.timeline().rate;
  const bool json = parsed.Has("--json");
  if (!json) PrintSilences(silences, rate);
  if (!parsed.Has("--cue")) {
    if (json) PrintJson(source, settings, found.timeline(), silences, "");
    return kExitDone;
  }
  CutPlan plan(found.timeline());
  plan.AddSilences(silences);
  const TrackPlan tracks = plan.Tracks(PlanOptions());
  std::vector<uint32_t> times;
  // Starts at 1 because the first track is no cut; WriteCueSheet adds the track at 0 by itself.
  for (size_t k = 1; k < tracks.tracks.size(); ++k)
    times.push_back(tracks.tracks[k].hundredths);
  if (times.empty()) return Fail(source, kCliNoSilenceCuts);
  std::string reason;
  // Folders are made only once there are cuts to write, so the refusals above leave none behind.
  if (!CreateFolders(ParentFolder(sheet), &reason)) {
    return Fail(ParentFolder(sheet), kCliCannotMakeFolder, reason);
  }
  CueWriteFault fault;
  if (!WriteCueFile(sheet, source, times, &fault, &reason)) {
    return Fail(sheet, kCliCannotWrite, reason);
  }
  if (json) {
    // --quiet drops this line alone; the listing and the JSON document are printed regardless.
    PrintJson(source, settings, found.timeline(), silences, sheet);
  } else if (!parsed.Has("--quiet")) {
    printf("%s\n", sheet.c_str());
  }
  return kExitDone;
}
