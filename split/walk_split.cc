#include "split/walk_split.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <string>

#include "mp3/crc16.h"
#include "mp3/frame_rebuild.h"
#include "mp3/frame_walk.h"
#include "mp3/gapless_timeline.h"
#include "mp3/reservoir.h"
#include "platform/file.h"
#include "mp3/frame_header.h"
#include "mp3/stream_map.h"
#include "mp3/tags.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "split/track_copier.h"
#include "split/track_names.h"
#include "split/track_texts.h"

namespace {

// Frames kept behind the walk for the reservoir of a gapless start.
constexpr int kRing = kFramesBehind;
constexpr size_t kTagSize = kId3v1Size;
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
// Tracks whose copies may still run behind the walk: each holds its file
// open until it is complete.
constexpr size_t kMostClosing = 64;
// Frames, the header frame included, that make ffprobe sure of MP3.
constexpr int64_t kFewestFrames = 7;

struct WalkedFrame {
  int64_t offset = 0;
  int length = 0;
  int capacity = 0;     // main data bytes it holds
  int data_begin = 0;   // its main_data_begin
};

// The starts of the tracks in hundredths: 0, then each listed time after
// the one before (or every multiple of the first time, with split_equal).
class TrackStarts {
 public:
  explicit TrackStarts(const SplitJob& job) : job_(job) {}
  // The start of the next track; false when there is none.
  bool Next(int64_t* hundredths) {
    if (count_++ == 0) {
      *hundredths = last_ = 0;
      return true;
    }
    if (job_.split_equal) {
      if (job_.times.empty() || job_.times[0] == 0) return false;
      *hundredths = last_ = last_ + job_.times[0];
      return true;
    }
    while (next_ < job_.times.size()) {
      const int64_t t = job_.times[next_++];
      if (t > last_) {
        *hundredths = last_ = t;
        return true;
      }
    }
    return false;
  }

 private:
  const SplitJob& job_;
  int64_t count_ = 0;
  int64_t last_ = 0;
  size_t next_ = 0;
};

// The starts of the tracks as the walk opens them: the frame that opens
// each and, gapless, its first sample on the encoder's timeline.
struct PlannedStart {
  int64_t hundredths = 0;
  int64_t q = 0;
  int64_t trigger = 0;
};

class StartPlan {
 public:
  StartPlan(const WalkSplitJob& job, int spf, int64_t sample_rate, int delay)
      : job_(job), starts_(job.split), spf_(spf), rate_(sample_rate), delay_(delay) {}
  // The next track's start; false when there is none.
  bool Next(PlannedStart* s) {
    int64_t hundredths = 0;
    while (starts_.Next(&hundredths)) {
      const bool first = count_++ == 0;
      s->hundredths = hundredths;
      if (job_.gapless) {
        // The first track starts where the source does, with its delay.
        s->q = SampleOf(hundredths) + delay_;
        s->trigger = first ? 0 : SettleFrame(s->q, spf_);
        return true;
      }
      // The first frame that starts at or after the time; a time in the
      // frame of the track before makes no cut.
      s->trigger = (hundredths * rate_ + 100LL * spf_ - 1) / (100LL * spf_);
      if (first || s->trigger > last_trigger_) {
        last_trigger_ = s->trigger;
        return true;
      }
    }
    return false;
  }

 private:
  // The decoded sample nearest the time: a CUE sheet's INDEX counts in CD
  // frames of 1/75 s, which hundredths only round.
  int64_t SampleOf(int64_t hundredths) const {
    for (const CueTrack& t : job_.split.sheet_tracks) {
      if (t.start == hundredths && t.index_frames >= 0) {
        return (t.index_frames * rate_ * 2 + 75) / 150;
      }
    }
    return (hundredths * rate_ + 50) / 100;
  }

