#include "split/byte_range_split.h"

#include <algorithm>
#include <limits>

#include "base/reasons.h"
#include "mp3/frame_header.h"
#include "mp3/id3v2.h"
#include "mp3/stream_map.h"
#include "mp3/tags.h"
#include "platform/file.h"
#include "split/track_names.h"
#include "split/track_preparation.h"
#include "split/track_tags.h"
#include "split/track_writer.h"

namespace {

// An upper bound on the tracks that a split of this job can write: one per
// planned track, and one when none is planned.
int MostTracks(const SplitJob& job) {
  return static_cast<int>(
      std::min<size_t>(std::max<size_t>(job.tracks.tracks.size(), 1),
                       std::numeric_limits<int>::max()));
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
  const int64_t first =
      std::min(std::max<int64_t>(job_.first_frame, 0), audio_end_);
  // Every target is measured from the first frame, never from where the
  // current track began, so the moves to the next header do not add up.
  // A target at or before the current start makes no cut.
  int64_t target = -1;
  uint64_t target_time = 0;
  const std::vector<PlannedTrack>& tracks = job_.tracks.tracks;
  while (next_track_ < tracks.size()) {
    const PlannedTrack& t = tracks[next_track_++];
    const int64_t at = t.byte >= 0 ? t.byte : first + t.hundredths * hundredth_;
    if (at > position_) {
      target = at;
      target_time = t.hundredths;
      break;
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

namespace {

// The byte-range split: the tracks of a constant-bit-rate source, cut by
// CutPlanner and each copied whole by WriteTrackFile before the next.
class ByteRangeSplit {
 public:
  ByteRangeSplit(const SplitJob& job, SplitSource& source,
                 const std::string& pattern, RunControl& control)
      : job_(job),
        source_(source),
        pattern_(pattern),
        control_(control),
        audio_end_(source.map.audio_end),
        planner_(source.file, job, audio_end_) {}

  SplitResult Run();

 private:
  // Names (and tags) need every track known first: the tags give the
  // number of tracks, and names that come out alike refuse the run before
  // anything is written.
  bool planned() const { return job_.track_texts || job_.tags; }
  // The checks and the planning before the first track, and the folder;
  // false with the outcome to end with in `result_`.
  bool Prepare();
  // Track `k`: the next range, planned or found now. False after the last.
  bool NextRange(int k, TrackRange* range);
  // Writes track `k`; false with the outcome to end with in `result_`.
  bool WriteTrack(int k, const TrackRange& range, bool* last);
  SplitResult& End(SplitOutcome outcome,
                   const std::string& path = std::string(),
                   const std::string& reason = std::string());

  const SplitJob& job_;
  SplitSource& source_;
  const std::string& pattern_;
  RunControl& control_;
  const int64_t audio_end_;
  CutPlanner planner_;
  std::vector<TrackRange> plan_;
  PreparedTracks prepared_;
  int64_t total_ = -1;
  int64_t done_bytes_ = 0;
  SplitResult result_;
};

SplitResult& ByteRangeSplit::End(SplitOutcome outcome, const std::string& path,
                                 const std::string& reason) {
  result_.outcome = outcome;
  result_.failed_path = path;
  result_.failed_reason = reason;
  return result_;
}

bool ByteRangeSplit::Prepare() {
  // Names grow with the track number, so the last possible track's name is
  // checked too, before any track exists.
  if (!job_.track_texts &&
      BuildTrackFileName(pattern_, job_.source, MostTracks(job_) - 1).size() >
          kMaxPath) {
    End(SplitOutcome::kNameTooLong);
    return false;
  }
  std::vector<uint64_t> starts;
  if (planned()) {
    TrackRange range;
    while (planner_.Next(&range)) {
      plan_.push_back(range);
      starts.push_back(range.start_time);
    }
  }
  std::string failed;
  std::string reason;
  SplitOutcome refusal;
  if (!PrepareTracks(job_, source_, pattern_, planned() ? &starts : nullptr,
                     &prepared_, &refusal, &failed, &reason)) {
    End(refusal, failed, reason);
    return false;
  }
  return true;
}

bool ByteRangeSplit::NextRange(int k, TrackRange* range) {
  if (!planned()) return planner_.Next(range);
  if (static_cast<size_t>(k) >= plan_.size()) return false;
  *range = plan_[k];
  return true;
}

bool ByteRangeSplit::WriteTrack(int k, const TrackRange& range, bool* last) {
  const std::string name = planned()
                               ? prepared_.names[k]
                               : BuildTrackFileName(pattern_, job_.source, k);
  if (name.size() > kMaxPath) {
    End(SplitOutcome::kNameTooLong, name);
    return false;
  }
  // Creating the track would empty the source before it is read.
  bool exists = false;
  if (IsTheSource(name, source_, &exists)) {
    End(SplitOutcome::kFileError, name, kReasonTrackIsSource);
    return false;
  }
  control_.UnitStarted(k, name);
  TrackContent content;
  content.begin = range.begin;
  content.end = range.end;
  content.suffix = job_.tags
                       ? Id3v1OfTrack(job_, source_.id3v1, k, range.start_time)
                       : source_.id3v1;
  if (job_.tags) {
    content.tagged = true;
    content.tag = TagOfTrack(job_, prepared_.for_tracks, k,
                             static_cast<int>(plan_.size()), range.start_time);
    // Padding puts the audio at the place within a page that it has in the
    // source, where the system copies it fastest: without it a tagged split
    // of 1 GB took 1.6 times as long as an untagged one.
    const int64_t shift =
        (range.begin - static_cast<int64_t>(content.tag.size())) %
        kCopyAlignment;
    content.tag.Pad(
        content.tag.size() +
        static_cast<size_t>((shift + kCopyAlignment) % kCopyAlignment));
  }
  if (total_ < 0) total_ = audio_end_ - range.begin;
  const TrackWriteResult written = WriteTrackFile(
      name, exists, source_.file, content, control_, &done_bytes_, total_);
  switch (written.status) {
    case TrackWriteStatus::kWritten: break;
    case TrackWriteStatus::kAborted:
      End(SplitOutcome::kAborted, name);
      return false;
    case TrackWriteStatus::kReadError:
      End(SplitOutcome::kFileError, job_.source, written.reason);
      return false;
    case TrackWriteStatus::kCreateError:
    case TrackWriteStatus::kWriteError:
      End(SplitOutcome::kFileError, name, written.reason);
      return false;
  }
  ++result_.tracks_written;
  control_.UnitDone(k, name);
  *last = range.end >= audio_end_;
  return true;
}

SplitResult ByteRangeSplit::Run() {
  const int64_t hundredth = BytesPerHundredth(job_.bit_rate_kbps);
  if (hundredth > 0) {
    result_.length_hundredths =
        std::max<int64_t>(audio_end_ - job_.first_frame, 0) / hundredth;
  }
  if (!Prepare()) return result_;
  if (planned()) control_.UnitsPlanned(static_cast<int>(plan_.size()));
  control_.Started();
  TrackRange range;
  bool last = false;
  for (int k = 0; !last && NextRange(k, &range); ++k) {
    if (!control_.ShouldContinue()) return End(SplitOutcome::kCancelled);
    if (!WriteTrack(k, range, &last)) return result_;
  }
  return End(SplitOutcome::kCompleted);
}

}  // namespace

SplitResult RunByteRangeSplit(const SplitJob& job, SplitSource& source,
                              const std::string& pattern, RunControl& control) {
  return ByteRangeSplit(job, source, pattern, control).Run();
}
