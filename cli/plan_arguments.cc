/*
 * Turns the times, cue sheet and cut options of a command line into a PlanRequest, and applies
 * that request to a source to get its tracks. ReadPlanRequest checks and gathers what was asked
 * without touching the source. PlanTracks then probes the source, collects the cuts, finds
 * silences and length only where they are needed, and builds the plan. The reading and planning
 * steps return -1 to go on; any other value is an exit status for the caller to pass up.
 */
#include "cli/plan_arguments.h"

#include <algorithm>

#include "base/message_format.h"
#include "cli/cli_messages.h"
#include "cli/command_steps.h"
#include "cli/report.h"
#include "cli/time_argument.h"
#include "cuts/split_times.h"
#include "decode/level_scan.h"
#include "split/stream_probe.h"

const OptionSpec kPlanOptions[] = {
    {"--adjust", true},    {"--chapters", false}, {"--min-length", true},
    {"--min-track", true}, {"--max-track", true}, {"--silence", false},
    {"--threshold", true}, {"--trim", false},
};
// The header declares the array without a size, so other files cannot take its sizeof and need
// this count.
const size_t kPlanOptionCount = sizeof(kPlanOptions) / sizeof(kPlanOptions[0]);

namespace {

// A LENGTH argument: seconds ("2", "0.5"), or a TIME as the times are
// given ("1:30", "1:30.50").
bool ReadLength(const std::string& text, int64_t* micros) {
  // The colon decides the form. "1:30" is read as 9000 hundredths and becomes 90,000,000
  // microseconds.
  if (text.find(':') == std::string::npos) return ParseDuration(text, micros);
  uint32_t hundredths = 0;
  if (ParseTimeArgument(text, &hundredths) != TimeArgument::kTime) return false;
  *micros = int64_t{hundredths} * 10000;
  return true;
}

// Reads the LENGTH of `option` into `micros` when it is given; false with
// the usage error printed and `status` set.
bool ReadLengthOption(const ParsedArguments& parsed, const char* option,
                      bool above_zero, int64_t* micros, int* status) {
  // An option that is not given leaves *micros alone, so the default already there stands.
  if (!parsed.Has(option)) return true;
  if (ReadLength(parsed.Value(option), micros) && (!above_zero || *micros > 0))
    return true;
  *status =
      UsageError(MessageWith(kCliBadLength, option, parsed.Value(option)));
  return false;
}

// The options of split that act on cuts: -1 to go on, else the exit status.
int ReadSplitOptions(const ParsedArguments& parsed, PlanRequest* r) {
  r->silence = parsed.Has("--silence");
  r->options.trim = parsed.Has("--trim");
  if (parsed.Has("--equal")) {
    // --equal cuts the whole audio into parts: other cuts would be lost. A
    // usage error comes before what this build can do.
    for (const char* other : {"--cue", "--chapters", "--silence"}) {
      if (parsed.Has(other))
        return UsageError(MessageWith(kCliEqualAlone, other));
    }
  }
  // These three are what make use of silences. Without one of them, a threshold or minimum length
  // would have no effect, so it is refused.
  const bool silences = r->silence || parsed.Has("--adjust") || r->options.trim;
  if (!silences && (parsed.Has("--threshold") || parsed.Has("--min-length"))) {
    return UsageError(kCliSilenceOptionsAlone);
  }
  for (const char* option :
       {"--silence", "--adjust", "--trim", "--threshold", "--min-length"}) {
    // Comes after the checks on combinations; the first option given, in this order, is the one
    // named.
    if (parsed.Has(option) && !DecoderAvailable()) return NoDecoder(option);
  }
  const int status = ReadSilenceSettings(parsed, &r->settings);
  if (status >= 0) return status;
  int failed = -1;
  // Kept apart from the length because --adjust accepts 0, so adjust_us alone could not tell
  // whether the option was given.
  r->options.adjust = parsed.Has("--adjust");
  // Only --max-track must be above zero: a max_track_us of 0 stands for no limit. The || stops at
  // the first bad length, so one error is printed.
  if (!ReadLengthOption(parsed, "--adjust", false, &r->options.adjust_us,
                        &failed) ||
      !ReadLengthOption(parsed, "--min-track", false, &r->options.min_track_us,
                        &failed) ||
      !ReadLengthOption(parsed, "--max-track", true, &r->options.max_track_us,
                        &failed)) {
    return failed;
  }
  if (parsed.Has("--equal")) {
    if (r->typed.empty()) return UsageError(kCliEqualNeedsTime);
    // The smallest time is the step: 10:00 and 5:00 give 30000 hundredths, so equal_us is
    // 300,000,000. ReadPlanRequest has dropped any 0:00, which keeps the step above zero. The
    // times are then cleared so that they do not also act as cuts.
    int64_t step = r->typed[0].at;
    for (const Cut& c : r->typed) step = std::min(step, c.at);
    r->options.equal_us = step * 10000;
    r->typed.clear();
  }
  return -1;
}

// Prints why `source` failed. It returns false in every case, so that a bool function can return
// the call itself.
bool SourceFailed(const SourceCuts& source) {
  const std::string& path = source.path();
  switch (source.fault()) {
    case SourceFault::kCannotOpen:
      return Fail(path, kCliCannotOpen, source.reason()), false;
    case SourceFault::kCannotRead:
      return Fail(path, kCliCannotRead, source.reason()), false;
    case SourceFault::kCannotDecode:
      return Fail(path, kCliCannotDecode, source.reason()), false;
    case SourceFault::kNoChapters: return Fail(path, kCliNoChapters), false;
    case SourceFault::kNoAudio:
    case SourceFault::kNone: break;
  }
  // The probe says what the source is.
  StreamInfo info;
  ProbeStatus status = kProbeInvalid;
  // An audio fault must end in a failure message even if the probe finds nothing wrong, so
  // kProbeOk is reported as kProbeInvalid.
  if (OpenAndProbe(path, &info, &status))
    ProbeFailure(path, status == kProbeOk ? kProbeInvalid : status);
  return false;
}

// These are warnings only; the plan goes on with the chapters as they were read.
void PrintChapterNotes(const std::string& path, const ChapterNotes& notes) {
  for (const std::string& note : notes.repairs)
    Warn(path, std::string(kCliWarning) + note);
  for (const std::string& id : notes.past_the_end) {
    Warn(path, MessageWith(kCliChapterOffsetPastEnd, id));
  }
  for (const std::string& title : notes.overlapping) {
    Warn(path, MessageWith(kCliChapterOverlaps, title));
  }
}

void PrintPlanWarnings(const std::string& path, const TrackPlan& tracks,
                       const PlanTimeline& timeline) {
  for (const PlanWarning& w : tracks.warnings) {
    switch (w.note) {
      // Adding 500 rounds to the nearest millisecond: 1,500,600 microseconds become 1501.
      case PlanNote::kNoSilenceNear:
        // Named as it was given: a typed time as typed, others at their
        // time on the split's timeline.
        Warn(path, MessageWith(kCliNoSilenceNear,
                               w.source == CutSource::kTyped
                                   ? w.label
                                   : FormatMillis((w.micros + 500) / 1000)));
        break;
      case PlanNote::kSameStart:
        Warn(path, MessageWith(kCliSameStart, w.label, w.other));
        break;
      case PlanNote::kPastEnd:
        Warn(path,
             MessageWith(kCliTimePastEnd, FormatTimeArgument(w.micros / 10000),
                         FormatTimeArgument(timeline.SplitHundredths())));
        break;
      case PlanNote::kNoSilenceCut: Warn(path, kCliNoInnerSilence); break;
      case PlanNote::kShortTracks:
        Warn(path, MessageWith(kCliTinyTracks, NumberList(w.tracks)));
        break;
    }
  }
}

}  // namespace