  const WalkSplitJob& job_;
  TrackStarts starts_;
  int spf_;
  int64_t rate_;
  int delay_;
  int64_t count_ = 0;
  int64_t last_trigger_ = 0;
};

struct OpenTrack {
  int number = 0;           // from 0
  int64_t start_time = 0;   // hundredths: the time that begins it
  std::string name;
  size_t tag_size = 0;      // of the ID3v2 tag before its header frame
  OutputFile out;
  std::vector<uint8_t> header;
  // Written before the source's bytes: a silent frame when the delay needs
  // one, or the gapless start's settle frame rebuilt.
  std::vector<uint8_t> lead;
  int64_t first_offset = 0;   // source offset of its first source frame
  int64_t first_frame = 0;    // and that frame's number
  int64_t walked_to = 0;      // source bytes before this are walked
  int copy = -1;              // its copy of the source's bytes
  int64_t end_frame = kNever; // frames before this one are its
  int64_t end_offset = 0;
  SeekTable table;
  HeaderFrameFields fields;  // all but the music CRC, once it is walked
  int delay = 0;
  int64_t q_start = 0;        // gapless: encoder samples where it starts
  int64_t q_end = 0;          // and where it ends
  bool inexact = false;
};

// A source without a LAME header plays from the decoder's first sample.
int TimelineDelay(const WalkStream& stream) {
  return stream.lame ? stream.delay : -kDecoderDelay;
}

// What a split that names its tracks with texts, or tags them, knows
// before the walk: the name of every track it can make, and the frames of
// the source that every tag carries.
struct WalkTexts {
  std::vector<std::string> names;  // by track number; their count bounds N
  Id3v2Tag for_tracks;
};

// Names every track that the split of `job` can make, from its start time:
// each start the walk can open, up to the last that the audio's bytes could
// reach (every frame holds at least the bytes of the lowest bit rate).
SplitOutcome NameWalkedTracks(ByteSource& src, const WalkSplitJob& job,
                              const std::string& pattern,
                              std::vector<std::string>* names, std::string* failed) {
  names->clear();
  uint8_t head[4];
  FrameHeader first;
  if (src.ReadAt(job.stream.audio_begin, head, 4) != 4 || !ParseFrameHeader(head, &first) ||
      first.layer != kLayer3 || first.bitrate_index == 0) {
    return SplitOutcome::kCompleted;  // the walk refuses it
  }
  FrameHeader lowest = first;
  lowest.bitrate_index = 1;
  lowest.padding = false;
  const int spf = SamplesPerFrame(first);
  const int64_t most_frames =
      (job.stream.audio_end - job.stream.audio_begin) / std::max(FrameLength(lowest), 1) + 1;
  StartPlan plan(job, spf, SampleRateHz(first), TimelineDelay(job.stream));
  std::vector<uint64_t> starts;
  PlannedStart s;
  while (plan.Next(&s)) {
    const bool reached = job.gapless ? s.q < most_frames * spf : s.trigger < most_frames;
    if (!starts.empty() && !reached) break;
    starts.push_back(static_cast<uint64_t>(s.hundredths));
  }
  return NameTracks(job.split, pattern, starts, names, failed);
}

class Walk {
 public:
  Walk(const WalkSplitJob& job, RunControl* control, File& source,
       const std::string& pattern, const FileIdentity& source_id,
       const uint8_t* tag, bool has_tag, const WalkTexts* texts)
      : job_(job),
        stream_(job.stream),
        control_(control),
        source_(source),
        pattern_(pattern),
        source_id_(source_id),
        tag_(tag),
        has_tag_(has_tag),
        texts_(texts) {}

  WalkSplitResult Run();

