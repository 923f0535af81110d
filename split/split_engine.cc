#include "split/split_engine.h"

#include <algorithm>
#include <limits>

#include "base/messages.h"
#include "mp3/frame_header.h"
#include "mp3/stream_map.h"
#include "mp3/tags.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "split/track_names.h"
#include "split/track_texts.h"
#include "split/track_writer.h"

namespace {

SplitResult Ended(SplitOutcome outcome, int tracks,
                  const std::string& path = std::string(),
                  const std::string& reason = std::string()) {
  SplitResult r;
  r.outcome = outcome;
  r.tracks_written = tracks;
  r.failed_path = path;
  r.failed_reason = reason;
  return r;
}

// An upper bound on the tracks that a split of this job can write: one per
// listed time and one more, or as many as the first time fits into the audio.
int MostTracks(const SplitJob& job, int64_t audio_end) {
  int64_t most = static_cast<int64_t>(job.times.size()) + 1;
  if (job.split_equal) {
    const int64_t step = job.times.empty()
                             ? 0
                             : job.times[0] * BytesPerHundredth(job.bit_rate_kbps);
    const int64_t audio = std::max<int64_t>(audio_end - job.first_frame, 0);
    most = step > 0 ? audio / step + 1 : 1;
  }
  return static_cast<int>(std::min<int64_t>(most, std::numeric_limits<int>::max()));
}

// What a track file holds: the track's range of the source's audio, then
// the source's ID3v1 tag (`tag`, "" without one). Bytes that go before the
// audio of every track belong in the prefix.
TrackContent TrackContentOf(const TrackRange& range, const std::string& tag) {
  TrackContent content;
  content.begin = range.begin;
  content.end = range.end;
  content.suffix = tag;
  return content;
}

}  // namespace

CutPlanner::CutPlanner(ByteSource& src, const SplitJob& job, int64_t audio_end)
    : src_(src),
      job_(job),
      audio_end_(std::max<int64_t>(audio_end, 0)),
      hundredth_(BytesPerHundredth(job.bit_rate_kbps)),
      position_(std::min(std::max<int64_t>(job.first_frame, 0), audio_end_)) {}

bool CutPlanner::Next(TrackRange* range) {
  if (done_) return false;
  const int64_t first = std::min(std::max<int64_t>(job_.first_frame, 0),
                                 audio_end_);
  // Every target is measured from the first frame, never from where the
  // current track began, so the moves to the next header do not add up.
  // A target at or before the current start makes no cut.
  int64_t target = -1;
  uint64_t target_time = 0;
  if (job_.split_equal) {
    int64_t step = job_.times.empty() ? 0 : job_.times[0] * hundredth_;
    if (step > 0) {
      ++track_;
      int64_t passed = (position_ - first) / step + 1;
      if (track_ < passed) track_ = passed;
      if (track_ <= (audio_end_ - first) / step) {
        target = first + track_ * step;
        target_time = static_cast<uint64_t>(track_) * job_.times[0];
      }
    }
  } else {
    while (next_time_ < job_.times.size()) {
      const uint32_t time = job_.times[next_time_++];
      int64_t t = first + time * hundredth_;
      if (t > position_) {
        target = t;
        target_time = time;
        break;
      }
    }
  }
  int64_t cut = -1;
  if (target >= 0 && target < audio_end_) {
    cut = FindConfirmedHeader(src_, target, audio_end_, job_.bit_rate_index);
  }
  range->begin = position_;
  range->start_time = position_time_;
  if (cut < 0) {
    range->end = audio_end_;
    done_ = true;
  } else {
    range->end = cut;
    position_ = cut;
    position_time_ = target_time;
  }
  return true;
}

SplitOutcome CheckSplitJob(const SplitJob& job, std::string* pattern) {
  if (job.source.empty() || job.name_template.empty()) return SplitOutcome::kMissingInput;
  if (!IsValidFileName(job.name_template)) return SplitOutcome::kInvalidName;
  *pattern = ComposePattern(job.output_folder, job.source, job.name_template);
  if (!job.track_texts && (pattern->size() > kMaxPath ||
                           BuildTrackFileName(*pattern, job.source, 0).size() > kMaxPath)) {
    return SplitOutcome::kNameTooLong;
  }
  return SplitOutcome::kCompleted;
}

bool MakeOutputFolder(const SplitJob& job, std::string* reason) {
  // The parent of "folder/x" is the folder, whether or not it ends in a
  // separator.
  return !job.make_folder || job.output_folder.empty() ||
         CreateFolders(ParentFolder(job.output_folder + "x"), reason);
}

