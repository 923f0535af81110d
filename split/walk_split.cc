#include "split/walk_split.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "base/reasons.h"
#include "mp3/frame_header.h"
#include "mp3/frame_rebuild.h"
#include "mp3/frame_walk.h"
#include "mp3/gapless_timeline.h"
#include "mp3/reservoir.h"
#include "mp3/stream_map.h"
#include "platform/file.h"
#include "split/track_preparation.h"
#include "split/walk_tracks.h"

namespace {

// Frames, the header frame included, that make ffprobe sure of MP3.
constexpr int64_t kFewestFrames = 7;

struct WalkedFrame {
  int64_t offset = 0;
  int length = 0;
  int capacity = 0;     // main data bytes it holds
  int data_begin = 0;   // its main_data_begin
};

// The starts of the tracks in hundredths: 0, then each listed time after
// the one before (or every multiple of the first time, with split_equal);
// and each in microseconds where the job gives it finer, else -1.
class TrackStarts {
 public:
  explicit TrackStarts(const SplitJob& job) : job_(job) {}
  // The start of the next track; false when there is none.
  bool Next(int64_t* hundredths, int64_t* micros) {
    if (count_++ == 0) {
      *hundredths = last_ = 0;
      *micros = job_.first_start_us;
      return true;
    }
    if (job_.split_equal) {
      if (job_.times.empty() || job_.times[0] == 0) return false;
      *hundredths = last_ = last_ + job_.times[0];
      *micros = -1;
      return true;
    }
    while (next_ < job_.times.size()) {
      const size_t at = next_++;
      const int64_t t = job_.times[at];
      if (t > last_) {
        *hundredths = last_ = t;
        *micros = at < job_.exact_times_us.size() ? job_.exact_times_us[at] : -1;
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
  StartPlan(const SplitJob& job, int spf, int64_t sample_rate, int delay)
      : job_(job), starts_(job), spf_(spf), rate_(sample_rate), delay_(delay) {}
  // The next track's start; false when there is none.
  bool Next(PlannedStart* s) {
    int64_t hundredths = 0;
    int64_t micros = 0;
    while (starts_.Next(&hundredths, &micros)) {
      const bool first = count_++ == 0;
      s->hundredths = hundredths;
      if (job_.gapless) {
        // The first track starts where the source does, with its delay.
        s->q = (micros >= 0 ? (micros * rate_ + 500000) / 1000000 : SampleOf(hundredths)) +
               delay_;
        s->trigger = first && micros == 0 ? 0 : SettleFrame(s->q, spf_);
        return true;
      }
      // The first frame that starts at or after the time; a time in the
      // frame of the track before makes no cut.
      const int64_t at = micros >= 0 ? micros : hundredths * 10000;
      s->trigger = (at * rate_ + 1000000LL * spf_ - 1) / (1000000LL * spf_);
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
    for (const CueTrack& t : job_.sheet_tracks) {
      if (t.start == hundredths && t.index_frames >= 0) {
        return (t.index_frames * rate_ * 2 + 75) / 150;
      }
    }
    return (hundredths * rate_ + 50) / 100;
  }

  const SplitJob& job_;
  TrackStarts starts_;
  int spf_;
  int64_t rate_;
  int delay_;
  int64_t count_ = 0;
  int64_t last_trigger_ = 0;
};

// A source without a LAME header plays from the decoder's first sample.
int TimelineDelay(const WalkStream& stream) {
  return stream.lame ? stream.delay : -kDecoderDelay;
}

// Decoders stop where the frames' output does (mp3/gapless_timeline.h).
int TimelinePadding(const WalkStream& stream) {
  return stream.lame ? EffectivePadding(stream.padding) : kDecoderDelay;
}

// The start times of the tracks that the split of `job` makes of a stream
// of `frames` audio frames, as the walk opens them (TrackOpener::OpenNext) and
// drops a gapless one past the last decoded sample (FrameLoop::EndAudio).
std::vector<uint64_t> TrackStartTimes(const SplitJob& job, const WalkStream& stream,
                                      const FrameHeader& first, int64_t frames) {
  const int spf = SamplesPerFrame(first);
  const int64_t decoded_end = frames * spf - TimelinePadding(stream);
  StartPlan plan(job, spf, SampleRateHz(first), TimelineDelay(stream));
  std::vector<uint64_t> starts;
  PlannedStart s;
  while (plan.Next(&s)) {
    const bool made = s.trigger < frames && (!job.gapless || s.q < decoded_end);
    if (!starts.empty() && !made) break;
    starts.push_back(static_cast<uint64_t>(s.hundredths));
  }
  return starts;
}

// The first audio frame's header; false when the walk cannot start there.
bool FirstWalkHeader(ByteSource& src, const WalkStream& stream, FrameHeader* first,
                     uint8_t bytes[4]) {
  return stream.audio_begin >= 0 && stream.audio_begin + 4 <= stream.audio_end &&
         src.ReadAt(stream.audio_begin, bytes, 4) == 4 && ParseFrameHeader(bytes, first) &&
         IsListedLayer3(*first);
}

// Where a gapless track's frames begin (mp3/gapless_timeline.h): the walk
// tells it every frame as it passes, and it keeps those behind the walk
// that a start can reach back to, frame k at k modulo their number
// (FramesBehind).
struct GaplessStart {
  enum class Kind { kExact, kRounded, kUnrebuilt };
  int64_t frame = 0;             // the first frame of the track's timeline
  std::vector<uint8_t> rebuilt;  // that frame rebuilt, or empty
  Kind kind = Kind::kExact;
};

class StartPlacer {
 public:
  StartPlacer(ByteSource& file, const FrameHeader& first, int64_t mpg123_first)
      : file_(file),
        first_(first),
        spf_(SamplesPerFrame(first)),
        mpg123_first_(mpg123_first),
        ring_(static_cast<size_t>(FramesBehind(first))) {}

  // The walk is at frame `index`, the one after those told before; with
  // `reservoir`, where its main data lies is kept too.
  void Walked(int64_t index, const WalkFrame& frame, bool reservoir) {
    walked_ = index + 1;
    WalkedFrame& w = Ring(index);
    w.offset = frame.offset;
    w.length = frame.length;
    if (!reservoir) return;
    FrameHeader h;
    ParseFrameHeader(frame.bytes, &h);
    w.capacity = MainDataCapacity(h, frame.length);
    w.data_begin = std::max(0, ReadMainDataBegin(frame.bytes, frame.available, h));
  }
  const WalkedFrame& Frame(int64_t k) const { return Ring(k); }

  // The start of a gapless track from encoder sample `q` whose settle
  // frame is the one being walked: that frame or one before it, rebuilt to
  // hold its own main data (or whole frames from where that begins, where
  // no bit rate holds it), as far as the delay field reaches; the last of
  // those that best give a track shorter than kFewestFrames those frames,
  // up to `end` (the last frame its padding can take in after its end,
  // kNoFrame when not known), and let mpg123 decode it to the source's bits.
  // False when none can: its main data reaches back further than the delay
  // field can skip.
  bool Place(int64_t q, int64_t end, GaplessStart* start) const;
  // For a start that cannot be placed: the earliest frame that the main
  // data of the settle frame reaches into, as far as the frames kept go; a
  // start that reaches before them is `inexact`, unless that is the
  // stream's start.
  int64_t Reach(bool* inexact) const;
  // Silent frames that a gapless track of `delay` opens with: within the
  // decoder's delay of a source without a LAME header, for the samples the
  // decoder skips; with `short_first` (a first track from the stream's
  // start), as many more as its delay field and mpg123's lead-in allow for
  // kFewestFrames up to `end`.
  int SilentFrames(int delay, bool short_first, int64_t end) const;

 private:
  WalkedFrame& Ring(int64_t k) { return ring_[static_cast<size_t>(k) % ring_.size()]; }
  const WalkedFrame& Ring(int64_t k) const {
    return ring_[static_cast<size_t>(k) % ring_.size()];
  }
  // How many of the walked frames right before frame `index` its main data
  // reaches into; -1 when it reaches before the frames still kept.
  int FramesReachedBack(int64_t index) const;
  // Whether the main data of the frames after `s` up to the one being
  // walked begins where the track that opens with `s` (rebuilt, or whole
  // frames from `first`) holds it; an encoder lays main data out in order,
  // so that the frames after them begin later still.
  bool HoldsReservoirsFrom(int64_t s, int64_t first) const;
  // Frame `index`, walked, rebuilt to hold its own main data from the
  // `back` frames before it (mp3/frame_rebuild.h); false when it cannot be.
  bool RebuildFrame(int64_t index, int back, std::vector<uint8_t>* rebuilt) const;

  ByteSource& file_;
  FrameHeader first_;
  int spf_;
  int64_t mpg123_first_;  // the source's first frame that mpg123 decodes
  std::vector<WalkedFrame> ring_;
  int64_t walked_ = 0;  // frames told
};

int StartPlacer::FramesReachedBack(int64_t index) const {
  // The ring keeps the frames up to the one being walked.
  const int64_t last = walked_ - 1;
  const int available = static_cast<int>(std::max<int64_t>(
      std::min<int64_t>(index, static_cast<int64_t>(ring_.size()) - 1 - (last - index)), 0));
  std::vector<int> capacities(static_cast<size_t>(available) + 1);
  for (int i = 0; i < available; ++i) {
    capacities[static_cast<size_t>(i)] = Ring(index - 1 - i).capacity;
  }
  return FramesReached(Ring(index).data_begin, capacities.data(), available);
}

int StartPlacer::SilentFrames(int delay, bool short_first, int64_t end) const {
  // A silent frame leaves the decoder as it is at a stream's start; as
  // many as keep the source's frames at their place in mpg123's synthesis.
  const int period = SynthesisPeriod(first_, true);
  int frames = 0;
  while (delay + frames * spf_ < 0) frames += period;
  // The frames before a later track repeat the track before it, as a
  // gapless join expects: only a first track takes more.
  if (!short_first || end == kNoFrame) return frames;
  auto fits = [&](int more) {
    const int64_t skip = delay + static_cast<int64_t>(more) * spf_ + kDecoderDelay;
    return skip - kDecoderDelay <= kLameFieldMax && Mpg123FirstFrame(skip, spf_) == 0;
  };
  while (end + frames < kFewestFrames - 1 && fits(frames + period)) frames += period;
  return frames;
}

bool StartPlacer::HoldsReservoirsFrom(int64_t s, int64_t first) const {
  // The source starts as the track does.
  if (first == 0) return true;
  // Main data bytes from the start of frame `first`'s area: where the
  // track's main data begins (a rebuilt frame holds it from where its own
  // began), and where each frame's begins.
  const int64_t origin = first == s ? -Ring(s).data_begin : 0;
  int64_t area = 0;
  for (int64_t k = first; k < walked_ - 1; ++k) {
    area += Ring(k).capacity;
    if (k >= s && area - Ring(k + 1).data_begin < origin) return false;
  }
  return true;
}

bool StartPlacer::Place(int64_t q, int64_t end, GaplessStart* start) const {
  // mpg123 decodes from the frame `kMpg123LeadIn` before the one of the
  // first sample, or from the track's first, whichever is later: a track
  // that starts before that is not exact in mpg123.
  const int64_t lead_in = (q + kDecoderDelay) / spf_ - kMpg123LeadIn;
  const int avx = SynthesisPeriod(first_, false);
  const int sse = SynthesisPeriod(first_, true);
  auto in = [](int64_t k, int period) { return (k % period + period) % period == 0; };
  int best_score = -1;
  std::vector<uint8_t> lead;
  for (int64_t s = walked_ - 1; s >= 0 && q - s * spf_ <= kLameFieldMax; --s) {
    // Opened at s: s itself, rebuilt where its main data begins before it,
    // or else whole frames from where its main data begins. Reaching
    // before the stream's first frame is no loss: the source decodes its
    // own start that way.
    const int back = FramesReachedBack(s);
    const bool kept = walked_ <= static_cast<int64_t>(ring_.size());
    lead.clear();
    int64_t first = s;
    if (back < 0 && kept) {
      first = 0;
    } else if (back > 0 && !RebuildFrame(s, back, &lead)) {
      first = s - back;
    }
    if ((back < 0 && !kept) || q - first * spf_ > kLameFieldMax ||
        !HoldsReservoirsFrom(s, first) || first < lead_in) {
      continue;
    }
    // Whole frames, measured: mpg123 does not decode the first, whose main
    // data is missing, nor keep it for the frames after it; the frame after
    // it still reads its reservoir from it, the one after that does not.
    // In MPEG 2 mono such a start is out of step about as often as in it,
    // whatever its number.
    const int64_t decoded = std::max(first, lead_in) - mpg123_first_;
    const bool whole = first < s;
    const bool unsure = whole && avx > 2;
    const int score = (end - first >= kFewestFrames - 1 ? 8 : 0) +
                      (whole && s - first > 1 ? 0 : 4) + (in(decoded, avx) && !unsure ? 2 : 0) +
                      (in(decoded, sse) ? 1 : 0);
    if (score > best_score) {
      best_score = score;
      start->frame = first;
      start->rebuilt.swap(lead);
    }
  }
  if (best_score < 0) return false;
  start->kind = (best_score & 4) == 0   ? GaplessStart::Kind::kUnrebuilt
                : (best_score & 2) == 0 ? GaplessStart::Kind::kRounded
                                        : GaplessStart::Kind::kExact;
  return true;
}

int64_t StartPlacer::Reach(bool* inexact) const {
  const int64_t settle = walked_ - 1;
  const int reach = FramesReachedBack(settle);
  const int available =
      static_cast<int>(std::min<int64_t>(settle, static_cast<int64_t>(ring_.size()) - 1));
  const int64_t first = settle - (reach < 0 ? available : reach);
  // Reaching before the stream's first frame is no loss: the source
  // decodes its own start that way.
  *inexact = reach < 0 && first > 0;
  return first;
}

bool StartPlacer::RebuildFrame(int64_t index, int back, std::vector<uint8_t>* rebuilt) const {
  // A few frames, read again: the walk keeps only where they are.
  const WalkedFrame& frame = Ring(index);
  const int64_t from = Ring(index - back).offset;
  const int64_t next = frame.offset + frame.length;
  std::vector<uint8_t> bytes(static_cast<size_t>(next - from) + kFrameHeaderSize +
                             kFrameCrcSize + 2);
  const int64_t got = file_.ReadAt(from, bytes.data(), bytes.size());
  if (got < next - from) return false;
  std::vector<FrameBytes> frames(static_cast<size_t>(back) + 1);
  for (int i = 0; i <= back; ++i) {
    const WalkedFrame& w = Ring(index - back + i);
    frames[static_cast<size_t>(i)].bytes = bytes.data() + (w.offset - from);
    frames[static_cast<size_t>(i)].length = w.length;
  }
  // The next frame's main_data_begin tells how much of the reservoir it
  // reads; without a frame there, all of it is kept.
  const uint8_t* after = bytes.data() + (next - from);
  FrameHeader h;
  int next_begin = -1;
  if (got == static_cast<int64_t>(bytes.size()) && ParseFrameHeader(after, &h) &&
      SameStream(h, first_) && IsListedLayer3(h)) {
    next_begin = ReadMainDataBegin(after, bytes.size() - static_cast<size_t>(next - from), h);
  }
  *rebuilt = RebuildWithOwnMainData(frames.data(), back + 1, next_begin);
  return !rebuilt->empty();
}

// Plans the tracks of the walk as it reaches them: where the next one
// starts (StartPlan) and where the one before it ends, and, at the frame
// that opens it, where its frames begin (StartPlacer, told every frame the
// walk passes) and what goes before them; then opens it (WalkTracks::Open).
class TrackOpener {
 public:
  TrackOpener(const SplitJob& job, SplitSource& source, const WalkStream& stream,
              WalkTracks& tracks)
      : job_(job), source_(source), stream_(stream), tracks_(tracks) {}

  // The walk starts at the audio's first frame, `first`, of `first_bytes`;
  // the first track is planned.
  void Start(const FrameHeader& first, const uint8_t first_bytes[4]);
  // The walk is at frame `index`, the one after those told before.
  void Walked(int64_t index, const WalkFrame& frame) {
    at_ = index;
    placer_->Walked(index, frame, job_.gapless);
  }
  // Frame `k`, walked, as far back as the frames kept go.
  const WalkedFrame& Frame(int64_t k) const { return placer_->Frame(k); }
  // Whether the next track opens at the frame being walked; none opens
  // after a stop.
  bool Due() const { return next_exists_ && !tracks_.stopping() && next_trigger_ == at_; }
  // Opens the next track; false with the outcome, the file and the reason
  // to end with.
  bool OpenNext(SplitOutcome* outcome, std::string* failed, std::string* reason);

 private:
  // Plans the next track: where it starts and which frame opens it.
  void PlanNext();
  // Moves the end of `t` earlier to where the job says it ends, if it does.
  void EndWhereGiven(OpenTrack& t);
  // Where the track that opens now starts: the first frame of its
  // timeline, and the first source frame it copies (`first_frame`,
  // `first_offset`). For a gapless start, the settle frame (or, for a short
  // track, an earlier one) rebuilt to hold its own main data, else the
  // earliest whose main data the settle frame's reaches into.
  void PlaceStart(OpenTrack* t);
  // The last frame that the padding of the track opening now can take in
  // after its end (PlanNext); kNoFrame for the last track, whose end is not
  // known yet.
  int64_t PaddingReach() const;

  const SplitJob& job_;
  SplitSource& source_;
  const WalkStream& stream_;
  WalkTracks& tracks_;
  std::unique_ptr<StartPlan> plan_;
  std::unique_ptr<StartPlacer> placer_;
  uint8_t first_bytes_[4] = {};
  int spf_ = 1152;
  int64_t sample_rate_ = 44100;
  int delay_ = 0;   // the source's, on the timeline of the decoder
  int64_t at_ = 0;  // the frame being walked

  // The next track not yet open.
  bool next_exists_ = false;
  int next_number_ = 0;
  int64_t next_start_ = 0;    // its time, in hundredths
  int64_t next_q_ = 0;        // its first sample, on the encoder's timeline
  int64_t next_trigger_ = 0;  // the frame at which it opens
};

void TrackOpener::Start(const FrameHeader& first, const uint8_t first_bytes[4]) {
  memcpy(first_bytes_, first_bytes, sizeof first_bytes_);
  spf_ = SamplesPerFrame(first);
  sample_rate_ = SampleRateHz(first);
  delay_ = TimelineDelay(stream_);
  placer_ = std::make_unique<StartPlacer>(
      source_.file, first,
      stream_.lame ? Mpg123FirstFrame(stream_.delay + kDecoderDelay, spf_) : 0);
  plan_ = std::make_unique<StartPlan>(job_, spf_, sample_rate_, delay_);
  PlanNext();
}

void TrackOpener::PlanNext() {
  PlannedStart start;
  next_exists_ = !tracks_.stopping() && plan_->Next(&start);
  // With names made first, there are no more tracks than names.
  if (tracks_.names() > 0 && static_cast<size_t>(next_number_) >= tracks_.names()) {
    next_exists_ = false;
  }
  next_start_ = start.hundredths;
  next_q_ = start.q;
  next_trigger_ = start.trigger;
  if (tracks_.open().empty()) return;
  OpenTrack& before = *tracks_.open().back();
  if (next_exists_) {
    before.end_frame = job_.gapless ? FramesBefore(next_q_, spf_) : next_trigger_;
    before.q_end = next_q_;
    // ffprobe takes a stream of fewer than 7 frames for some other format
    // as readily as for MP3: a short gapless track takes in the frames
    // after its end, which its padding drops, as far as the field reaches
    // (and frames before its start: LeadingFramesToAdd).
    const int64_t fewest = before.first_frame + kFewestFrames - 1 - before.lead_frames;
    while (job_.gapless && before.end_frame < fewest &&
           (before.end_frame + 1) * spf_ - next_q_ <= kLameFieldMax) {
      ++before.end_frame;
    }
  }
  EndWhereGiven(before);
}

void TrackOpener::EndWhereGiven(OpenTrack& t) {
  const std::vector<int64_t>& ends = job_.exact_ends_us;
  if (static_cast<size_t>(t.number) >= ends.size() || ends[t.number] < 0) return;
  const int64_t micros = ends[t.number];
  if (job_.gapless) {
    const int64_t q = (micros * sample_rate_ + 500000) / 1000000 + delay_;
    if (t.end_frame != kNoFrame && q >= t.q_end) return;
    t.q_end = std::max(q, t.q_start);
    t.end_frame = FramesBefore(t.q_end, spf_);
  } else {
    // Every frame that holds a sample before the end.
    const int64_t frame = (micros * sample_rate_ + 1000000LL * spf_ - 1) / (1000000LL * spf_);
    if (frame >= t.end_frame) return;
    t.end_frame = frame;
  }
  // The track opens at this frame: it holds one at least, so that the
  // walk meets its end.
  t.end_frame = std::max(t.end_frame, at_ + 1);
  t.trimmed = true;
}

int64_t TrackOpener::PaddingReach() const {
  StartPlan peek = *plan_;
  PlannedStart after;
  if (!peek.Next(&after)) return kNoFrame;
  return std::max(FramesBefore(after.q, spf_), (after.q + kLameFieldMax) / spf_);
}

void TrackOpener::PlaceStart(OpenTrack* t) {
  int64_t first = next_trigger_;
  // A first track that starts after the source does (--trim) needs its
  // reservoir too.
  if (job_.gapless && (t->number > 0 || job_.first_start_us > 0)) {
    GaplessStart start;
    if (placer_->Place(next_q_, PaddingReach(), &start)) {
      first = start.frame;
      if (!start.rebuilt.empty()) {
        // It holds its own main data now: the source's bytes follow from
        // the frame after it.
        const WalkedFrame& opening = placer_->Frame(first);
        t->lead.swap(start.rebuilt);
        t->first_frame = first + 1;
        t->first_offset = opening.offset + opening.length;
        t->lead_frames = 1;
        t->lead_frame = static_cast<int>(t->lead.size());
      }
      if (start.kind == GaplessStart::Kind::kRounded) {
        tracks_.Name(WalkTracks::Note::kRounded, t->number);
      }
      if (start.kind == GaplessStart::Kind::kUnrebuilt) {
        tracks_.Name(WalkTracks::Note::kUnrebuilt, t->number);
      }
    } else {
      // Its main data reaches back further than the delay field can skip.
      first = placer_->Reach(&t->inexact);
      while (next_q_ - first * spf_ > kLameFieldMax) {
        ++first;
        t->inexact = true;
      }
    }
    t->delay = static_cast<int>(next_q_ - first * spf_);
    if (t->inexact) tracks_.Name(WalkTracks::Note::kInexact, t->number);
  } else if (job_.gapless) {
    t->delay = delay_;
  } else {
    t->delay = t->number == 0 && next_trigger_ == 0 ? stream_.delay : 0;
  }
  const bool short_first = t->number == 0 && first == 0;
  const int silent_frames =
      job_.gapless && t->lead.empty()
          ? placer_->SilentFrames(t->delay, short_first, short_first ? PaddingReach() : kNoFrame)
          : 0;
  if (silent_frames > 0) {
    const std::vector<uint8_t> silent = SilentFrameFor(first_bytes_);
    t->lead_frames = silent_frames;
    t->lead_frame = static_cast<int>(silent.size());
    for (int i = 0; i < t->lead_frames; ++i) {
      t->lead.insert(t->lead.end(), silent.begin(), silent.end());
    }
    t->delay += t->lead_frames * spf_;
  }
  if (t->first_frame == 0) {
    t->first_frame = first;
    t->first_offset = placer_->Frame(first).offset;
  }
}

bool TrackOpener::OpenNext(SplitOutcome* outcome, std::string* failed, std::string* reason) {
  std::unique_ptr<OpenTrack> t = tracks_.Named(next_number_++, next_start_, outcome, failed);
  if (!t) return false;
  PlaceStart(t.get());
  t->q_start = next_q_;
  t->walked_to = t->first_offset;
  std::vector<int64_t> walked;
  for (int64_t k = t->first_frame; k < next_trigger_; ++k) {
    walked.push_back(placer_->Frame(k).offset);
  }
  if (!tracks_.Open(std::move(t), walked, outcome, failed, reason)) return false;
  // Only a stop while it waited for the tracks behind the walk keeps the
  // track from opening; no track is planned after that.
  if (tracks_.stopping()) return true;
  PlanNext();
  return true;
}

// The frame loop of the walked split: reads the audio a block at a time,
// walks its frame headers, ends the tracks (WalkTracks) at their frames and
// has the next ones opened at theirs (TrackOpener), counts each track's
// frames and hands it the bytes walked, and puts the walked tracks in place
// as it goes.
class FrameLoop {
 public:
  FrameLoop(const SplitJob& job, SplitSource& source, const WalkStream& stream,
            const std::string& pattern, RunControl& control)
      : job_(job),
        stream_(stream),
        control_(control),
        source_(source),
        pattern_(pattern),
        tracks_(job, source, stream, pattern, control, [this] { return CountTracks(); }),
        opener_(job, source, stream, tracks_) {}

  SplitResult Run();

 private:
  // Prepares the tracks before anything is written (PrepareTracks): when
  // names come from texts or the tracks are tagged, every track the times
  // can give, up to the last that the audio's bytes could reach (each
  // frame holds at least the bytes of the lowest bit rate), is named and
  // checked.
  // False with the outcome to end with.
  bool PrepareFirst(SplitOutcome* refusal, std::string* failed, std::string* reason);
  // The frames of the audio as the header frame gives them, or as a
  // constant bit rate makes them; -1 when neither tells.
  int64_t ExpectedFrames() const;
  // The frames of the audio, those walked and the rest, for the number of
  // tracks in the tags before the walk has reached the end; -1 when the
  // rest cannot be read.
  int64_t CountFrames();
  // The number of tracks that the walk makes, the frames not yet walked
  // counted when it has not reached the end; -1 when they cannot be.
  int CountTracks();
  // Walks the audio, a block at a time; false with the outcome to end with.
  bool WalkAudio(SplitOutcome* outcome, std::string* failed, std::string* reason);
  // The frame's events: tracks that end before it, tracks it opens.
  bool OnFrame(const WalkFrame& frame, SplitOutcome* outcome, std::string* failed,
               std::string* reason);
  // The audio has ended: the open tracks end with it.
  void EndAudio(int64_t end);
  SplitResult Ended(SplitOutcome outcome, std::string path = "", std::string reason = "");

  const SplitJob& job_;
  const WalkStream& stream_;
  RunControl& control_;
  SplitSource& source_;
  const std::string& pattern_;

  FrameHeader first_{};
  uint8_t first_bytes_[4] = {};
  int spf_ = 1152;
  int64_t sample_rate_ = 44100;
  int delay_ = 0;    // the source's, on the timeline of the decoder
  int padding_ = 0;

  int64_t frame_index_ = 0;

  WalkTracks tracks_;
  TrackOpener opener_;
};

bool FrameLoop::PrepareFirst(SplitOutcome* refusal, std::string* failed, std::string* reason) {
  std::vector<uint64_t> starts;
  const bool named_first = job_.track_texts || job_.tags;
  if (named_first) {
    FrameHeader lowest = first_;
    lowest.bitrate_index = 1;
    lowest.padding = false;
    const int64_t most_frames =
        (stream_.audio_end - stream_.audio_begin) / std::max(FrameLength(lowest), 1) + 1;
    starts = TrackStartTimes(job_, stream_, first_, most_frames);
  }
  PreparedTracks prepared;
  if (!PrepareTracks(job_, source_, pattern_, named_first ? &starts : nullptr, &prepared, refusal,
                     failed, reason)) {
    return false;
  }
  tracks_.Prepared(std::move(prepared));
  return true;
}

int64_t FrameLoop::ExpectedFrames() const {
  const HeaderFrame& h = source_.map.header_frame;
  if (h.frames > 0) return h.frames;
  if (source_.map.bit_rates_vary) return -1;
  const int64_t bits_per_frame = static_cast<int64_t>(BitRateKbps(first_)) * 1000 * spf_;
  if (bits_per_frame <= 0) return -1;
  return ((stream_.audio_end - stream_.audio_begin) * 8 * sample_rate_ + bits_per_frame / 2) /
         bits_per_frame;
}

int64_t FrameLoop::CountFrames() {
  // A walk is the same from any frame on, so the count goes on from the
  // frame after the last one walked: the bytes before it are not read again.
  int64_t from = stream_.audio_begin;
  if (frame_index_ > 0) {
    const WalkedFrame& last = opener_.Frame(frame_index_ - 1);
    from = last.offset + last.length;
  }
  const int64_t rest = ::CountFrames(source_.file, from, stream_.audio_end, first_);
  return rest < 0 ? -1 : frame_index_ + rest;
}

int FrameLoop::CountTracks() {
  const int64_t frames = tracks_.walked_all() ? frame_index_ : CountFrames();
  if (frames <= 0) return -1;
  return static_cast<int>(TrackStartTimes(job_, stream_, first_, frames).size());
}

SplitResult FrameLoop::Ended(SplitOutcome outcome, std::string path, std::string reason) {
  SplitResult r = tracks_.End(outcome, std::move(path), std::move(reason));
  r.frames = frame_index_;
  if (r.outcome == SplitOutcome::kCompleted && sample_rate_ > 0) {
    // The times' timeline: the decoded one with --gapless, else the frames'.
    const int64_t samples = frame_index_ * spf_ - (job_.gapless ? delay_ + padding_ : 0);
    // A gapless time before the last sample starts a track: the length is
    // rounded up, so that such a time lies before it.
    const int64_t up = job_.gapless ? sample_rate_ - 1 : 0;
    r.length_hundredths = (std::max<int64_t>(samples, 0) * 100 + up) / sample_rate_;
  }
  return r;
}








bool FrameLoop::OnFrame(const WalkFrame& frame, SplitOutcome* outcome, std::string* failed,
                   std::string* reason) {
  for (size_t i = 0; i < tracks_.open().size();) {
    OpenTrack& t = *tracks_.open()[i];
    if (t.end_frame != frame_index_) {
      ++i;
      continue;
    }
    const int padding = job_.gapless ? static_cast<int>(t.end_frame * spf_ - t.q_end) : 0;
    tracks_.Finish(i, frame.offset, padding);
    if (!tracks_.CatchUp(kMostClosing, outcome, failed, reason)) return false;
  }
  if (tracks_.StopDone()) return true;
  opener_.Walked(frame_index_, frame);
  while (opener_.Due()) {
    // A stop before a track opens keeps it from opening.
    if (!control_.ShouldContinue()) {
      tracks_.Stop();
      if (tracks_.StopDone()) return true;
      break;
    }
    if (!opener_.OpenNext(outcome, failed, reason)) return false;
  }
  for (const auto& t : tracks_.open()) {
    if (frame_index_ < t->first_frame) continue;
    t->table->Add(t->header.size() + t->lead.size() +
                  static_cast<uint64_t>(frame.offset - t->first_offset));
  }
  ++frame_index_;
  return true;
}

bool FrameLoop::WalkAudio(SplitOutcome* outcome, std::string* failed, std::string* reason) {
  FrameWalk walk(source_.file, stream_.audio_begin, stream_.audio_end, first_);
  tracks_.Walking(&walk);
  struct Forget {
    WalkTracks& tracks;
    ~Forget() { tracks.Walking(nullptr); }
  } forget{tracks_};
  while (!tracks_.StopDone() && walk.Read()) {
    if (tracks_.Poll()) {
      *outcome = SplitOutcome::kAborted;
      return false;
    }
    WalkFrame frame;
    while (!tracks_.StopDone() && walk.Next(&frame)) {
      if (!OnFrame(frame, outcome, failed, reason)) return false;
    }
    tracks_.Flush(walk.walked_end());
    if (!tracks_.CopiesHold(failed, reason)) {
      *outcome = SplitOutcome::kFileError;
      return false;
    }
    if (!tracks_.CatchUp(kMostClosing, outcome, failed, reason)) return false;
    tracks_.ReportProgress();
  }
  // Audio is left after the track the stop kept: a track that is not made.
  if (tracks_.StopDone()) {
    tracks_.CutShort();
    return true;
  }
  if (walk.failed() || walk.end() < stream_.audio_end) {
    *outcome = SplitOutcome::kFileError;
    *failed = job_.source;
    *reason = walk.failed() ? WalkReadFailure(source_, stream_) : kReasonSourceShrank;
    return false;
  }
  EndAudio(walk.end());
  return true;
}

void FrameLoop::EndAudio(int64_t end) {
  // A gapless track that starts at or past the last decoded sample holds
  // none of them and is no track; the one before it is the last, and ends
  // where the source does.
  tracks_.WalkedAll();
  const int64_t decoded_end = frame_index_ * spf_ - padding_;
  const std::vector<std::unique_ptr<OpenTrack>>& open = tracks_.open();
  while (job_.gapless && open.size() > 1 && open.back()->q_start >= decoded_end) {
    tracks_.DropLast();
  }
  while (!open.empty()) {
    OpenTrack& t = *open.front();
    int padding = 0;
    if (t.trimmed) {
      padding = job_.gapless
                    ? static_cast<int>(std::min(t.end_frame, frame_index_) * spf_ - t.q_end)
                    : 0;
    } else if (open.size() == 1) {
      padding = job_.gapless ? padding_ : stream_.padding;
    } else if (job_.gapless) {
      padding = static_cast<int>(std::min(t.end_frame, frame_index_) * spf_ - t.q_end);
    }
    tracks_.Finish(0, end, padding);
  }
}

SplitResult FrameLoop::Run() {
  if (!FirstWalkHeader(source_.file, stream_, &first_, first_bytes_)) {
    return Ended(SplitOutcome::kFileError, job_.source);
  }
  spf_ = SamplesPerFrame(first_);
  sample_rate_ = SampleRateHz(first_);
  delay_ = TimelineDelay(stream_);
  padding_ = TimelinePadding(stream_);
  std::string failed;
  std::string reason;
  SplitOutcome refusal;
  if (!PrepareFirst(&refusal, &failed, &reason)) return Ended(refusal, failed, reason);
  // What the display counts until the frames are counted: the tracks of the
  // frames that the header frame, or a constant bit rate, gives; else the
  // planned names, but for tracks of equal length, which fill the most
  // frames there can be.
  const int64_t expected = ExpectedFrames();
  if (expected > 0) {
    control_.UnitsPlanned(static_cast<int>(TrackStartTimes(job_, stream_, first_, expected).size()));
  } else if (tracks_.names() > 0 && !job_.split_equal) {
    control_.UnitsPlanned(static_cast<int>(tracks_.names()));
  }
  control_.Started();
  tracks_.Start(first_bytes_, spf_);
  opener_.Start(first_, first_bytes_);
  SplitOutcome outcome = SplitOutcome::kCompleted;
  if (!WalkAudio(&outcome, &failed, &reason) ||
      !tracks_.CatchUp(0, &outcome, &failed, &reason)) {
    return Ended(outcome, failed, reason);
  }
  // A stop during the last track is not honoured: the split is complete.
  if (tracks_.cut_short()) return Ended(SplitOutcome::kCancelled);
  tracks_.ReportProgress();
  // Each tag counts the tracks that the frames, counted beside the walk,
  // give: the walk made as many, or the source changed under it.
  if (job_.tags && tracks_.written() != tracks_.track_count()) {
    return Ended(SplitOutcome::kFileError, job_.source, kReasonSourceShrank);
  }
  return Ended(SplitOutcome::kCompleted);
}

}  // namespace

bool WalkStreamOf(const StreamMap& map, WalkStream* stream) {
  *stream = WalkStream();
  const FrameHeader& h = map.audio_header;
  if (map.audio_begin >= map.audio_end || !IsListedLayer3(h)) return false;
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

bool MapWalkStream(ByteSource& src, WalkStream* stream) {
  StreamMap map;
  *stream = WalkStream();
  return MapStream(src, &map) == MapStatus::kOk && WalkStreamOf(map, stream);
}

bool CountWalkFrames(ByteSource& src, const WalkStream& stream, WalkCount* count) {
  *count = WalkCount();
  uint8_t head[4];
  FrameHeader first;
  if (src.ReadAt(stream.audio_begin, head, 4) != 4 || !ParseFrameHeader(head, &first) ||
      !IsListedLayer3(first)) {
    return false;
  }
  const int64_t frames = CountFrames(src, stream.audio_begin, stream.audio_end, first);
  if (frames <= 0) return false;
  count->frames = frames;
  count->sample_rate_hz = SampleRateHz(first);
  count->samples = count->frames * SamplesPerFrame(first);
  count->hundredths = count->samples * 100 / count->sample_rate_hz;
  return true;
}

SplitResult RunWalkedSplit(const SplitJob& job, SplitSource& source,
                           const std::string& pattern, RunControl& control) {
  WalkStream stream;
  if (source.map.audio_begin >= source.map.audio_end || !WalkStreamOf(source.map, &stream)) {
    SplitResult r;
    r.outcome = SplitOutcome::kSourceRefused;
    r.refusal = kProbeInvalid;
    return r;
  }
  return FrameLoop(job, source, stream, pattern, control).Run();
}
