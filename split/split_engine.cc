#include "split/split_engine.h"

#include <algorithm>
#include <limits>

#include "app/messages.h"
#include "platform/file.h"
#include "split/stream_probe.h"
#include "split/track_names.h"
#include "split/track_tags.h"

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

// The `length` bytes at `offset` into `out`; false when they cannot all be
// read.
bool ReadTagBytes(ByteSource& src, int64_t offset, int64_t length, std::string* out) {
  out->assign(static_cast<size_t>(length), '\0');
  int64_t done = 0;
  while (done < length) {
    int64_t got = src.ReadAt(offset + done, &(*out)[static_cast<size_t>(done)],
                             static_cast<size_t>(length - done));
    if (got <= 0) return false;
    done += got;
  }
  return true;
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

  CutPlanner planner(source, job, audio_end);
  // Texts for the names and tags need every track known first: the tags
  // give the number of tracks, and names that come out alike must refuse
  // the run before anything is written.
  const bool planned = job.track_texts || job.tags;
  std::vector<TrackRange> plan;
  std::vector<std::string> names;
  TrackRange range;
  if (planned) {
    while (planner.Next(&range)) {
      const CueTrack* sheet = CueTrackStartingAt(job.sheet_tracks, range.start_time);
      TrackNameTexts texts;
      if (sheet != nullptr) {
        texts.title = Utf8ToNative(sheet->title);
        texts.performer = Utf8ToNative(sheet->performer);
      }
      const int k = static_cast<int>(plan.size());
      names.push_back(job.track_texts
                          ? BuildTrackFileName(pattern, job.source, k, texts)
                          : BuildTrackFileName(pattern, job.source, k));
      if (names.back().empty()) {
        return Ended(SplitOutcome::kNameOfDots, 0,
                     IsUsableNameText(texts.title) ? texts.performer : texts.title);
      }
      if (names.back().size() > kMaxPath) {
        return Ended(SplitOutcome::kNameTooLong, 0, names.back());
      }
      plan.push_back(range);
    }
    const int repeated = FirstRepeatedName(names);
    if (repeated >= 0) return Ended(SplitOutcome::kSameNames, 0, names[repeated]);
  }
  Id3v2Tag for_tracks;
  if (job.tags) {
    std::string id3v2, id3v1;
    if (!ReadTagBytes(source, 0, Id3v2BlockSize(source, 0), &id3v2) ||
        (has_tag && !ReadTagBytes(source, audio_end, kTagSize, &id3v1))) {
      return Ended(SplitOutcome::kFileError, 0, job.source);
    }
    for_tracks = FramesForTracks(id3v2, "", id3v1);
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
    if (PathIdentity(name, &existing) && existing == source_id) {
      return Ended(SplitOutcome::kFileError, k, name);
    }
    control->UnitStarted(k, name);
    File track;
    if (!track.CreateOrReplace(name)) {
      return Ended(SplitOutcome::kFileError, k, name);
    }
    if (job.tags) {
      const CueTrack* sheet = CueTrackStartingAt(job.sheet_tracks, range.start_time);
      TrackText text;
      if (sheet != nullptr) {
        text.title = sheet->title;
        text.performer = sheet->performer;
      }
      text.album = job.album_title;
      const std::string id3 =
          TrackTag(for_tracks, k + 1, static_cast<int>(plan.size()), text);
      if (!track.Write(id3.data(), id3.size())) {
        track.Close();
        RemoveFile(name);
        return Ended(SplitOutcome::kFileError, k, name);
      }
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
    case SplitOutcome::kNameOfDots: return kMsgNameOfDots;
    case SplitOutcome::kSameNames: return kMsgSameTrackNames;
    case SplitOutcome::kFileError: return kMsgSplitFileError;
  }
  return kMsgSplitFileError;
}

bool SplitOutcomeIsWarning(SplitOutcome outcome) {
  return outcome != SplitOutcome::kCompleted;
}
