#include "split/walk_tracks.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/reasons.h"
#include "mp3/crc16.h"
#include "mp3/gapless_timeline.h"
#include "mp3/id3v2.h"
#include "platform/file.h"
#include "split/start_placer.h"
#include "split/track_names.h"
#include "split/track_tags.h"

std::string WalkReadFailure(SplitSource& source, const WalkStream& stream) {
  // A read at the end of a source that shrank fails too.
  const std::string reason = LastFileError();
  return source.file.Size() < stream.audio_end ? kReasonSourceShrank : reason;
}

WalkTracks::WalkTracks(const SplitJob& job, SplitSource& source,
                       const WalkStream& stream, const std::string& pattern,
                       RunControl& control, std::function<int()> count_tracks)
    : job_(job),
      source_(source),
      stream_(stream),
      pattern_(pattern),
      control_(control),
      count_tracks_(std::move(count_tracks)) {}

void WalkTracks::Prepared(PreparedTracks prepared) {
  names_ = std::move(prepared.names);
  for_tracks_ = std::move(prepared.for_tracks);
}

void WalkTracks::Start(const uint8_t first_bytes[4], int samples_per_frame) {
  memcpy(first_bytes_, first_bytes, sizeof first_bytes_);
  spf_ = samples_per_frame;
  copier_ = std::make_unique<TrackCopier>(source_.file);
}

std::unique_ptr<OpenTrack> WalkTracks::Named(int number, int64_t start_time,
                                             SplitOutcome* outcome,
                                             std::string* failed) const {
  auto t = std::make_unique<OpenTrack>();
  t->number = number;
  t->start_time = start_time;
  t->name = names_.empty()
                ? BuildTrackFileName(pattern_, job_.source, t->number)
                : names_[t->number];
  if (t->name.size() > kMaxPath) {
    *outcome = SplitOutcome::kNameTooLong;
    *failed = t->name;
    return nullptr;
  }
  return t;
}

bool WalkTracks::CreateTrackFile(OpenTrack* t, std::string* failed,
                                 std::string* reason) {
  *failed = t->name;
  bool exists = false;
  if (IsTheSource(t->name, source_, &exists)) {
    *reason = kReasonTrackIsSource;
    return false;
  }
  if (!t->out.Open(t->name, exists, reason)) return false;
  t->header = HeaderFrameFor(first_bytes_, !stream_.vbr);
  File& file = t->out.file();
  bool tag_written = true;
  if (job_.tags) {
    const Id3v2Bytes tag =
        TagOfTrack(job_, for_tracks_, t->number,
                   static_cast<int>(names_.size()), t->start_time);
    t->tag_size = tag.size();
    tag_written = tag.WriteTo(
        [&file](const char* b, size_t n) { return file.Write(b, n); });
  }
  if (t->header.empty() || !tag_written ||
      !file.Write(t->header.data(), t->header.size()) ||
      (!t->lead.empty() && !file.Write(t->lead.data(), t->lead.size()))) {
    *reason = LastFileError();
    t->out.Discard();
    return false;
  }
  return true;
}

bool WalkTracks::Open(std::unique_ptr<OpenTrack> t,
                      const std::vector<int64_t>& walked, SplitOutcome* outcome,
                      std::string* failed, std::string* reason) {
  if (!CreateTrackFile(t.get(), failed, reason)) {
    // The files open behind the walk may be all that the system allows.
    const bool behind = !closing_.empty();
    if (behind && !CatchUp(0, outcome, failed, reason)) return false;
    if (stopping_) {
      // A stop came meanwhile: this track is after the one it keeps.
      Unname(t->number);
      return true;
    }
    if (!behind || !CreateTrackFile(t.get(), failed, reason)) {
      *outcome = SplitOutcome::kFileError;
      return false;
    }
  }
  const uint64_t lead = t->header.size() + t->lead.size();
  for (int i = 0; i < t->lead_frames; ++i) {
    t->table->Add(t->header.size() + static_cast<uint64_t>(i) * t->lead_frame);
  }
  for (const int64_t offset : walked) {
    t->table->Add(lead + static_cast<uint64_t>(offset - t->first_offset));
  }
  // Only a LAME extension holds the music CRC.
  t->copy_id = copier_->Add(&t->out.file(), t->first_offset,
                            Crc16(0, t->lead.data(), t->lead.size()),
                            HasLameExtension(*t));
  open_.push_back(std::move(t));
  AnnounceInProgress();
  return true;
}