 private:
  WalkSplitResult Ended(SplitOutcome outcome, std::string path = "",
                        std::string reason = "") {
    // The tracks that the walk closed are complete once their copies are;
    // the first that fails, and every track after it, is not kept, and a
    // cancelled split that fails there ends as failed. A program that quits
    // does not wait: the tracks still being copied are removed.
    if (copier_) {
      std::string failed;
      std::string why;
      if (outcome != SplitOutcome::kAborted && !CompleteClosed(true, &failed, &why) &&
          (outcome == SplitOutcome::kCancelled || outcome == SplitOutcome::kCompleted)) {
        outcome = SplitOutcome::kFileError;
        path = failed;
        reason = why;
      }
      copier_->Stop();
    }
    for (auto& t : closing_) t->out.Discard();
    for (auto& t : open_) t->out.Discard();
    // A split that ends early keeps the tracks it finished, as the tracks
    // written before a failure stay; their tags count the most tracks it
    // could make.
    for (auto& t : finished_) {
      if (t->out.Commit()) {
        control_->UnitDone(t->number, t->name);
        ++written_;
      }
    }
    open_.clear();
    closing_.clear();
    finished_.clear();
    WalkSplitResult r;
    r.split.outcome = outcome;
    r.split.tracks_written = written_;
    r.split.failed_path = path;
    r.split.failed_reason = reason;
    r.inexact_starts = inexact_;
    r.short_tracks = short_;
    r.frames = frame_index_;
    // The times' timeline: the decoded one with --gapless, else the frames'.
    const int64_t samples = frame_index_ * spf_ - (job_.gapless ? delay_ + padding_ : 0);
    // A gapless time before the last sample starts a track: the length is
    // rounded up, so that such a time lies before it.
    const int64_t up = job_.gapless ? sample_rate_ - 1 : 0;
    r.length_hundredths =
        sample_rate_ > 0 ? (std::max<int64_t>(samples, 0) * 100 + up) / sample_rate_ : 0;
    return r;
  }
  // Plans the next track: where it starts and which frame opens it.
  void PlanNext();
  bool OpenNext(std::string* failed);
  // Frame `index`, walked, rebuilt to hold its own main data from the
  // `back` frames before it (mp3/frame_rebuild.h); false when it cannot be.
  bool RebuildFrame(int64_t index, int back, std::vector<uint8_t>* rebuilt);
  // How many of the walked frames right before frame `index` its main data
  // reaches into; -1 when it reaches before the frames still kept.
  int FramesReachedBack(int64_t index) const;
  // Frames that a gapless track opening now starts before its settle
  // frame: as many as a track shorter than kFewestFrames needs beyond
  // those its padding can take in after its end, as far as the delay field
  // reaches.
  int64_t LeadingFramesToAdd() const;
  // The track's bytes up to `upto` are walked: its copy may go on to there.
  void Flush(OpenTrack& t, int64_t upto);
  // Ends the open track `index` at `end_offset` and settles its header
  // frame; it is complete when its copy is.
  void Finish(size_t index, int64_t end_offset, int padding);
  // Completes the finished tracks, in order, whose copies are over (with
  // `wait`, all of them); a tagged one then waits for the number of tracks.
  // False at the first that fails, with the file and the system's reason.
  bool CompleteClosed(bool wait, std::string* failed, std::string* reason);
  // Writes the header frame, with the CRC of the copied bytes, and the
  // ID3v1 tag; puts the track in place unless it is tagged.
  bool Complete(OpenTrack& t, uint16_t music_crc, std::string* failed);
  // A copy that failed, if any: false with the file it failed on.
  bool CopiesHold(std::string* failed, std::string* reason);
  // Waits until at most `most` tracks are behind the walk, completing them,
  // asking the control whether to stop and telling it how far the copies
  // are. False with the outcome (aborted, or a file error) to end with.
  bool CatchUp(size_t most, SplitOutcome* outcome, std::string* failed, std::string* reason);
  void ReportProgress();
  // Writes the waiting tracks' tags, now that their number is known, and
  // puts them in place.
  bool CommitTagged(std::string* failed);

  const WalkSplitJob& job_;
  const WalkStream& stream_;
  RunControl* control_;
  File& source_;
  const std::string& pattern_;
  FileIdentity source_id_;
  const uint8_t* tag_;
  bool has_tag_;
  const WalkTexts* texts_;  // null without names from texts or tags
  std::unique_ptr<StartPlan> plan_;

  FrameHeader first_{};
  uint8_t first_bytes_[4] = {};
  int spf_ = 1152;
  int64_t sample_rate_ = 44100;
  int delay_ = 0;    // the source's, on the timeline of the decoder
  int padding_ = 0;

  WalkedFrame ring_[kRing];
  int64_t frame_index_ = 0;

  // The next track not yet open.
  bool next_exists_ = false;
  int next_number_ = 0;
  int64_t next_start_ = 0;    // its time, in hundredths
  int64_t next_q_ = 0;        // its first sample, on the encoder's timeline
  int64_t next_trigger_ = 0;  // the frame at which it opens

