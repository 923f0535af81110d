#include "split/split_engine.h"

#include <algorithm>
#include <limits>

#include "app/messages.h"
#include "platform/file.h"
#include "split/stream_probe.h"
#include "split/track_names.h"

namespace {

// Large enough for the system's copy to run at full speed, small enough that
// a quitting program is not kept waiting.
constexpr int64_t kCopyBlock = 8 << 20;
constexpr size_t kTagSize = 128;

SplitResult Ended(SplitOutcome outcome, int tracks,
                  const std::string& path = std::string()) {
  SplitResult r;
  r.outcome = outcome;
  r.tracks_written = tracks;
  r.failed_path = path;
  return r;
}

// An upper bound on the tracks that a split of this job can write: one per
// listed time and one more, or as many as the first time fits into the audio.
int MostTracks(const SplitJob& job, int64_t audio_end) {
  int64_t most = static_cast<int64_t>(job.times.size()) + 1;
  if (job.split_equal) {
    const int64_t step = job.times.empty()
                             ? 0
                             : job.times[0] * (static_cast<int64_t>(job.bit_rate_kbps) * 10 / 8);
    const int64_t audio = std::max<int64_t>(audio_end - job.first_frame, 0);
    most = step > 0 ? audio / step + 1 : 1;
  }
  return static_cast<int>(std::min<int64_t>(most, std::numeric_limits<int>::max()));
}

}  // namespace

CutPlanner::CutPlanner(ByteSource& src, const SplitJob& job, int64_t audio_end)
    : src_(src),
      job_(job),
      audio_end_(std::max<int64_t>(audio_end, 0)),
      hundredth_(static_cast<int64_t>(job.bit_rate_kbps) * 10 / 8),
      position_(std::min(std::max<int64_t>(job.first_frame, 0), audio_end_)) {}

bool CutPlanner::Next(TrackRange* range) {
  if (done_) return false;
  const int64_t first = std::min(std::max<int64_t>(job_.first_frame, 0),
                                 audio_end_);
  // Every target is measured from the first frame, never from where the
  // current track began, so the moves to the next header do not add up.
  // A target at or before the current start makes no cut.
  int64_t target = -1;
  if (job_.split_equal) {
    int64_t step = job_.times.empty() ? 0 : job_.times[0] * hundredth_;
    if (step > 0) {
      ++track_;
      int64_t passed = (position_ - first) / step + 1;
      if (track_ < passed) track_ = passed;
      if (track_ <= (audio_end_ - first) / step) target = first + track_ * step;
    }
  } else {
    while (next_time_ < job_.times.size()) {
      int64_t t = first + job_.times[next_time_++] * hundredth_;
      if (t > position_) {
        target = t;
        break;
      }
    }
  }
  int64_t cut = -1;
  if (target >= 0 && target < audio_end_) {
    cut = FindConfirmedHeader(src_, target, audio_end_, job_.bit_rate_index);
  }
  range->begin = position_;
  if (cut < 0) {
    range->end = audio_end_;
    done_ = true;
  } else {
    range->end = cut;
    position_ = cut;
  }
  return true;
}

SplitResult RunSplit(const SplitJob& job, RunControl* control) {
  RunControl no_control;
  if (control == nullptr) control = &no_control;
  if (job.source.empty() || job.name_template.empty()) {
    return Ended(SplitOutcome::kMissingInput, 0);
  }
  if (!IsValidFileName(job.name_template)) {
    return Ended(SplitOutcome::kInvalidName, 0);
  }
  const std::string pattern =
      ComposePattern(job.output_folder, job.source, job.name_template);
  if (pattern.size() > kMaxPath ||
      BuildTrackFileName(pattern, job.source, 0).size() > kMaxPath) {
    return Ended(SplitOutcome::kNameTooLong, 0);
  }

  File source;
  FileIdentity source_id;
  if (!source.OpenForRead(job.source) || !source.Identity(&source_id)) {
    return Ended(SplitOutcome::kFileError, 0, job.source);
  }
  const int64_t size = source.Size();
  if (size < 0) return Ended(SplitOutcome::kFileError, 0, job.source);
  uint8_t tag[kTagSize] = {};
  const bool has_tag = ReadId3v1Tag(source, tag) && tag[0] != 0;
  const int64_t audio_end = has_tag ? size - static_cast<int64_t>(kTagSize) : size;
  // Names grow with the track number, so the last possible track's name is
  // checked too, before any track exists.
  if (BuildTrackFileName(pattern, job.source, MostTracks(job, audio_end) - 1)
          .size() > kMaxPath) {
    return Ended(SplitOutcome::kNameTooLong, 0);
  }

  control->Started();
  CutPlanner planner(source, job, audio_end);
  int64_t total = -1;
  int64_t done_bytes = 0;
  TrackRange range;
  int k = 0;
  for (; planner.Next(&range); ++k) {
    if (total < 0) total = audio_end - range.begin;
    if (!control->ShouldContinue()) return Ended(SplitOutcome::kCancelled, k);
    const std::string name = BuildTrackFileName(pattern, job.source, k);
    if (name.size() > kMaxPath) {
      return Ended(SplitOutcome::kNameTooLong, k, name);
    }
    // Creating the track would empty the source before it is read.
    FileIdentity existing;
    if (PathIdentity(name, &existing) && existing == source_id) {
      return Ended(SplitOutcome::kFileError, k, name);
    }
    control->UnitStarted(k, name);
    File track;
    if (!track.CreateOrReplace(name)) {
      return Ended(SplitOutcome::kFileError, k, name);
    }

    bool reached_end = false;
    for (int64_t at = range.begin; at < range.end && !reached_end;) {
      if (control->ShouldAbort()) return Ended(SplitOutcome::kAborted, k, name);
      int64_t length = std::min(kCopyBlock, range.end - at);
      int64_t copied = 0;
      File::CopyResult copy = track.AppendFrom(source, at, length, &copied);
      if (copy == File::kReadError || copy == File::kWriteError) {
        // A track missing bytes must not pass for a finished one.
        track.Close();
        RemoveFile(name);
        return Ended(SplitOutcome::kFileError, k,
                     copy == File::kReadError ? job.source : name);
      }
      // The source shrank under us: what it still had is this track.
      if (copy == File::kShortSource) reached_end = true;
      at += copied;
      done_bytes += copied;
      control->Progress(done_bytes, total);
    }
    if ((has_tag && !track.Write(tag, kTagSize)) || !track.Close()) {
      track.Close();
      RemoveFile(name);
      return Ended(SplitOutcome::kFileError, k, name);
    }
    control->UnitDone(k, name);
    if (reached_end) return Ended(SplitOutcome::kCompleted, k + 1);
  }
  return Ended(SplitOutcome::kCompleted, k);
}

const char* SplitOutcomeMessage(SplitOutcome outcome) {
  switch (outcome) {
    case SplitOutcome::kCompleted: return kMsgSplitCompleted;
    case SplitOutcome::kCancelled: return kMsgSplitCancelled;
    case SplitOutcome::kAborted: return "";
    case SplitOutcome::kMissingInput: return kMsgSplitMissingInput;
    case SplitOutcome::kInvalidName: return kMsgInvalidName;
    case SplitOutcome::kNameTooLong: return kMsgNameTooLong;
    case SplitOutcome::kFileError: return kMsgSplitFileError;
  }
  return kMsgSplitFileError;
}

bool SplitOutcomeIsWarning(SplitOutcome outcome) {
  return outcome != SplitOutcome::kCompleted;
}