SplitResult RunSplit(const SplitJob& job, RunControl* control) {
  RunControl no_control;
  if (control == nullptr) control = &no_control;
  std::string pattern;
  const SplitOutcome checked = CheckSplitJob(job, &pattern);
  if (checked != SplitOutcome::kCompleted) return Ended(checked, 0);

  File source;
  FileIdentity source_id;
  std::string reason;
  if (!source.OpenForRead(job.source, &reason) ||
      !source.Identity(&source_id)) {
    if (reason.empty()) reason = LastFileError();
    return Ended(SplitOutcome::kFileError, 0, job.source, reason);
  }
  // The audio ends where the trailing tags begin; the ID3v1 tag among them
  // ends every track.
  StreamMap map;
  if (MapTags(source, &map) != MapStatus::kOk) {
    return Ended(SplitOutcome::kFileError, 0, job.source, LastFileError());
  }
  std::string tag;
  if (map.has_id3v1()) {
    tag.resize(kId3v1Size);
    if (source.ReadAt(map.id3v1_offset, &tag[0], tag.size()) != kId3v1Size) {
      return Ended(SplitOutcome::kFileError, 0, job.source, LastFileError());
    }
  }
  const int64_t audio_end = map.audio_end;
  // Names grow with the track number, so the last possible track's name is
  // checked too, before any track exists.
  if (!job.track_texts &&
      BuildTrackFileName(pattern, job.source, MostTracks(job, audio_end) - 1).size() >
          kMaxPath) {
    return Ended(SplitOutcome::kNameTooLong, 0);
  }

  CutPlanner planner(source, job, audio_end);
  // Texts for the names and tags need every track known first: the tags
  // give the number of tracks, and names that come out alike must refuse
  // the run before anything is written.
  const bool planned = job.track_texts || job.tags;
  std::vector<TrackRange> plan;
  std::vector<std::string> names;
  TrackRange range;
  if (planned) {
    std::vector<uint64_t> starts;
    while (planner.Next(&range)) {
      plan.push_back(range);
      starts.push_back(range.start_time);
    }
    std::string failed;
    const SplitOutcome named = NameTracks(job, pattern, starts, &names, &failed);
    if (named != SplitOutcome::kCompleted) return Ended(named, 0, failed);
  }
  Id3v2Tag for_tracks;
  if (job.tags && !ReadTagsForTracks(source, map, tag, &for_tracks, &reason)) {
    return Ended(SplitOutcome::kFileError, 0, job.source,
                 reason.empty() ? LastFileError() : reason);
  }
  if (!MakeOutputFolder(job, &reason)) {
    return Ended(SplitOutcome::kFileError, 0, job.output_folder, reason);
  }
  control->Started();
  int64_t total = -1;
  int64_t done_bytes = 0;
  int k = 0;
  for (; planned ? static_cast<size_t>(k) < plan.size() : planner.Next(&range); ++k) {
    if (planned) range = plan[k];
    if (total < 0) total = audio_end - range.begin;
    if (!control->ShouldContinue()) return Ended(SplitOutcome::kCancelled, k);
    const std::string name =
        planned ? names[k] : BuildTrackFileName(pattern, job.source, k);
    if (name.size() > kMaxPath) {
      return Ended(SplitOutcome::kNameTooLong, k, name);
    }
    // Creating the track would empty the source before it is read.
    FileIdentity existing;
    const bool exists = PathIdentity(name, &existing);
    if (exists && existing == source_id) {
      return Ended(SplitOutcome::kFileError, k, name);
    }
    control->UnitStarted(k, name);
    TrackContent content = TrackContentOf(range, tag);
    if (job.tags) {
      content.prefix = TagOfTrack(job, for_tracks, k, static_cast<int>(plan.size()),
                                  range.start_time);
    }
    TrackWriteResult written = WriteTrackFile(name, exists, source, content,
                                              *control, &done_bytes, total);
    switch (written.status) {
      case TrackWriteStatus::kWritten:
      case TrackWriteStatus::kSourceEnded:
        break;
      case TrackWriteStatus::kAborted:
        return Ended(SplitOutcome::kAborted, k, name);
      case TrackWriteStatus::kReadError:
        return Ended(SplitOutcome::kFileError, k, job.source, written.reason);
      case TrackWriteStatus::kCreateError:
      case TrackWriteStatus::kWriteError:
        return Ended(SplitOutcome::kFileError, k, name, written.reason);
    }
    control->UnitDone(k, name);
    if (written.status == TrackWriteStatus::kSourceEnded) {
      return Ended(SplitOutcome::kCompleted, k + 1);
    }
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
    case SplitOutcome::kNameOfDots: return kMsgNameOfDots;
    case SplitOutcome::kSameNames: return kMsgSameTrackNames;
    case SplitOutcome::kFileError: return kMsgSplitFileError;
  }
  return kMsgSplitFileError;
}

bool SplitOutcomeIsWarning(SplitOutcome outcome) {
  return outcome != SplitOutcome::kCompleted;
}
