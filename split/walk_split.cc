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
#include "base/reasons.h"
#include "split/track_copier.h"
#include "split/track_names.h"
#include "split/track_preparation.h"
#include "split/track_tags.h"

namespace {

constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
// Tagged tracks walked while the number of tracks is not yet known: each
// holds its file open, and about a kilobyte, until it is in place. Up to
// this many wait for the walk's end; beyond, the frames not yet walked are
// counted, which reads them twice. Half of the usual limit of open files
// (1024); when the system refuses to open another, the walk first lets all
// of them go in place.
constexpr size_t kMostClosing = 512;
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

struct OpenTrack {
  int number = 0;           // from 0
  int64_t start_time = 0;   // hundredths: the time that begins it
  std::string name;
  size_t tag_size = 0;      // of the ID3v2 tag before its header frame
  OutputFile out;
  std::vector<uint8_t> header;
  // Written before the source's bytes: silent frames when the delay needs
  // them, or the gapless start's first frame rebuilt; `lead_frames` of
  // `lead_frame` bytes each.
  std::vector<uint8_t> lead;
  int lead_frames = 0;
  int lead_frame = 0;
  int64_t first_offset = 0;   // source offset of its first source frame
  int64_t first_frame = 0;    // and that frame's number
  int64_t walked_to = 0;      // source bytes before this are walked
  int copy = -1;              // its copy of the source's bytes
  int64_t end_frame = kNever; // frames before this one are its
  int64_t end_offset = 0;
  // Until the track is walked, when its header frame takes the table.
  std::unique_ptr<SeekTable> table = std::make_unique<SeekTable>();
  HeaderFrameFields fields;  // all but the music CRC, once it is walked
  int delay = 0;
  int64_t q_start = 0;        // gapless: encoder samples where it starts
  int64_t q_end = 0;          // and where it ends
  bool inexact = false;
  bool trimmed = false;       // it ends before the next track begins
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
// of `frames` audio frames, as the walk opens them (Walk::OpenNext) and
// drops a gapless one past the last decoded sample (Walk::EndAudio).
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
  int64_t frame = 0;             // the first source frame of the track
  std::vector<uint8_t> rebuilt;  // that frame rebuilt, or empty
  int silent = 0;                // silent frames before it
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
  // up to `end` (the frame after the last that its padding can take in
  // after its end, kNever when not known), and let mpg123 decode it to the
  // source's bits. Where the frames before are too few, a frame that holds
  // its own main data comes after silent frames, as many as the delay
  // field allows, the fewest that serve as well. False when none can: its
  // main data reaches back further than the delay field can skip.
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
  if (!short_first || end == kNever) return frames;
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
  int best_silent = 0;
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
    const bool whole = first < s;
    const bool unsure = whole && avx > 2;
    // Silent frames leave the decoders as they are at a stream's start, as
    // no reservoir does that whole frames read; some of each residue of
    // mpg123's synthesis period, for the one that keeps it in step.
    const int64_t short_by = kFewestFrames - 1 - (end - first);
    const int most_silent = whole || short_by <= 0 ? 0 : static_cast<int>(short_by) + sse - 1;
    for (int silent = 0; silent <= most_silent;
         silent = silent > 0 ? silent + 1 : static_cast<int>(std::max<int64_t>(short_by, 1))) {
      const int64_t opened = first - silent;  // the first frame of the track's timeline
      if (q - opened * spf_ > kLameFieldMax) break;
      const int64_t decoded = std::max(opened, lead_in) - mpg123_first_;
      const int score = (end - opened >= kFewestFrames - 1 ? 8 : 0) +
                        (whole && s - first > 1 ? 0 : 4) +
                        (in(decoded, avx) && !unsure ? 2 : 0) + (in(decoded, sse) ? 1 : 0);
      if (score > best_score || (score == best_score && silent < best_silent)) {
        best_score = score;
        best_silent = silent;
        start->frame = first;
        start->rebuilt = lead;
        start->silent = silent;
      }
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

class Walk {
 public:
  Walk(const SplitJob& job, SplitSource& source, const WalkStream& stream,
       const std::string& pattern, RunControl& control)
      : job_(job), stream_(stream), control_(control), source_(source), pattern_(pattern) {}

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
  // Whether the number of tracks that the walk makes is known without
  // waiting: the walk reached the end, or the frames were counted.
  bool TrackCountKnown() const { return track_count_ >= 0 || walked_all_; }
  // That number, counting the frames first when it is not known; false
  // when they could not be counted.
  bool TrackCount(int* count);
  // Walks the audio, a block at a time; false with the outcome to end with.
  bool WalkAudio(SplitOutcome* outcome, std::string* failed, std::string* reason);
  // The frame's events: tracks that end before it, tracks it opens.
  bool OnFrame(const WalkFrame& frame, SplitOutcome* outcome, std::string* failed,
               std::string* reason);
  // The audio has ended: the open tracks end with it.
  void EndAudio(int64_t end);
  SplitResult Ended(SplitOutcome outcome, std::string path = "", std::string reason = "");

  // Plans the next track: where it starts and which frame opens it.
  void PlanNext();
  // Moves the end of `t` earlier to where the job says it ends, if it does.
  void EndWhereGiven(OpenTrack& t);
  // Opens the next track; false with the outcome, the file and the reason
  // to end with.
  bool OpenNext(SplitOutcome* outcome, std::string* failed, std::string* reason);
  // Where the track that opens now starts: the first frame of its
  // timeline, and the first source frame it copies (`first_frame`,
  // `first_offset`). For a gapless start, the settle frame (or, for a short
  // track, an earlier one) rebuilt to hold its own main data, else the
  // earliest whose main data the settle frame's reaches into.
  void PlaceStart(OpenTrack* t);
  // The frame after the last one that the padding of the track opening now
  // can take in after its end (PlanNext), or the stream's end before it;
  // kNever where neither is near.
  int64_t PaddingReach() const;
  // The stream's frames, when it ends within kFewestFrames of the frame
  // being walked (read ahead, a few frames); kNever when it does not.
  int64_t EndNear() const;
  // Creates the track's file and writes what goes before its frames.
  bool CreateTrackFile(OpenTrack* t, std::string* failed, std::string* reason);
  // The track's bytes up to `upto` are walked: its copy may go on to there.
  void Flush(OpenTrack& t, int64_t upto);
  // Ends the open track `index` at `end_offset` and settles its header
  // frame.
  void Finish(size_t index, int64_t end_offset, int padding);
  // A stop was asked: no track opens any more, and those after the one in
  // progress (the first still open) are dropped; the walked ones stay.
  void Stop();
  void Drop(OpenTrack& t);
  // Track `number` is not made: no warning names it.
  void Unname(int number);
  // Puts the walked tracks in place, in order. Tagged ones wait for the
  // number of tracks while it is not known and no more than `most` are
  // behind the walk (with `all`, none wait). False at the first that
  // fails, with the file and the system's reason.
  bool CommitClosed(bool all, size_t most, std::string* failed, std::string* reason);
  // Whether the track's header frame has a LAME extension.
  bool HasLameExtension(const OpenTrack& t) const;
  // Writes the header frame, with the CRC of the copied bytes, and the
  // ID3v1 tag, and puts the track in place.
  bool Complete(OpenTrack& t, uint16_t music_crc, std::string* failed, std::string* reason);
  // Tells the control which track is in progress (the first still open),
  // once it changes.
  void AnnounceInProgress();
  // A copy that failed, if any: false with the file it failed on.
  bool CopiesHold(std::string* failed, std::string* reason);
  // The file and reason of a copy that failed on track `t` (null: unknown).
  void CopyFailure(const OpenTrack* t, const TrackCopier::Result& r, std::string* failed,
                   std::string* reason) const;
  // Puts tracks in place until at most `most` are behind the walk, asking
  // the control whether to stop. False with the outcome (aborted, or a file
  // error) to end with.
  bool CatchUp(size_t most, SplitOutcome* outcome, std::string* failed, std::string* reason);
  // Asks the control for a stop, and for a hard stop: true when the run
  // must end at once (`aborted_`).
  bool Poll();
  void ReportProgress();
  // Why a read of the source failed: it shrank, or the system's reason.
  std::string ReadFailure();
  // The walk is over when a stop left no track to finish.
  bool StopDone() const { return stopping_ && open_.empty(); }

  const SplitJob& job_;
  const WalkStream& stream_;
  RunControl& control_;
  SplitSource& source_;
  const std::string& pattern_;
  std::unique_ptr<StartPlan> plan_;
  // By track number, when names come from texts or tags; their count is the
  // number of tracks with tags, and bounds it otherwise.
  std::vector<std::string> names_;
  Id3v2Tag for_tracks_;

  FrameHeader first_{};
  uint8_t first_bytes_[4] = {};
  int spf_ = 1152;
  int64_t sample_rate_ = 44100;
  int delay_ = 0;    // the source's, on the timeline of the decoder
  int padding_ = 0;

  std::unique_ptr<StartPlacer> placer_;
  int64_t frame_index_ = 0;

  // The next track not yet open.
  bool next_exists_ = false;
  int next_number_ = 0;
  int64_t next_start_ = 0;    // its time, in hundredths
  int64_t next_q_ = 0;        // its first sample, on the encoder's timeline
  int64_t next_trigger_ = 0;  // the frame at which it opens

  std::vector<std::unique_ptr<OpenTrack>> open_;
  std::deque<std::unique_ptr<OpenTrack>> closing_;  // walked, not yet in place
  bool broken_ = false;    // a closed track failed: none after it is kept
  bool stopping_ = false;  // a stop was asked: no track opens any more
  bool cut_short_ = false; // the stop kept a track from being made
  bool aborted_ = false;   // a hard stop: nothing more goes in place
  bool walked_all_ = false;  // the walk reached the end of the audio
  int announced_ = 0;      // tracks told to the control as in progress
  int64_t reported_ = 0;   // the progress told so far
  int written_ = 0;        // tracks in place: those numbered below it
  std::vector<int> inexact_;
  std::vector<int> short_;
  std::vector<int> rounded_;  // gapless tracks a few samples 1 LSB off in mpg123
  std::vector<int> unrebuilt_;  // gapless tracks exact in ffmpeg, not in mpg123
  // With tags: the number of tracks, once known.
  int track_count_ = -1;
  // The source is walked once, a block at a time; the copier writes each
  // track's bytes into its file from the walk's blocks.
  std::unique_ptr<TrackCopier> copier_;
  // The walk of the audio, while it runs: the tracks' bytes are written
  // from its blocks.
  const FrameWalk* walk_ = nullptr;
};

bool Walk::PrepareFirst(SplitOutcome* refusal, std::string* failed, std::string* reason) {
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
  names_ = std::move(prepared.names);
  for_tracks_ = std::move(prepared.for_tracks);
  return true;
}

int64_t Walk::ExpectedFrames() const {
  const HeaderFrame& h = source_.map.header_frame;
  if (h.frames > 0) return h.frames;
  if (source_.map.bit_rates_vary) return -1;
  const int64_t bits_per_frame = static_cast<int64_t>(BitRateKbps(first_)) * 1000 * spf_;
  if (bits_per_frame <= 0) return -1;
  return ((stream_.audio_end - stream_.audio_begin) * 8 * sample_rate_ + bits_per_frame / 2) /
         bits_per_frame;
}

int64_t Walk::CountFrames() {
  // A walk is the same from any frame on, so the count goes on from the
  // frame after the last one walked: the bytes before it are not read again.
  int64_t from = stream_.audio_begin;
  if (frame_index_ > 0) {
    const WalkedFrame& last = placer_->Frame(frame_index_ - 1);
    from = last.offset + last.length;
  }
  const int64_t rest = ::CountFrames(source_.file, from, stream_.audio_end, first_);
  return rest < 0 ? -1 : frame_index_ + rest;
}

bool Walk::TrackCount(int* count) {
  if (track_count_ < 0) {
    const int64_t frames = walked_all_ ? frame_index_ : CountFrames();
    if (frames > 0) {
      track_count_ = static_cast<int>(TrackStartTimes(job_, stream_, first_, frames).size());
      control_.UnitsPlanned(track_count_);
    }
  }
  *count = track_count_;
  return track_count_ > 0;
}

SplitResult Walk::Ended(SplitOutcome outcome, std::string path, std::string reason) {
  // The tracks that the walk closed go in place, up to the first that
  // fails; a cancelled or completed split that fails there ends as failed.
  // A program that quits puts no more in place: they are removed.
  if (copier_) {
    std::string failed;
    std::string why;
    if (outcome != SplitOutcome::kAborted && !CommitClosed(true, 0, &failed, &why) &&
        (outcome == SplitOutcome::kCancelled || outcome == SplitOutcome::kCompleted)) {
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
  r.frames = frame_index_;
  if (outcome == SplitOutcome::kCompleted && sample_rate_ > 0) {
    // The times' timeline: the decoded one with --gapless, else the frames'.
    const int64_t samples = frame_index_ * spf_ - (job_.gapless ? delay_ + padding_ : 0);
    // A gapless time before the last sample starts a track: the length is
    // rounded up, so that such a time lies before it.
    const int64_t up = job_.gapless ? sample_rate_ - 1 : 0;
    r.length_hundredths = (std::max<int64_t>(samples, 0) * 100 + up) / sample_rate_;
  }
  return r;
}

void Walk::PlanNext() {
  PlannedStart start;
  next_exists_ = !stopping_ && plan_->Next(&start);
  // With names made first, there are no more tracks than names.
  if (!names_.empty() && static_cast<size_t>(next_number_) >= names_.size()) {
    next_exists_ = false;
  }
  next_start_ = start.hundredths;
  next_q_ = start.q;
  next_trigger_ = start.trigger;
  if (open_.empty()) return;
  OpenTrack& before = *open_.back();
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

void Walk::EndWhereGiven(OpenTrack& t) {
  const std::vector<int64_t>& ends = job_.exact_ends_us;
  if (static_cast<size_t>(t.number) >= ends.size() || ends[t.number] < 0) return;
  const int64_t micros = ends[t.number];
  if (job_.gapless) {
    const int64_t q = (micros * sample_rate_ + 500000) / 1000000 + delay_;
    if (t.end_frame != kNever && q >= t.q_end) return;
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
  t.end_frame = std::max(t.end_frame, frame_index_ + 1);
  t.trimmed = true;
}

void Walk::Flush(OpenTrack& t, int64_t upto) {
  if (upto <= t.walked_to) return;
  t.walked_to = upto;
  HeldBytes held;
  if (walk_ != nullptr) held = {walk_->data(), walk_->base(), walk_->size()};
  copier_->Allow(t.copy, upto, held);
}

int64_t Walk::PaddingReach() const {
  StartPlan peek = *plan_;
  PlannedStart after;
  const int64_t reach =
      peek.Next(&after) ? std::max(FramesBefore(after.q, spf_), (after.q + kLameFieldMax) / spf_)
                        : kNever;
  return std::min(reach, EndNear());
}

int64_t Walk::EndNear() const {
  // A stream that goes on for that many of its largest frames goes on for
  // that many frames at least.
  FrameHeader largest = first_;
  largest.bitrate_index = 14;
  largest.padding = true;
  const int64_t at = placer_->Frame(frame_index_).offset;
  if (stream_.audio_end - at >= kFewestFrames * FrameLength(largest)) return kNever;
  const int64_t rest = ::CountFrames(source_.file, at, stream_.audio_end, first_);
  return rest < 0 ? kNever : frame_index_ + rest;
}

void Walk::PlaceStart(OpenTrack* t) {
  int64_t first = next_trigger_;
  // A first track that starts after the source does (--trim) needs its
  // reservoir too.
  if (job_.gapless && (t->number > 0 || job_.first_start_us > 0)) {
    int silent = 0;  // frames before `first` on the track's timeline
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
      if (start.silent > 0) {
        // As long as the rebuilt frame after them: the lead's frames are
        // of one length.
        const std::vector<uint8_t> frame =
            t->lead.empty() ? SilentFrameFor(first_bytes_) : SilentFrameFor(t->lead.data(), true);
        for (int i = 0; i < start.silent; ++i) {
          t->lead.insert(t->lead.begin(), frame.begin(), frame.end());
        }
        t->lead_frames += start.silent;
        t->lead_frame = static_cast<int>(frame.size());
      }
      silent = start.silent;
      if (start.kind == GaplessStart::Kind::kRounded) rounded_.push_back(t->number + 1);
      if (start.kind == GaplessStart::Kind::kUnrebuilt) unrebuilt_.push_back(t->number + 1);
    } else {
      // Its main data reaches back further than the delay field can skip.
      first = placer_->Reach(&t->inexact);
      while (next_q_ - first * spf_ > kLameFieldMax) {
        ++first;
        t->inexact = true;
      }
    }
    t->delay = static_cast<int>(next_q_ - (first - silent) * spf_);
    if (t->inexact) inexact_.push_back(t->number + 1);
  } else if (job_.gapless) {
    t->delay = delay_;
  } else {
    t->delay = t->number == 0 && next_trigger_ == 0 ? stream_.delay : 0;
  }
  const bool short_first = t->number == 0 && first == 0;
  const int silent_frames =
      job_.gapless && t->lead.empty()
          ? placer_->SilentFrames(t->delay, short_first, short_first ? PaddingReach() : kNever)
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

bool Walk::CreateTrackFile(OpenTrack* t, std::string* failed, std::string* reason) {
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
    const Id3v2Bytes tag = TagOfTrack(job_, for_tracks_, t->number,
                                      static_cast<int>(names_.size()), t->start_time);
    t->tag_size = tag.size();
    tag_written = tag.WriteTo([&file](const char* b, size_t n) { return file.Write(b, n); });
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

bool Walk::OpenNext(SplitOutcome* outcome, std::string* failed, std::string* reason) {
  auto t = std::make_unique<OpenTrack>();
  t->number = next_number_++;
  t->start_time = next_start_;
  t->name = names_.empty() ? BuildTrackFileName(pattern_, job_.source, t->number)
                           : names_[t->number];
  if (t->name.size() > kMaxPath) {
    *outcome = SplitOutcome::kNameTooLong;
    *failed = t->name;
    return false;
  }
  PlaceStart(t.get());
  t->q_start = next_q_;
  t->walked_to = t->first_offset;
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
  for (int64_t k = t->first_frame; k < next_trigger_; ++k) {
    t->table->Add(lead + static_cast<uint64_t>(placer_->Frame(k).offset - t->first_offset));
  }
  // Only a LAME extension holds the music CRC.
  t->copy = copier_->Add(&t->out.file(), t->first_offset,
                         Crc16(0, t->lead.data(), t->lead.size()), HasLameExtension(*t));
  open_.push_back(std::move(t));
  AnnounceInProgress();
  PlanNext();
  return true;
}

void Walk::Finish(size_t index, int64_t end_offset, int padding) {
  OpenTrack& t = *open_[index];
  Flush(t, end_offset);
  copier_->Close(t.copy, end_offset);
  HeaderFrameFields& f = t.fields;
  f.vbr = stream_.vbr;
  f.frames = static_cast<uint32_t>(t.table->frames());
  f.bytes = t.header.size() + t.lead.size() +
            static_cast<uint64_t>(end_offset - t.first_offset);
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
    const int64_t samples = static_cast<int64_t>(f.frames) * spf_ - t.delay - padding;
    const int64_t rest = skip % spf_;
    if (rest > 0 && skip >= spf_ && samples > 0 && samples < spf_ - rest) {
      short_.push_back(t.number + 1);
    }
  }
  closing_.push_back(std::move(open_[index]));
  open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(index));
}

void Walk::Drop(OpenTrack& t) {
  copier_->Drop(t.copy);
  t.out.Discard();
}

void Walk::Unname(int number) {
  for (std::vector<int>* named : {&inexact_, &rounded_, &unrebuilt_, &short_}) {
    named->erase(std::remove(named->begin(), named->end(), number + 1), named->end());
  }
}

void Walk::Stop() {
  if (stopping_) return;
  stopping_ = true;
  next_exists_ = false;
  // The track in progress is the lowest-numbered one still open; it is
  // finished, and none after it goes in place. Tracks walked before it are
  // whole, in place or waiting for the number of tracks (tagged ones).
  int keep = std::numeric_limits<int>::max();
  for (const auto& t : open_) keep = std::min(keep, t->number);
  auto later = [keep](const std::unique_ptr<OpenTrack>& t) { return t->number > keep; };
  for (auto& t : closing_) {
    if (later(t)) Drop(*t);
  }
  for (auto& t : open_) {
    if (later(t)) Drop(*t);
  }
  const size_t before = closing_.size() + open_.size();
  closing_.erase(std::remove_if(closing_.begin(), closing_.end(), later), closing_.end());
  open_.erase(std::remove_if(open_.begin(), open_.end(), later), open_.end());
  if (closing_.size() + open_.size() < before) cut_short_ = true;
}

bool Walk::HasLameExtension(const OpenTrack& t) const {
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

bool Walk::Complete(OpenTrack& t, uint16_t music_crc, std::string* failed,
                    std::string* reason) {
  File& file = t.out.file();
  t.fields.music_crc = music_crc;
  *failed = t.name;
  const std::string id3v1 =
      job_.tags ? Id3v1OfTrack(job_, source_.id3v1, t.number, t.start_time) : source_.id3v1;
  if (!FillHeaderFrame(t.fields, &t.header) ||
      (!id3v1.empty() && !file.Write(id3v1.data(), id3v1.size())) ||
      !file.WriteAt(static_cast<int64_t>(t.tag_size), t.header.data(), t.header.size())) {
    *reason = LastFileError();
    return false;
  }
  if (job_.tags) {
    // The tag that went first counts the most tracks there can be; the
    // one that goes in place, as long, the tracks the walk makes.
    int count = 0;
    if (!TrackCount(&count)) {
      *failed = job_.source;
      *reason = ReadFailure();
      return false;
    }
    Id3v2Bytes tag = TagOfTrack(job_, for_tracks_, t.number, count, t.start_time);
    int64_t at = 0;
    if (!tag.Pad(t.tag_size) || !tag.WriteTo([&file, &at](const char* b, size_t n) {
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

void Walk::AnnounceInProgress() {
  if (open_.empty() || open_.front()->number < announced_) return;
  const OpenTrack& t = *open_.front();
  control_.UnitStarted(t.number, t.name);
  announced_ = t.number + 1;
}

void Walk::CopyFailure(const OpenTrack* t, const TrackCopier::Result& r, std::string* failed,
                       std::string* reason) const {
  *failed = t != nullptr && r.copy == File::kWriteError ? t->name : job_.source;
  *reason = r.copy == File::kShortSource ? kReasonSourceShrank : r.reason;
}

bool Walk::CommitClosed(bool all, size_t most, std::string* failed, std::string* reason) {
  // After a failure no later track may be put in place.
  if (broken_) return false;
  // Asked before each track goes in place, so that a stop or a hard stop
  // takes effect there.
  while (!Poll() && !closing_.empty()) {
    if (job_.tags && !TrackCountKnown() && !all && closing_.size() <= most) return true;
    OpenTrack& t = *closing_.front();
    const TrackCopier::Result r = copier_->Peek(t.copy);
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

bool Walk::Poll() {
  if (aborted_ || control_.ShouldAbort()) {
    aborted_ = true;
    return true;
  }
  if (!stopping_ && !control_.ShouldContinue()) Stop();
  return false;
}

bool Walk::CatchUp(size_t most, SplitOutcome* outcome, std::string* failed,
                   std::string* reason) {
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

void Walk::ReportProgress() {
  // How far the copies are: the earliest track still open (a walked one is
  // whole, whether or not it is in place yet).
  const OpenTrack* t = !open_.empty() ? open_.front().get() : nullptr;
  const int64_t at = t != nullptr ? copier_->Peek(t->copy).copied_to : stream_.audio_end;
  reported_ = std::max(reported_, std::min(at, stream_.audio_end) - stream_.audio_begin);
  control_.Progress(reported_, stream_.audio_end - stream_.audio_begin);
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
  CopyFailure(t, copier_->Peek(bad), failed, reason);
  return false;
}

bool Walk::OnFrame(const WalkFrame& frame, SplitOutcome* outcome, std::string* failed,
                   std::string* reason) {
  for (size_t i = 0; i < open_.size();) {
    OpenTrack& t = *open_[i];
    if (t.end_frame != frame_index_) {
      ++i;
      continue;
    }
    const int padding = job_.gapless ? static_cast<int>(t.end_frame * spf_ - t.q_end) : 0;
    Finish(i, frame.offset, padding);
    if (!CatchUp(kMostClosing, outcome, failed, reason)) return false;
  }
  if (StopDone()) return true;
  placer_->Walked(frame_index_, frame, job_.gapless);
  while (next_exists_ && next_trigger_ == frame_index_) {
    // A stop before a track opens keeps it from opening.
    if (!control_.ShouldContinue()) {
      Stop();
      if (StopDone()) return true;
      break;
    }
    if (!OpenNext(outcome, failed, reason)) return false;
  }
  for (auto& t : open_) {
    if (frame_index_ < t->first_frame) continue;
    t->table->Add(t->header.size() + t->lead.size() +
                  static_cast<uint64_t>(frame.offset - t->first_offset));
  }
  ++frame_index_;
  return true;
}

bool Walk::WalkAudio(SplitOutcome* outcome, std::string* failed, std::string* reason) {
  FrameWalk walk(source_.file, stream_.audio_begin, stream_.audio_end, first_);
  walk_ = &walk;
  struct Forget {
    const FrameWalk*& walk;
    ~Forget() { walk = nullptr; }
  } forget{walk_};
  while (!StopDone() && walk.Read()) {
    if (Poll()) {
      *outcome = SplitOutcome::kAborted;
      return false;
    }
    WalkFrame frame;
    while (!StopDone() && walk.Next(&frame)) {
      if (!OnFrame(frame, outcome, failed, reason)) return false;
    }
    for (auto& t : open_) Flush(*t, walk.walked_end());
    if (!CopiesHold(failed, reason)) {
      *outcome = SplitOutcome::kFileError;
      return false;
    }
    if (!CatchUp(kMostClosing, outcome, failed, reason)) return false;
    ReportProgress();
  }
  // Audio is left after the track the stop kept: a track that is not made.
  if (StopDone()) {
    cut_short_ = true;
    return true;
  }
  if (walk.failed() || walk.end() < stream_.audio_end) {
    *outcome = SplitOutcome::kFileError;
    *failed = job_.source;
    *reason = walk.failed() ? ReadFailure() : kReasonSourceShrank;
    return false;
  }
  EndAudio(walk.end());
  return true;
}

std::string Walk::ReadFailure() {
  // A read at the end of a source that shrank fails too.
  const std::string reason = LastFileError();
  return source_.file.Size() < stream_.audio_end ? kReasonSourceShrank : reason;
}

void Walk::EndAudio(int64_t end) {
  // A gapless track that starts at or past the last decoded sample holds
  // none of them and is no track; the one before it is the last, and ends
  // where the source does.
  walked_all_ = true;
  const int64_t decoded_end = frame_index_ * spf_ - padding_;
  while (job_.gapless && open_.size() > 1 && open_.back()->q_start >= decoded_end) {
    OpenTrack& t = *open_.back();
    Drop(t);
    Unname(t.number);
    open_.pop_back();
  }
  while (!open_.empty()) {
    OpenTrack& t = *open_.front();
    int padding = 0;
    if (t.trimmed) {
      padding = job_.gapless
                    ? static_cast<int>(std::min(t.end_frame, frame_index_) * spf_ - t.q_end)
                    : 0;
    } else if (open_.size() == 1) {
      padding = job_.gapless ? padding_ : stream_.padding;
    } else if (job_.gapless) {
      padding = static_cast<int>(std::min(t.end_frame, frame_index_) * spf_ - t.q_end);
    }
    Finish(0, end, padding);
  }
}

SplitResult Walk::Run() {
  if (!FirstWalkHeader(source_.file, stream_, &first_, first_bytes_)) {
    return Ended(SplitOutcome::kFileError, job_.source);
  }
  spf_ = SamplesPerFrame(first_);
  sample_rate_ = SampleRateHz(first_);
  delay_ = TimelineDelay(stream_);
  placer_ = std::make_unique<StartPlacer>(
      source_.file, first_,
      stream_.lame ? Mpg123FirstFrame(stream_.delay + kDecoderDelay, spf_) : 0);
  padding_ = TimelinePadding(stream_);
  std::string failed;
  std::string reason;
  SplitOutcome refusal;
  if (!PrepareFirst(&refusal, &failed, &reason)) return Ended(refusal, failed, reason);
  plan_ = std::make_unique<StartPlan>(job_, spf_, sample_rate_, delay_);
  // What the display counts until the frames are counted: the tracks of the
  // frames that the header frame, or a constant bit rate, gives; else the
  // planned names, but for tracks of equal length, which fill the most
  // frames there can be.
  const int64_t expected = ExpectedFrames();
  if (expected > 0) {
    control_.UnitsPlanned(static_cast<int>(TrackStartTimes(job_, stream_, first_, expected).size()));
  } else if (!names_.empty() && !job_.split_equal) {
    control_.UnitsPlanned(static_cast<int>(names_.size()));
  }
  control_.Started();
  copier_ = std::make_unique<TrackCopier>(source_.file);
  PlanNext();
  SplitOutcome outcome = SplitOutcome::kCompleted;
  if (!WalkAudio(&outcome, &failed, &reason) ||
      !CatchUp(0, &outcome, &failed, &reason)) {
    return Ended(outcome, failed, reason);
  }
  // A stop during the last track is not honoured: the split is complete.
  if (cut_short_) return Ended(SplitOutcome::kCancelled);
  ReportProgress();
  // Each tag counts the tracks that the frames, counted beside the walk,
  // give: the walk made as many, or the source changed under it.
  if (job_.tags && written_ != track_count_) {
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
  return Walk(job, source, stream, pattern, control).Run();
}