int NoDecoder(const char* option) {
  return UsageError(MessageWith(kCliNoDecoder, option));
}

int ReadSilenceSettings(const ParsedArguments& parsed, SilenceSettings* s) {
  if (parsed.Has("--threshold") &&
      !ParseThresholdDb(parsed.Value("--threshold"), &s->threshold_db)) {
    return UsageError(
        MessageWith(kCliBadThreshold, parsed.Value("--threshold")));
  }
  int failed = -1;
  if (!ReadLengthOption(parsed, "--min-length", true, &s->min_length_us,
                        &failed))
    return failed;
  return -1;
}

bool PlanRequest::NeedLength() const {
  // `adjust` is not in this list: it calls for silences, through NeedSilences, but not for the
  // length.
  return silence || options.equal_us > 0 || options.min_track_us > 0 ||
         options.max_track_us > 0 || options.trim;
}

int ReadPlanRequest(const ParsedArguments& parsed,
                    const std::vector<std::string>& typed, bool split,
                    PlanRequest* r) {
  std::vector<uint32_t> times;
  int status = kExitUsage;
  if (!TypedTimes(typed, &times, &status)) return status;
  // times[i] is the value of typed[i], so the index must keep counting past a skipped 0:00. The
  // label keeps the user's spelling for the warnings.
  for (size_t i = 0; i < times.size(); ++i) {
    // The start of the audio (0:00) begins the first track already.
    if (times[i] == 0) continue;
    Cut c;
    c.at = times[i];
    c.label = typed[i];
    r->typed.push_back(std::move(c));
  }
  r->chapters = parsed.Has("--chapters");
  // Must follow the loop above, because --equal takes its step from r->typed and then empties it.
  if (split) {
    status = ReadSplitOptions(parsed, r);
    if (status >= 0) return status;
  }
  r->sheet = parsed.Has("--cue");
  std::vector<uint32_t> sheet_times;
  // The sheet is read last, so usage errors are reported before a sheet that fails. PlanTracks
  // takes its cuts from sheet_import, not from `sheet_times`.
  if (r->sheet &&
      !AddCueTimes(parsed.Value("--cue"), &sheet_times, &r->sheet_import)) {
    return kExitFailed;
  }
  return -1;
}