  std::vector<std::unique_ptr<OpenTrack>> open_;
  std::deque<std::unique_ptr<OpenTrack>> closing_;     // walked, copies running
  bool broken_ = false;  // a closed track failed: none after it is kept
  bool cancelling_ = false;  // no track opens: the open ones end, then the run
  int64_t reported_ = 0;     // the progress told so far
  std::vector<std::unique_ptr<OpenTrack>> finished_;  // tagged, not yet in place
  int written_ = 0;
  std::vector<int> inexact_;
  std::vector<int> short_;
  // The source is walked once, a block at a time; the copier brings each
  // track's bytes into its file behind the walk. Declared last, it stops
  // before the tracks' files close.
  std::unique_ptr<TrackCopier> copier_;
};

void Walk::PlanNext() {
  PlannedStart start;
  next_exists_ = plan_->Next(&start);
  next_start_ = start.hundredths;
  next_q_ = start.q;
  next_trigger_ = start.trigger;
  if (!next_exists_) return;
  if (!open_.empty()) {
    OpenTrack& before = *open_.back();
    before.end_frame = job_.gapless ? FramesBefore(next_q_, spf_) : next_trigger_;
    before.q_end = next_q_;
    // ffprobe takes a stream of fewer than 7 frames for some other format
    // as readily as for MP3: a short gapless track takes in the frames
    // after its end, which its padding drops, as far as the field reaches
    // (and frames before its start: LeadingFramesToAdd).
    const int64_t fewest =
        before.first_frame + kFewestFrames - 1 - (before.lead.empty() ? 0 : 1);
    while (job_.gapless && before.end_frame < fewest &&
           (before.end_frame + 1) * spf_ - next_q_ <= kLameFieldMax) {
      ++before.end_frame;
    }
  }
}

void Walk::Flush(OpenTrack& t, int64_t upto) {
  if (upto <= t.walked_to) return;
  t.walked_to = upto;
  copier_->Allow(t.copy, upto);
}

int Walk::FramesReachedBack(int64_t index) const {
  int capacities[kRing];
  // The ring keeps the frames up to the one being walked.
  const int available =
      static_cast<int>(std::min<int64_t>(index, kRing - 1 - (frame_index_ - index)));
  for (int i = 0; i < available; ++i) {
    capacities[i] = ring_[(index - 1 - i) % kRing].capacity;
  }
  return FramesReached(ring_[index % kRing].data_begin, capacities, std::max(available, 0));
}

int64_t Walk::LeadingFramesToAdd() const {
  StartPlan peek = *plan_;
  PlannedStart after;
  if (!peek.Next(&after)) return 0;  // the last track: its end is not known yet
  // The frames after the end that the padding can take in (PlanNext).
  int64_t end = FramesBefore(after.q, spf_);
  while (end - next_trigger_ < kFewestFrames - 1 && (end + 1) * spf_ - after.q <= kLameFieldMax) {
    ++end;
  }
  const int64_t frames = end - next_trigger_;
  int64_t added = 0;
  while (frames + added < kFewestFrames - 1 && next_trigger_ - added > 0 &&
         next_q_ - (next_trigger_ - added - 1) * spf_ <= kLameFieldMax &&
         added + 1 < kRing / 2) {
    ++added;
  }
  return added;
}

bool Walk::RebuildFrame(int64_t index, int back, std::vector<uint8_t>* rebuilt) {
  // A few frames, read again: the walk keeps only where they are.
  const WalkedFrame& frame = ring_[index % kRing];
  const int64_t from = ring_[(index - back) % kRing].offset;
  const int64_t next = frame.offset + frame.length;
  std::vector<uint8_t> bytes(static_cast<size_t>(next - from) + kFrameHeaderSize +
                             kFrameCrcSize + 2);
  const int64_t got = source_.ReadAt(from, bytes.data(), bytes.size());
  if (got < next - from) return false;
  FrameBytes frames[kRing];
  for (int i = 0; i <= back; ++i) {
    const WalkedFrame& w = ring_[(index - back + i) % kRing];
    frames[i].bytes = bytes.data() + (w.offset - from);
    frames[i].length = w.length;
  }
  // The next frame's main_data_begin tells how much of the reservoir it
  // reads; without a frame there, all of it is kept.
  const uint8_t* after = bytes.data() + (next - from);
  FrameHeader h;
  int next_begin = -1;
  if (got == static_cast<int64_t>(bytes.size()) && ParseFrameHeader(after, &h) &&
      SameStream(h, first_) && h.layer == kLayer3 && h.bitrate_index != 0) {
    next_begin = ReadMainDataBegin(after, bytes.size() - static_cast<size_t>(next - from), h);
  }
  *rebuilt = RebuildWithOwnMainData(frames, back + 1, next_begin);
  return !rebuilt->empty();
}

bool Walk::OpenNext(std::string* failed) {
  auto t = std::make_unique<OpenTrack>();
  t->number = next_number_++;
  t->start_time = next_start_;
  if (texts_ != nullptr) {
    // Every name the split can give was checked before the first track.
    if (static_cast<size_t>(t->number) >= texts_->names.size()) {
      *failed = job_.split.source;
      return false;
    }
    t->name = texts_->names[t->number];
  } else {
    t->name = BuildTrackFileName(pattern_, job_.split.source, t->number);
  }
  if (t->name.size() > kMaxPath) {
    *failed = t->name;
    return false;
  }
  FileIdentity existing;
  if (PathIdentity(t->name, &existing) && existing == source_id_) {
    *failed = t->name;
    return false;
  }
  // The first frame of the track: for a gapless start, the settle frame
  // (or, for a short track, an earlier one) rebuilt to hold its own main
  // data, else the earliest whose main data the settle frame's reaches
  // into.
  int64_t first = next_trigger_;
  if (job_.gapless && t->number > 0) {
    const int64_t start = first - LeadingFramesToAdd();
    const WalkedFrame& opening = ring_[start % kRing];
    const int back = FramesReachedBack(start);
    if (back == 0) {
      first = start;
    } else if (back > 0 && RebuildFrame(start, back, &t->lead)) {
      // It holds its own main data now: the track needs no frame before
      // it, and the source's bytes follow from the next one.
      first = start;
      t->first_frame = first + 1;
      t->first_offset = opening.offset + opening.length;
    } else {
      const int reach = FramesReachedBack(first);
      const int available = static_cast<int>(std::min<int64_t>(first, kRing - 1));
      first -= reach < 0 ? available : reach;
      // Reaching before the stream's first frame is no loss: the source
      // decodes its own start that way.
      if (reach < 0 && first > 0) t->inexact = true;
      while (next_q_ - first * spf_ > kLameFieldMax) {
        ++first;
        t->inexact = true;
      }
    }
    t->delay = static_cast<int>(next_q_ - first * spf_);
    if (t->inexact) inexact_.push_back(t->number + 1);
  } else if (job_.gapless) {
    t->delay = delay_;
  } else {
    t->delay = t->number == 0 ? stream_.delay : 0;
  }
  if (job_.gapless && t->delay < 0) {
    // Only within the decoder's delay of a source without a LAME header: a
    // silent frame in front gives the decoder the samples it skips.
    t->lead = SilentFrameFor(first_bytes_);
    t->delay += spf_;
  }
  t->q_start = next_q_;
  if (t->first_frame == 0) {
    t->first_frame = first;
    t->first_offset = ring_[first % kRing].offset;
  }
  t->walked_to = t->first_offset;

  control_->UnitStarted(t->number, t->name);
  FileIdentity ignored;
  if (!t->out.Open(t->name, PathIdentity(t->name, &ignored))) {
    *failed = t->name;
    return false;
  }
  t->header = HeaderFrameFor(first_bytes_, !stream_.vbr);
  File& file = t->out.file();
  // The tag holds the most tracks there can be for now; it is written
  // again, as long, once their number is known.
  std::string tag;
  if (job_.split.tags) {
    tag = TagOfTrack(job_.split, texts_->for_tracks, t->number,
                     static_cast<int>(texts_->names.size()), t->start_time);
    t->tag_size = tag.size();
  }
  if (t->header.empty() || !file.Write(tag.data(), tag.size()) ||
      !file.Write(t->header.data(), t->header.size()) ||
      (!t->lead.empty() && !file.Write(t->lead.data(), t->lead.size()))) {
    t->out.Discard();
    *failed = t->name;
    return false;
  }
  const uint64_t lead = t->header.size() + t->lead.size();
  if (!t->lead.empty()) t->table.Add(t->header.size());
  for (int64_t k = t->first_frame; k < next_trigger_; ++k) {
    t->table.Add(lead + static_cast<uint64_t>(ring_[k % kRing].offset - t->first_offset));
  }
  t->copy = copier_->Add(&file, t->first_offset, Crc16(0, t->lead.data(), t->lead.size()));
  open_.push_back(std::move(t));
  PlanNext();
  return true;
}

void Walk::Finish(size_t index, int64_t end_offset, int padding) {
  OpenTrack& t = *open_[index];
  Flush(t, end_offset);
  copier_->Close(t.copy, end_offset);
  HeaderFrameFields& f = t.fields;
  f.vbr = stream_.vbr;
  f.frames = static_cast<uint32_t>(t.table.frames());
  f.bytes = t.header.size() + t.lead.size() +
            static_cast<uint64_t>(end_offset - t.first_offset);
  t.table.Write(f.bytes, f.toc);
  f.quality = stream_.quality;
  // A plain track after the first has no LAME extension and no frame
  // count: a decoder that reads either (ffmpeg the one, mpg123 both) drops
  // its own delay at the start, samples that the track before did play.
  // The last track then cannot state the source's padding, and plays it,
  // as a cut of a constant bit rate does.
  f.lame_extension = job_.gapless || (stream_.lame && t.number == 0);
  f.frame_count = job_.gapless || t.number == 0;
  memcpy(f.lame, stream_.lame_extension, kLameExtensionSize);
  f.delay = t.delay;
  f.padding = padding;
  if (job_.gapless) {
    // ffmpeg's demuxer tells the decoder both the start's skip and the
    // end's drop on the packet that holds the end, and that skip (0 after
    // the first packet) replaces what was left of the start's.
    const int64_t skip = t.delay + kDecoderDelay;
    const int64_t samples = static_cast<int64_t>(f.frames) * spf_ - t.delay - padding;
    const int64_t rest = skip % spf_;
    if (rest > 0 && skip >= spf_ && samples > 0 && samples <= spf_ - rest) {
      short_.push_back(t.number + 1);
    }
  }
  closing_.push_back(std::move(open_[index]));
  open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(index));
}

