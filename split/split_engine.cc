#include "split/split_engine.h"

#include <algorithm>
#include <limits>

#include "app/messages.h"
#include "mp3/frame_header.h"
#include "mp3/stream_map.h"
#include "mp3/tags.h"
#include "platform/file.h"
#include "split/track_names.h"
#include "split/track_tags.h"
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

// The bytes [begin, end) of `src` into `out`; false when they cannot all
// be read.
bool ReadSpan(ByteSource& src, int64_t begin, int64_t end, std::string* out) {
  out->assign(static_cast<size_t>(end - begin), '\0');
  for (int64_t done = 0; done < end - begin;) {
    int64_t got = src.ReadAt(begin + done, &(*out)[static_cast<size_t>(done)],
                             static_cast<size_t>(end - begin - done));
    if (got <= 0) return false;
    done += got;
  }
  return true;
}

// The frames every track's tag takes from the source's tags: its first
// leading ID3v2 tag, or else an appended one, its APE tag and its ID3v1 tag
// (`id3v1`, "" without). False when one cannot be read.
bool ReadTagsForTracks(ByteSource& src, const StreamMap& map,
                       const std::string& id3v1, Id3v2Tag* out) {
  std::string id3v2, ape;
  const int64_t leading = Id3v2BlockSize(src, 0);
  if (leading > 0 && !ReadSpan(src, 0, std::min(leading, map.leading_end), &id3v2)) {
    return false;
  }
  for (const TagSpan& span : map.trailing) {
    if (span.kind == TagKind::kApe && ape.empty() &&
        !ReadSpan(src, span.begin, span.end, &ape)) {
      return false;
    }
    if (span.kind == TagKind::kId3v2 && id3v2.empty() &&
        !ReadSpan(src, span.begin, span.end, &id3v2)) {
      return false;
    }
  }
  *out = FramesForTracks(id3v2, ape, id3v1);
  return true;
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
  if (job.tags && !ReadTagsForTracks(source, map, tag, &for_tracks)) {
    return Ended(SplitOutcome::kFileError, 0, job.source, LastFileError());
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
    TrackContent content;
    content.begin = range.begin;
    content.end = range.end;
    content.suffix = tag;
    if (job.tags) {
      const CueTrack* sheet = CueTrackStartingAt(job.sheet_tracks, range.start_time);
      TrackText text;
      if (sheet != nullptr) {
        text.title = sheet->title;
        text.performer = sheet->performer;
      }
      text.album = job.album_title;
      content.prefix = TrackTag(for_tracks, k + 1, static_cast<int>(plan.size()), text);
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
