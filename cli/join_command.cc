// quarnel join --out DEST INPUT INPUT [INPUT ...]

#include <cstdio>

#include "base/message_format.h"
#include "cli/arguments.h"
#include "cli/cli_messages.h"
#include "cli/command_steps.h"
#include "cli/commands.h"
#include "cli/console_run.h"
#include "cli/dry_run.h"
#include "cli/json_output.h"
#include "cli/report.h"
#include "join/join_chapters.h"
#include "join/join_engine.h"
#include "mp3/audio_length.h"
#include "mp3/frame_header.h"
#include "mp3/gapless_timeline.h"
#include "platform/file.h"
#include "split/stream_probe.h"

namespace {

// Anything that is neither kVersionMpeg1 nor kVersionMpeg2 is named kCliMpeg25; there is no
// separate name for an invalid version.
std::string VersionName(const FrameHeader& h) {
  return h.version == kVersionMpeg1   ? kCliMpeg1
         : h.version == kVersionMpeg2 ? kCliMpeg2
                                      : kCliMpeg25;
}

std::string LayerName(const FrameHeader& h) {
  return h.layer == kLayer3   ? kCliLayer3
         : h.layer == kLayer2 ? kCliLayer2
                              : kCliLayer1;
}

// What sets the two streams apart, in the order the header holds it:
// "22050 Hz, the first input 44100 Hz".
std::string FormatDifference(const FrameHeader& differing,
                             const FrameHeader& first) {
  // `these` gathers the differing input's values and `those` the first input's. `add` extends both
  // in step, so the items on the two sides stand in the same order.
  std::string these, those;
  auto add = [&](const std::string& a, const std::string& b) {
    // Equal values are left out of both sides: 22050 Hz mono against 44100 Hz stereo names rate
    // and channels, but if both were mono, only the rates.
    if (a == b) return;
    these += (these.empty() ? "" : kCliAnd) + a;
    those += (those.empty() ? "" : kCliAnd) + b;
  };
  add(VersionName(differing), VersionName(first));
  add(LayerName(differing), LayerName(first));
  add(MessageWith(kCliHertz, SampleRateHz(differing)),
      MessageWith(kCliHertz, SampleRateHz(first)));
  // Only one channel against more is told apart, so headers with equal channel counts add nothing.
  add(ChannelCount(differing) == 1 ? kCliMono : kCliStereo,
      ChannelCount(first) == 1 ? kCliMono : kCliStereo);
  return MessageWith(kCliFormatDiffers, these, those);
}

// The inputs of join --chapters, read for their chapters
// (join/join_chapters.h); -1 to go on, else the exit status.
int ReadChapterInputs(const std::vector<std::string>& inputs,
                      std::vector<JoinChapterInput>* read) {
  // Sized up front so that (*read)[i] belongs to inputs[i]; JoinedChapters later takes the whole
  // vector.
  read->assign(inputs.size(), JoinChapterInput());
  for (size_t i = 0; i < inputs.size(); ++i) {
    File file;
    std::string reason;
    if (!file.OpenForRead(inputs[i], &reason)) {
      Fail(inputs[i], kCliCannotOpen, reason);
      return kExitFailed;
    }
    // The flag is true for the first input alone, the one whose tag JoinCommand hands to
    // JoinedTag.
    if (!ReadJoinChapterInput(file, inputs[i], i == 0, &(*read)[i])) {
      Fail(inputs[i], kCliNoAudio);
      return kExitFailed;
    }
  }
  return -1;
}

// The samples that input `path` gives the joined file: its frames', or
// with `gapless` the decoded ones where its LAME header tells them (a
// gapless join leaves out what the inputs repeat); -1 when not known.
int64_t InputSamples(const std::string& path, bool gapless, int* rate) {
  StreamInfo info;
  ProbeStatus status;
  File file;
  AudioLength length;
  // Constant and variable bit rates are both measured. Any other probe status, or a failed call,
  // gives -1 and leaves *rate as it was.
  if (!OpenAndProbe(path, &info, &status, &file) ||
      (status != kProbeOk && status != kProbeVbr) ||
      !AudioLengthOf(file, info.map, &length)) {
    return -1;
  }
  *rate = length.sample_rate_hz;
  const HeaderFrame& h = info.map.header_frame;
  // The decoded length is worked out only from the header frame's own frame count, not from a
  // length found another way. A count above zero also keeps the division below valid.
  if (gapless && h.lame && length.kind == LengthKind::kHeaderFrame &&
      length.frames > 0) {
    // The samples per frame come from the totals: 1,152,000 samples in 1,000 frames make 1152.
    return DecodedSamples(length.frames,
                          static_cast<int>(length.samples / length.frames),
                          h.encoder_delay, h.encoder_padding);
  }
  return length.samples;
}

// --dry-run: each input's place in the joined file, and the file.
int ListJoin(const JoinJob& job, bool as_json) {
  std::vector<ListedTrack> listed;
  // The rate of the last input measured serves the whole list; it stays 0 if the first one could
  // not be measured.
  int rate = 0;
  int64_t at = 0;
  for (size_t i = 0; i < job.inputs.size(); ++i) {
    ListedTrack t;
    t.number = static_cast<int>(i + 1);
    t.name = job.inputs[i];
    // After one unknown length no later place can be known, so the remaining inputs are not
    // opened. Lengths of 1000, unknown and 500 list as 0 to 1000, 1000 to -1, and 0 to -1.
    const int64_t samples =
        at < 0 ? -1 : InputSamples(job.inputs[i], job.gapless, &rate);
    t.start = at < 0 ? 0 : at;
    t.end = samples < 0 ? -1 : at + samples;
    at = t.end;
    listed.push_back(t);
  }
  if (!as_json) {
    PrintListedTracks(listed, rate);
    PrintListedWhole(job.destination, at, rate);
    return kExitDone;
  }
  JsonOutput json;
  json.Open();
  json.String("destination", job.destination);
  json.Integer("sample_rate_hz", rate);
  // An unknown total leaves out "length" instead of writing a negative time.
  if (at >= 0) json.SampleTime("length", at, rate);
  AddListedTracks(&json, "inputs", listed, rate);
  json.Close();
  fputs(json.Text().c_str(), stdout);
  return kExitDone;
}

}  // namespace