int PlanTracks(const std::string& path, const PlanRequest& request,
               bool gapless, bool walked, bool length, TrackPlan* tracks,
               PlanTimeline* timeline) {
  // One open and one map of the source serve the probe and the plan.
  StreamInfo info;
  ProbeStatus probed;
  File file;
  if (!OpenAndProbe(path, &info, &probed, &file)) return kExitFailed;
  if (probed != kProbeOk && probed != kProbeVbr) {
    return ProbeFailure(path, probed);
  }
  SourceCuts source;
  // `file` is moved into `source` here, so all later reading has to go through `source`.
  if (!source.Use(path, std::move(file), info.map, gapless)) {
    return SourceFailed(source), kExitFailed;
  }
  // A byte-range split counts the audio's length from its bytes; a walk
  // counts its frames, which reads them all, only where the plan needs it.
  if (probed == kProbeOk && !walked) source.LengthFromBytes(info.bit_rate_kbps);
  // A copy, since the request is const while these cuts are moved into the plan below.
  std::vector<Cut> cuts = request.typed;
  for (Cut& c : SheetCuts(request.sheet_import)) cuts.push_back(std::move(c));
  if (request.chapters) {
    ChapterNotes notes;
    if (!source.Chapters(&cuts, &notes))
      return SourceFailed(source), kExitFailed;
    PrintChapterNotes(path, notes);
  }
  // Copied as well, because the silences found belong to this source and not to the request.
  PlanOptions options = request.options;
  if (request.NeedSilences() &&
      !source.FindSilences(request.settings.threshold_db,
                           request.settings.min_length_us, &options.silences)) {
    return SourceFailed(source), kExitFailed;
  }
  // A negative SplitHundredths means the length is not known yet. Frames are counted only then, so
  // a length already set from the bytes is kept.
  if ((length || request.NeedLength()) &&
      source.timeline().SplitHundredths() < 0 && !source.CountFrames()) {
    return SourceFailed(source), kExitFailed;
  }
  // True for cuts from times, the sheet or chapters. Silences go straight into the plan and are
  // not counted here.
  const bool others = !cuts.empty();
  CutPlan plan(source.timeline());
  for (Cut& c : cuts) plan.Add(std::move(c));
  // Silences become cuts only with --silence; for --adjust and --trim they reach the plan through
  // `options` alone.
  if (request.silence) plan.AddSilences(options.silences);
  *tracks = plan.Tracks(options);
  // Silences that cut nothing, and nothing else that cuts: no split.
  if (request.silence && tracks->tracks.size() == 1 && !others &&
      request.options.max_track_us == 0) {
    return Fail(path, kCliNoSilenceToSplit);
  }
  PrintPlanWarnings(path, *tracks, source.timeline());
  // Set only on success; the earlier returns leave the caller's timeline untouched.
  if (timeline != nullptr) *timeline = source.timeline();
  return -1;
}

bool FindSourceSilences(const std::string& path,
                        const SilenceSettings& settings, SourceCuts* source,
                        std::vector<SampleSpan>* silences) {
  // If Open fails, the || skips the search; either way SourceFailed reads the fault from the same
  // object.
  if (!source->Open(path, true) ||
      !source->FindSilences(settings.threshold_db, settings.min_length_us,
                            silences)) {
    return SourceFailed(*source);
  }
  return true;
}