void WalkTracks::Flush(int64_t upto) {
  for (auto& t : open_) Flush(*t, upto);
}

void WalkTracks::Flush(OpenTrack& t, int64_t upto) {
  if (upto <= t.walked_to) return;
  t.walked_to = upto;
  HeldBytes held;
  if (walk_ != nullptr) held = {walk_->data(), walk_->base(), walk_->size()};
  copier_->Allow(t.copy_id, upto, held);
}

void WalkTracks::Finish(size_t index, int64_t end_offset, int padding) {
  OpenTrack& t = *open_[index];
  Flush(t, end_offset);
  copier_->Close(t.copy_id, end_offset);
  HeaderFrameFields& f = t.fields;
  f.vbr = stream_.vbr;
  f.bytes = t.header.size() + t.lead.size() +
            static_cast<uint64_t>(end_offset - t.first_offset);
  if (job_.gapless && walked_all_ && open_.size() == 1 && !t.trimmed) {
    // The last track: no frames after its end to take in, but silent ones,
    // as many as its padding field can drop.
    const std::vector<uint8_t> silent = SilentFrameFor(first_bytes_);
    while (static_cast<int64_t>(t.table->frames()) < kFewestFrames - 1 &&
           padding + spf_ <= kLameFieldMax) {
      t.table->Add(f.bytes + t.trail.size());
      t.trail.insert(t.trail.end(), silent.begin(), silent.end());
      padding += spf_;
    }
    f.bytes += t.trail.size();
  }
  f.frames = static_cast<uint32_t>(t.table->frames());
  t.table->Write(f.bytes, f.toc);
  t.table.reset();
  f.quality = stream_.quality;
  f.lame_extension = HasLameExtension(t);
  memcpy(f.lame, stream_.lame_extension, kLameExtensionSize);
  f.delay = t.delay;
  f.padding = padding;
  if (job_.gapless) {
    // ffmpeg's demuxer tells the decoder both the start's skip and the
    // end's drop on the packet that holds the end, and that skip (0 after
    // the first packet) replaces what was left of the start's: the decoder
    // then plays the samples of that frame before the start. A track that
    // ends with the frame drops nothing there and is not told.
    const int64_t skip = t.delay + kDecoderDelay;
    const int64_t samples =
        static_cast<int64_t>(f.frames) * spf_ - t.delay - padding;
    const int64_t rest = skip % spf_;
    if (rest > 0 && skip >= spf_ && samples > 0 && samples < spf_ - rest) {
      short_.push_back(t.number + 1);
    }
  }
  closing_.push_back(std::move(open_[index]));
  open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(index));
}

void WalkTracks::DropLast() {
  OpenTrack& t = *open_.back();
  Drop(t);
  Unname(t.number);
  open_.pop_back();
}

void WalkTracks::Name(Note note, int number) {
  std::vector<int>& named = note == Note::kInexact   ? inexact_
                            : note == Note::kShort   ? short_
                            : note == Note::kRounded ? rounded_
                                                     : unrebuilt_;
  named.push_back(number + 1);
}

void WalkTracks::Drop(OpenTrack& t) {
  copier_->Drop(t.copy_id);
  t.out.Discard();
}

void WalkTracks::Unname(int number) {
  for (std::vector<int>* named : {&inexact_, &rounded_, &unrebuilt_, &short_}) {
    named->erase(std::remove(named->begin(), named->end(), number + 1),
                 named->end());
  }
}