// Settles usage errors first, then fills a JoinJob, runs it and maps the outcome to a message and
// exit status. A dry run goes through RunJoin too, with check_only set, so the same outcomes are
// reported before anything is listed.
int JoinCommand(const std::vector<std::string>& args) {
  static const OptionSpec kSpecs[] = {
      {"--chapters", false},
      {"--gapless", false},
      {"--out", true},
      {"--dry-run", false},
      {"--json", false},
      kNoClobber,
      kQuiet,
      kHelp,
  };
  ParsedArguments parsed;
  const int read = ReadCommandLine(args, kSpecs, kCliJoinHelp, &parsed);
  if (read >= 0) return read;
  if (parsed.Value("--out").empty() || parsed.positional.size() < 2) {
    return UsageError(kCliJoinArguments);
  }

  if (parsed.Has("--json") && !parsed.Has("--dry-run"))
    return UsageError(kCliJsonWithDryRun);

  JoinJob job;
  job.destination = parsed.Value("--out");
  job.inputs = parsed.positional;
  job.gapless = parsed.Has("--gapless");
  job.drop_whole_file_frames = true;
  job.make_folder = true;
  FileIdentity existing;
  // Tested before any input is read, and for a dry run too. Only the result of the call matters
  // here; `existing` is not looked at.
  if (parsed.Has("--no-clobber") && PathIdentity(job.destination, &existing)) {
    return Fail(job.destination, kCliExists);
  }
  if (parsed.Has("--chapters")) {
    // Hides the int `read` above for the rest of this block.
    std::vector<JoinChapterInput> read;
    const int status = ReadChapterInputs(job.inputs, &read);
    if (status >= 0) return status;
    // The chapters' places are known once the inputs are joined: the tag
    // is written with their room first and they are filled in then. The
    // first input's tag, which can be large, goes into the job alone.
    job.leading_tag =
        JoinedTag(std::move(read[0].tag), JoinedChapters(read, job.gapless));
    // The callback is kept in `job` itself, so it captures copies of `read` and of this flag
    // rather than a reference to the job.
    const bool gapless = job.gapless;
    // Calls JoinedChapters again with the same inputs and flag as for leading_tag, now with the
    // real places, so that the frames suit the room already written.
    job.final_chapters = [read, gapless](const std::vector<JoinedInput>& joined,
                                         int64_t audio_end) {
      std::vector<Id3v2Frame> frames;
      for (const Chapter& c :
           JoinedChapters(read, gapless, &joined, audio_end)) {
        frames.push_back(ChapterFrame(c));
      }
      return frames;
    };
  }
  job.check_only = parsed.Has("--dry-run");
  ConsoleRun run(false, static_cast<int>(job.inputs.size()), false, true);
  JoinResult result = RunJoin(job, &run);
  // Clears the progress display before any message or path is printed.
  run.ClearProgress();
  // Said whatever the outcome is; it does not alter the exit status.
  if (!result.not_gapless.empty()) {
    Say(job.destination + ": " +
        MessageWith(kCliNotGapless, NumberList(result.not_gapless)));
  }
  const std::string& path = result.failed_path;
  switch (result.outcome) {
    case JoinOutcome::kCompleted:
      // Returns before --quiet is looked at, so the listing is printed even with that option.
      if (job.check_only) return ListJoin(job, parsed.Has("--json"));
      if (!parsed.Has("--quiet")) printf("%s\n", job.destination.c_str());
      return kExitDone;
    case JoinOutcome::kCancelled:
    case JoinOutcome::kAborted:
      Say(job.destination + ": " + kCliJoinStopped);
      return kExitInterrupted;
    case JoinOutcome::kMissingInput: return UsageError(kCliJoinArguments);
    case JoinOutcome::kDestinationIsInput:
      return Fail(path, kCliDestinationIsInput);
    case JoinOutcome::kNotMpegAudio: return Fail(path, kCliNoAudio);
    case JoinOutcome::kFreeFormat: return Fail(path, kCliFreeFormat);
    case JoinOutcome::kFormatDiffers:
      return Fail(
          path, FormatDifference(result.differing_header, result.first_header));
    case JoinOutcome::kInputError:
      return Fail(path, kCliCannotRead, result.failed_reason);
    case JoinOutcome::kCreateError:
    case JoinOutcome::kWriteError:
      return Fail(path, kCliCannotWrite, result.failed_reason);
  }
  // Reached only by an outcome that has no case above.
  return Fail(job.destination, kCliCannotWrite, result.failed_reason);
}
