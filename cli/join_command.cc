// quarnel join --out DEST INPUT INPUT [INPUT ...]

#include <cstdio>

#include "base/message_format.h"
#include "cli/arguments.h"
#include "cli/cli_messages.h"
#include "cli/command_steps.h"
#include "cli/commands.h"
#include "cli/console_run.h"
#include "cli/report.h"
#include "join/join_chapters.h"
#include "join/join_engine.h"
#include "platform/file.h"

namespace {

// The inputs of join --chapters, read for their chapters
// (join/join_chapters.h); -1 to go on, else the exit status.
int ReadChapterInputs(const std::vector<std::string>& inputs,
                      std::vector<JoinChapterInput>* read) {
  read->assign(inputs.size(), JoinChapterInput());
  for (size_t i = 0; i < inputs.size(); ++i) {
    File file;
    std::string reason;
    if (!file.OpenForRead(inputs[i], &reason)) {
      Fail(inputs[i], kCliCannotOpen, reason);
      return kExitFailed;
    }
    if (!ReadJoinChapterInput(file, inputs[i], i == 0, &(*read)[i])) {
      Fail(inputs[i], kCliNoAudio);
      return kExitFailed;
    }
  }
  return -1;
}

}  // namespace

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
    std::vector<JoinChapterInput> read;
    const int status = ReadChapterInputs(job.inputs, &read);
    if (status >= 0) return status;
    // The chapters' places are known once the inputs are joined: the tag
    // is written with their room first and they are filled in then. The
    // first input's tag, which can be large, goes into the job alone.
    job.leading_tag = JoinedTag(std::move(read[0].tag), JoinedChapters(read, job.gapless));
    const bool gapless = job.gapless;
    job.final_chapters = [read, gapless](const std::vector<JoinedInput>& joined,
                                         int64_t audio_end) {
      std::vector<Id3v2Frame> frames;
      for (const Chapter& c : JoinedChapters(read, gapless, &joined, audio_end)) {
        frames.push_back(ChapterFrame(c));
      }
      return frames;
    };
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
    case JoinOutcome::kFreeFormat: return Fail(path, kCliFreeFormat);
    case JoinOutcome::kFormatDiffers: return Fail(path, kCliFormatDiffers);
    case JoinOutcome::kInputError: return Fail(path, kCliCannotRead, result.failed_reason);
    case JoinOutcome::kCreateError:
    case JoinOutcome::kWriteError:
      return Fail(path, kCliCannotWrite, result.failed_reason);
  }
  return Fail(job.destination, kCliCannotWrite, result.failed_reason);
}