bool Walk::Complete(OpenTrack& t, uint16_t music_crc, std::string* failed) {
  File& file = t.out.file();
  t.fields.music_crc = music_crc;
  if (!FillHeaderFrame(t.fields, &t.header) || (has_tag_ && !file.Write(tag_, kTagSize)) ||
      !file.WriteAt(static_cast<int64_t>(t.tag_size), t.header.data(), t.header.size())) {
    *failed = t.name;
    return false;
  }
  if (job_.split.tags) return true;
  if (!t.out.Commit()) {
    *failed = t.name;
    return false;
  }
  control_->UnitDone(t.number, t.name);
  ++written_;
  return true;
}

bool Walk::CompleteClosed(bool wait, std::string* failed, std::string* reason) {
  // After a failure no later track may be put in place.
  if (broken_) return false;
  while (!closing_.empty() && !broken_) {
    OpenTrack& t = *closing_.front();
    const TrackCopier::Result r = wait ? copier_->Wait(t.copy) : copier_->Peek(t.copy);
    if (!r.over) return true;
    if (r.copy != File::kCopied) {
      *failed = r.copy == File::kWriteError ? t.name : job_.split.source;
      *reason = r.reason;
      broken_ = true;
    } else if (!Complete(t, r.crc, failed)) {
      *reason = LastFileError();
      broken_ = true;
    }
    if (broken_) return false;
    if (job_.split.tags) finished_.push_back(std::move(closing_.front()));
    closing_.pop_front();
  }
  return true;
}