void WalkTracks::Stop() {
  if (stopping_) return;
  stopping_ = true;
  // The track in progress is the lowest-numbered one still open; it is
  // finished, and none after it goes in place. Tracks walked before it are
  // whole, in place or waiting for the number of tracks (tagged ones).
  int keep = std::numeric_limits<int>::max();
  for (const auto& t : open_) keep = std::min(keep, t->number);
  auto later = [keep](const std::unique_ptr<OpenTrack>& t) {
    return t->number > keep;
  };
  for (auto& t : closing_) {
    if (later(t)) Drop(*t);
  }
  for (auto& t : open_) {
    if (later(t)) Drop(*t);
  }
  const size_t before = closing_.size() + open_.size();
  closing_.erase(std::remove_if(closing_.begin(), closing_.end(), later),
                 closing_.end());
  open_.erase(std::remove_if(open_.begin(), open_.end(), later), open_.end());
  if (closing_.size() + open_.size() < before) cut_short_ = true;
}

bool WalkTracks::TrackCount(int* count) {
  if (track_count_ < 0) {
    const int counted = count_tracks_();
    if (counted > 0) {
      track_count_ = counted;
      control_.UnitsPlanned(track_count_);
    }
  }
  *count = track_count_;
  return track_count_ > 0;
}

bool WalkTracks::HasLameExtension(const OpenTrack& t) const {
  // A plain track after the first has no LAME extension: ffmpeg would drop
  // its own delay at the start, samples that the track before did play.
  // The last track then cannot state the source's padding, and plays it,
  // as a cut of a constant bit rate does. Its frame count gives every
  // player its length; mpg123 takes any frame count for a gapless length
  // and drops its decoder delay at the start (measured: a VBRI frame, which
  // mpg123 does not read, it plays as a frame; a LAME extension with no
  // delay makes ffmpeg drop those samples too).
  return job_.gapless || (stream_.lame && t.number == 0);
}

bool WalkTracks::Complete(OpenTrack& t, uint16_t music_crc, std::string* failed,
                          std::string* reason) {
  File& file = t.out.file();
  t.fields.music_crc = Crc16(music_crc, t.trail.data(), t.trail.size());
  *failed = t.name;
  const std::string id3v1 =
      job_.tags ? Id3v1OfTrack(job_, source_.id3v1, t.number, t.start_time)
                : source_.id3v1;
  if (!FillHeaderFrame(t.fields, &t.header) ||
      (!t.trail.empty() && !file.Write(t.trail.data(), t.trail.size())) ||
      (!id3v1.empty() && !file.Write(id3v1.data(), id3v1.size())) ||
      !file.WriteAt(static_cast<int64_t>(t.tag_size), t.header.data(),
                    t.header.size())) {
    *reason = LastFileError();
    return false;
  }
  if (job_.tags) {
    // The tag that went first counts the most tracks there can be; the
    // one that goes in place, as long, the tracks the walk makes.
    int count = 0;
    if (!TrackCount(&count)) {
      *failed = job_.source;
      *reason = WalkReadFailure(source_, stream_);
      return false;
    }
    Id3v2Bytes tag =
        TagOfTrack(job_, for_tracks_, t.number, count, t.start_time);
    int64_t at = 0;
    if (!tag.Pad(t.tag_size) ||
        !tag.WriteTo([&file, &at](const char* b, size_t n) {
          at += static_cast<int64_t>(n);
          return file.WriteAt(at - static_cast<int64_t>(n), b, n);
        })) {
      *reason = LastFileError();
      return false;
    }
  }
  if (!t.out.Commit(reason)) return false;
  ++written_;
  control_.UnitDone(t.number, t.name);
  return true;
}

void WalkTracks::AnnounceInProgress() {
  if (open_.empty() || open_.front()->number < announced_) return;
  const OpenTrack& t = *open_.front();
  control_.UnitStarted(t.number, t.name);
  announced_ = t.number + 1;
}

void WalkTracks::CopyFailure(const OpenTrack* t, const TrackCopier::Result& r,
                             std::string* failed, std::string* reason) const {
  *failed = t != nullptr && r.copy == File::kWriteError ? t->name : job_.source;
  *reason = r.copy == File::kShortSource ? kReasonSourceShrank : r.reason;
}