bool Walk::CatchUp(size_t most, SplitOutcome* outcome, std::string* failed,
                   std::string* reason) {
  // Polled often enough for a quitting program, seldom enough to cost
  // nothing.
  constexpr int kPollMs = 50;
  for (;;) {
    if (!CompleteClosed(false, failed, reason)) {
      *outcome = SplitOutcome::kFileError;
      return false;
    }
    if (closing_.size() <= most) return true;
    copier_->WaitFor(closing_.front()->copy, kPollMs);
    if (control_->ShouldAbort()) {
      *outcome = SplitOutcome::kAborted;
      return false;
    }
    ReportProgress();
  }
}

void Walk::ReportProgress() {
  // How far the copies are: the earliest track not yet complete.
  const OpenTrack* t = !closing_.empty() ? closing_.front().get()
                       : !open_.empty()  ? open_.front().get()
                                         : nullptr;
  const int64_t at = t != nullptr ? copier_->Peek(t->copy).copied_to : stream_.audio_end;
  reported_ = std::max(reported_, std::min(at, stream_.audio_end) - stream_.audio_begin);
  control_->Progress(reported_, stream_.audio_end - stream_.audio_begin);
}

bool Walk::CopiesHold(std::string* failed, std::string* reason) {
  const int bad = copier_->FirstFailed();
  if (bad < 0) return true;
  auto is_bad = [bad](const std::unique_ptr<OpenTrack>& t) { return t->copy == bad; };
  auto in_open = std::find_if(open_.begin(), open_.end(), is_bad);
  auto in_closing = std::find_if(closing_.begin(), closing_.end(), is_bad);
  const OpenTrack* t = in_open != open_.end()         ? in_open->get()
                       : in_closing != closing_.end() ? in_closing->get()
                                                      : nullptr;
  const TrackCopier::Result r = copier_->Peek(bad);
  *failed = t != nullptr && r.copy == File::kWriteError ? t->name : job_.split.source;
  *reason = r.reason;
  return false;
}

bool Walk::CommitTagged(std::string* failed) {
  const int count = static_cast<int>(finished_.size());
  for (auto& t : finished_) {
    std::string tag = TagOfTrack(job_.split, texts_->for_tracks, t->number, count,
                                 t->start_time);
    if (!PadId3v2(t->tag_size, &tag) || !t->out.file().WriteAt(0, tag.data(), tag.size()) ||
        !t->out.Commit()) {
      t->out.Discard();
      *failed = t->name;
      return false;
    }
    control_->UnitDone(t->number, t->name);
    ++written_;
  }
  finished_.clear();
  return true;
}

WalkSplitResult Walk::Run() {
  int64_t end = stream_.audio_end;
  int64_t pos = stream_.audio_begin;
  uint8_t head[4];
  if (pos < 0 || pos + 4 > end || source_.ReadAt(pos, head, 4) != 4 ||
      !ParseFrameHeader(head, &first_) || first_.layer != kLayer3 ||
      first_.bitrate_index == 0) {
    return Ended(SplitOutcome::kFileError, job_.split.source);
  }
  memcpy(first_bytes_, head, 4);
  spf_ = SamplesPerFrame(first_);
  sample_rate_ = SampleRateHz(first_);
  delay_ = TimelineDelay(stream_);
  // Decoders stop where the frames' output does (mp3/gapless_timeline.h).
  padding_ = stream_.lame ? EffectivePadding(stream_.padding) : kDecoderDelay;

  plan_ = std::make_unique<StartPlan>(job_, spf_, sample_rate_, delay_);
  control_->Started();
  copier_ = std::make_unique<TrackCopier>(source_, TrackCopier::Workers());
  PlanNext();
  std::string failed;
  std::string reason;
  FrameWalk walk(source_, pos, end, first_);
  SplitOutcome outcome = SplitOutcome::kCompleted;
  while (walk.Read() && !(cancelling_ && open_.empty())) {
    if (control_->ShouldAbort()) return Ended(SplitOutcome::kAborted);
    WalkFrame frame;
    while (walk.Next(&frame)) {
      // The frame's events: tracks that end before it, tracks it opens.
      for (size_t i = 0; i < open_.size();) {
        OpenTrack& t = *open_[i];
        if (t.end_frame != frame_index_) {
          ++i;
          continue;
        }
        const int padding = job_.gapless
                                ? static_cast<int>(t.end_frame * spf_ - t.q_end)
                                : 0;
        Finish(i, frame.offset, padding);
        if (!CatchUp(kMostClosing, &outcome, &failed, &reason)) {
          return Ended(outcome, failed, reason);
        }
      }
      // A cancelled split ends once its open tracks have.
      if (cancelling_ && open_.empty()) break;
      WalkedFrame& w = ring_[frame_index_ % kRing];
      w.offset = frame.offset;
      w.length = frame.length;
      if (job_.gapless) {
        w.capacity = MainDataCapacity(frame.header, frame.length);
        w.data_begin =
            std::max(0, ReadMainDataBegin(frame.bytes, frame.available, frame.header));
      }
      while (next_exists_ && next_trigger_ == frame_index_) {
        if (!control_->ShouldContinue()) {
          cancelling_ = true;
          next_exists_ = false;
          break;
        }
        if (!OpenNext(&failed)) {
          return Ended(failed.size() > kMaxPath ? SplitOutcome::kNameTooLong
                                                : SplitOutcome::kFileError,
                       failed);
        }
      }
      for (auto& t : open_) {
        if (frame_index_ < t->first_frame) continue;
        t->table.Add(t->header.size() + t->lead.size() +
                     static_cast<uint64_t>(frame.offset - t->first_offset));
      }
      ++frame_index_;
    }
    for (auto& t : open_) Flush(*t, walk.walked_end());
    // The walk waits for the copies only when too many tracks are behind.
    if (!CopiesHold(&failed, &reason)) return Ended(SplitOutcome::kFileError, failed, reason);
    if (!CatchUp(kMostClosing, &outcome, &failed, &reason)) {
      return Ended(outcome, failed, reason);
    }
    ReportProgress();
  }
  if (walk.failed()) return Ended(SplitOutcome::kFileError, job_.split.source);
  if (cancelling_ && open_.empty()) {
    if (!CatchUp(0, &outcome, &failed, &reason)) return Ended(outcome, failed, reason);
    return Ended(SplitOutcome::kCancelled);
  }
  end = walk.end();

  // The audio has ended. A gapless track that starts at or past the last
  // decoded sample holds none of them and is no track; the one before it
  // is the last, and ends where the source does.
  const int64_t decoded_end = frame_index_ * spf_ - padding_;
  while (job_.gapless && open_.size() > 1 &&
         open_.back()->q_start >= decoded_end) {
    OpenTrack& t = *open_.back();
    copier_->Close(t.copy, t.walked_to);
    copier_->Wait(t.copy);
    t.out.Discard();
    if (!inexact_.empty() && inexact_.back() == t.number + 1) inexact_.pop_back();
    open_.pop_back();
  }
  while (!open_.empty()) {
    OpenTrack& t = *open_.front();
    int padding = 0;
    if (open_.size() == 1) {
      padding = job_.gapless ? padding_ : stream_.padding;
    } else if (job_.gapless) {
      padding = static_cast<int>(std::min(t.end_frame, frame_index_) * spf_ - t.q_end);
    }
    Finish(0, end, padding);
  }
  if (!CatchUp(0, &outcome, &failed, &reason)) return Ended(outcome, failed, reason);
  if (cancelling_) return Ended(SplitOutcome::kCancelled);
  ReportProgress();
  if (!CommitTagged(&failed)) return Ended(SplitOutcome::kFileError, failed);
  return Ended(SplitOutcome::kCompleted);
}

}  // namespace