bool WalkTracks::CommitClosed(bool all, size_t most, std::string* failed,
                              std::string* reason) {
  // After a failure no later track may be put in place.
  if (broken_) return false;
  // Asked before each track goes in place, so that a stop or a hard stop
  // takes effect there.
  while (!Poll() && !closing_.empty()) {
    if (job_.tags && !TrackCountKnown() && !all && closing_.size() <= most)
      return true;
    OpenTrack& t = *closing_.front();
    const TrackCopier::Result r = copier_->Peek(t.copy_id);
    if (r.copy != File::kCopied) {
      CopyFailure(&t, r, failed, reason);
      broken_ = true;
    } else if (!Complete(t, r.crc, failed, reason)) {
      broken_ = true;
    }
    if (broken_) return false;
    closing_.pop_front();
  }
  return true;
}

bool WalkTracks::Poll() {
  if (aborted_ || control_.ShouldAbort()) {
    aborted_ = true;
    return true;
  }
  if (!stopping_ && !control_.ShouldContinue()) Stop();
  return false;
}

bool WalkTracks::CatchUp(size_t most, SplitOutcome* outcome,
                         std::string* failed, std::string* reason) {
  if (!CommitClosed(false, most, failed, reason)) {
    *outcome = SplitOutcome::kFileError;
    return false;
  }
  if (aborted_) {
    *outcome = SplitOutcome::kAborted;
    return false;
  }
  // After the tracks before it went in place, when they could.
  AnnounceInProgress();
  return true;
}

void WalkTracks::ReportProgress() {
  // How far the copies are: the earliest track still open (a walked one is
  // whole, whether or not it is in place yet).
  const OpenTrack* t = !open_.empty() ? open_.front().get() : nullptr;
  const int64_t at =
      t != nullptr ? copier_->Peek(t->copy_id).copied_to : stream_.audio_end;
  reported_ = std::max(reported_,
                       std::min(at, stream_.audio_end) - stream_.audio_begin);
  control_.Progress(reported_, stream_.audio_end - stream_.audio_begin);
}

bool WalkTracks::CopiesHold(std::string* failed, std::string* reason) {
  const int bad = copier_->FirstFailed();
  if (bad < 0) return true;
  auto is_bad = [bad](const std::unique_ptr<OpenTrack>& t) {
    return t->copy_id == bad;
  };
  auto in_open = std::find_if(open_.begin(), open_.end(), is_bad);
  auto in_closing = std::find_if(closing_.begin(), closing_.end(), is_bad);
  const OpenTrack* t = in_open != open_.end()         ? in_open->get()
                       : in_closing != closing_.end() ? in_closing->get()
                                                      : nullptr;
  CopyFailure(t, copier_->Peek(bad), failed, reason);
  return false;
}

SplitResult WalkTracks::End(SplitOutcome outcome, std::string path,
                            std::string reason) {
  // The tracks that the walk closed go in place, up to the first that
  // fails; a cancelled or completed split that fails there ends as failed.
  // A program that quits puts no more in place: they are removed.
  if (copier_) {
    std::string failed;
    std::string why;
    if (outcome != SplitOutcome::kAborted &&
        !CommitClosed(true, 0, &failed, &why) &&
        (outcome == SplitOutcome::kCancelled ||
         outcome == SplitOutcome::kCompleted)) {
      outcome = SplitOutcome::kFileError;
      path = failed;
      reason = why;
    }
    if (aborted_) outcome = SplitOutcome::kAborted;
  }
  for (auto& t : closing_) t->out.Discard();
  for (auto& t : open_) t->out.Discard();
  open_.clear();
  closing_.clear();
  SplitResult r;
  r.outcome = outcome;
  r.tracks_written = written_;
  r.failed_path = path;
  r.failed_reason = reason;
  // Only the tracks in place are told of.
  const int written = written_;
  auto in_place = [written](const std::vector<int>& numbers) {
    std::vector<int> kept;
    for (int n : numbers) {
      if (n <= written) kept.push_back(n);
    }
    return kept;
  };
  r.inexact_starts = in_place(inexact_);
  r.short_tracks = in_place(short_);
  r.rounded_starts = in_place(rounded_);
  r.unrebuilt_starts = in_place(unrebuilt_);
  return r;
}