bool MapWalkStream(ByteSource& src, WalkStream* stream) {
  *stream = WalkStream();
  StreamMap map;
  if (MapStream(src, &map) != MapStatus::kOk) return false;
  const FrameHeader& h = map.audio_header;
  if (map.audio_begin >= map.audio_end || h.layer != kLayer3 ||
      h.bitrate_index == 0) {
    return false;
  }
  stream->audio_begin = map.audio_begin;
  stream->audio_end = map.audio_end;
  stream->id3v1_offset = map.id3v1_offset;
  const HeaderFrame& header = map.header_frame;
  stream->vbr = header.variable() || map.bit_rates_vary;
  if (header.quality >= 0) stream->quality = static_cast<uint32_t>(header.quality);
  if (header.lame) {
    memcpy(stream->lame_extension, header.lame_bytes, kLameExtensionSize);
    stream->lame = true;
    stream->delay = header.encoder_delay;
    stream->padding = header.encoder_padding;
  }
  return true;
}

bool CountWalkFrames(ByteSource& src, const WalkStream& stream, WalkCount* count) {
  *count = WalkCount();
  uint8_t head[4];
  FrameHeader first;
  if (src.ReadAt(stream.audio_begin, head, 4) != 4 || !ParseFrameHeader(head, &first) ||
      first.layer != kLayer3 || first.bitrate_index == 0) {
    return false;
  }
  FrameWalk walk(src, stream.audio_begin, stream.audio_end, first);
  WalkFrame frame;
  while (walk.Read()) {
    while (walk.Next(&frame)) {
    }
  }
  if (walk.failed() || walk.frames() == 0) return false;
  count->frames = walk.frames();
  count->sample_rate_hz = SampleRateHz(first);
  count->samples = count->frames * SamplesPerFrame(first);
  count->hundredths = count->samples * 100 / count->sample_rate_hz;
  return true;
}

WalkSplitResult RunWalkSplit(const WalkSplitJob& job, RunControl* control) {
  RunControl no_control;
  if (control == nullptr) control = &no_control;
  WalkSplitResult r;
  const SplitJob& split = job.split;
  auto ended = [&r](SplitOutcome outcome, const std::string& path = "") {
    r.split.outcome = outcome;
    r.split.failed_path = path;
    return r;
  };
  std::string pattern;
  const SplitOutcome checked = CheckSplitJob(split, &pattern);
  if (checked != SplitOutcome::kCompleted) return ended(checked);
  File source;
  FileIdentity source_id;
  if (!source.OpenForRead(split.source) || !source.Identity(&source_id)) {
    return ended(SplitOutcome::kFileError, split.source);
  }
  uint8_t tag[kTagSize] = {};
  const bool has_tag =
      job.stream.id3v1_offset >= 0 &&
      source.ReadAt(job.stream.id3v1_offset, tag, kTagSize) == static_cast<int64_t>(kTagSize);
  // Names from texts, and tags, are settled before anything is written.
  std::unique_ptr<WalkTexts> texts;
  if (split.track_texts || split.tags) {
    texts = std::make_unique<WalkTexts>();
    std::string failed;
    const SplitOutcome named = NameWalkedTracks(source, job, pattern, &texts->names, &failed);
    if (named != SplitOutcome::kCompleted) return ended(named, failed);
    StreamMap map;
    const std::string id3v1 = has_tag ? std::string(reinterpret_cast<char*>(tag), kTagSize) : "";
    std::string reason;
    if (split.tags && (MapTags(source, &map) != MapStatus::kOk ||
                       !ReadTagsForTracks(source, map, id3v1, &texts->for_tracks, &reason))) {
      r.split.failed_reason = reason;
      return ended(SplitOutcome::kFileError, split.source);
    }
  }
  std::string reason;
  if (!MakeOutputFolder(split, &reason)) {
    r.split.failed_reason = reason;
    return ended(SplitOutcome::kFileError, split.output_folder);
  }
  Walk walk(job, control, source, pattern, source_id, tag, has_tag, texts.get());
  return walk.Run();
}
