#include "cuts/cut_plan.h"

#include <algorithm>
#include <cstdint>

#include "cuts/split_times.h"

int64_t SampleOfMicros(int64_t micros, int rate) {
  return (micros * rate + 500000) / 1000000;
}

int64_t MicrosOfSample(int64_t sample, int rate) {
  return (sample * 1000000 + rate / 2) / rate;
}

int64_t PlanTimeline::Length() const {
  if (frames >= 0) return std::max<int64_t>(frames * spf - trimmed, 0);
  if (hundredths >= 0)
    return std::max<int64_t>((hundredths * rate + 50) / 100 - Shift(), 0);
  return -1;
}

int64_t PlanTimeline::SplitHundredths() const {
  if (hundredths >= 0) return hundredths;
  if (frames < 0) return -1;
  return (gapless ? Length() : frames * spf) * 100 / rate;
}

int64_t CutPlan::SampleOf(const Cut& cut) const {
  const PlanTimeline& t = timeline_;
  switch (cut.unit) {
    case CutUnit::kHundredth: return (cut.at * t.rate + 50) / 100 - t.Shift();
    case CutUnit::kSample: return cut.at;
    case CutUnit::kFrame:
      return std::max<int64_t>(cut.frame * t.spf - t.origin, 0);
  }
  return cut.at;
}

void CutPlan::AddSilences(const std::vector<SampleSpan>& silences) {
  const std::vector<int64_t> cuts = SilenceCuts(silences, timeline_.Length());
  if (cuts.empty())
    warnings_.push_back(
        {PlanNote::kNoSilenceCut, CutSource::kSilence, "", "", 0, {}});
  for (int64_t sample : cuts) {
    Cut cut;
    cut.source = CutSource::kSilence;
    cut.unit = CutUnit::kSample;
    cut.at = sample;
    Add(std::move(cut));
  }
}

namespace {

// A cut on its way to a track: where it lies on the decoded timeline.
struct Placed {
  Cut cut;
  int64_t sample = 0;
};

// Of two cuts that start one track, the one whose texts the track takes:
// texts before none, a chapter with a length before an empty one, else the
// first.
bool Prefer(const Cut& a, const Cut& b) {
  if (a.has_texts != b.has_texts) return a.has_texts;
  return !a.empty && b.empty;
}

class TrackBuilder {
 public:
  TrackBuilder(const CutPlan& plan, const PlanOptions& options)
      : plan_(plan), t_(plan.timeline()), o_(options) {}

  TrackPlan Build(std::vector<PlanWarning> warnings) {
    plan_out_.warnings = std::move(warnings);
    for (const Cut& c : plan_.cuts()) placed_.push_back({c, plan_.SampleOf(c)});
    if (o_.equal_us > 0) AddEqualParts();
    if (o_.adjust) Adjust();
    std::stable_sort(
        placed_.begin(), placed_.end(),
        [](const Placed& a, const Placed& b) { return a.sample < b.sample; });
    DropPastTheEnd();
    MakeTracks();
    if (o_.min_track_us > 0) MergeShort();
    if (o_.max_track_us > 0) CutLong();
    Number();
    Measure();
    if (o_.trim) Trim();
    plan_out_.tracks = std::move(tracks_);
    return std::move(plan_out_);
  }

 private:
  int64_t Length() const { return t_.Length(); }

  // How a warning names the cut: its label, else its time on the split's
  // timeline.
  std::string LabelOf(const Cut& cut) const {
    if (!cut.label.empty()) return cut.label;
    const int64_t micros = MicrosOf({cut, plan_.SampleOf(cut)});
    return FormatMillis((micros + 500) / 1000);
  }

  void Warn(PlanNote note, const Cut& cut, const std::string& other = "") {
    plan_out_.warnings.push_back({note,
                                  cut.source,
                                  LabelOf(cut),
                                  other,
                                  MicrosOf({cut, plan_.SampleOf(cut)}),
                                  {}});
  }

  // --equal: a cut at every multiple of the length that lies in the audio.
  void AddEqualParts() {
    const int64_t step = o_.equal_us / 10000;
    const int64_t end = t_.SplitHundredths();
    if (step <= 0) return;
    for (int64_t at = step; at < end; at += step) {
      Cut cut;
      cut.source = CutSource::kEqual;
      cut.at = at;
      placed_.push_back({cut, plan_.SampleOf(cut)});
    }
  }

  // --adjust: each cut that is not in a silence already into the nearest
  // silence within reach, or named. A cut at the start (a chapter there)
  // cuts nothing to move.
  void Adjust() {
    const int64_t reach = SampleOfMicros(o_.adjust_us, t_.rate);
    for (Placed& p : placed_) {
      if (p.cut.source == CutSource::kSilence || p.sample <= 0) continue;
      const int64_t moved = AdjustedCut(o_.silences, p.sample, reach);
      if (moved < 0) {
        Warn(PlanNote::kNoSilenceNear, p.cut);
        continue;
      }
      p.sample = moved;
      p.cut.unit = CutUnit::kSample;
      p.cut.at = moved;
      p.cut.frame = -1;
    }
  }

  // Cuts where no track can begin: at or past the end of the audio.
  void DropPastTheEnd() {
    const int64_t end = t_.SplitHundredths();
    if (end < 0) return;
    std::vector<Placed> kept;
    for (Placed& p : placed_) {
      if (HundredthsOf(p) >= end && p.cut.source != CutSource::kEqual) {
        Warn(PlanNote::kPastEnd, p.cut);
        continue;
      }
      kept.push_back(std::move(p));
    }
    placed_ = std::move(kept);
  }

  // Where the track that the cut begins starts on the split's timeline.
  int64_t MicrosOf(const Placed& p) const {
    if (p.cut.unit == CutUnit::kHundredth) return p.cut.at * 10000;
    // A cut at the start of the decoded timeline begins the first track,
    // wherever the split's timeline puts that.
    if (p.sample <= 0) return 0;
    const int64_t on_split = p.sample + t_.Shift();
    // A frame's time rounded down, so that the walk's "first frame at or
    // after" finds that frame and not the next.
    if (p.cut.unit == CutUnit::kFrame && !t_.gapless)
      return on_split * 1000000 / t_.rate;
    return MicrosOfSample(on_split, t_.rate);
  }
  int64_t HundredthsOf(const Placed& p) const {
    if (p.cut.unit == CutUnit::kHundredth) return p.cut.at;
    return std::min<int64_t>((MicrosOf(p) + 5000) / 10000, UINT32_MAX);
  }

  void TakeTexts(const Cut& c, PlannedTrack* track) {
    track->has_texts = c.has_texts;
    track->title = c.title;
    track->performer = c.performer;
    track->frames = c.frames;
    track->number = c.number;
    // A track that starts at a time left where it was starts at its
    // sheet's INDEX.
    track->index_frames = track->micros < 0 ? c.index_frames : -1;
  }

  // One track per start: a cut within the hundredth of the track before
  // starts none. Its texts go to that track when it has none; of two
  // named cuts at one start, the other is named in a warning.
  void MakeTracks() {
    tracks_.assign(1, PlannedTrack());
    cut_of_.assign(1, Cut());
    for (const Placed& p : placed_) {
      const int64_t hundredths = HundredthsOf(p);
      const bool at_start =
          hundredths == 0 ||
          (p.cut.unit != CutUnit::kHundredth && p.sample <= 0);
      if (at_start || hundredths <= tracks_.back().hundredths) {
        Cut& kept = cut_of_.back();
        if (!p.cut.has_texts) continue;
        if (kept.has_texts && !Prefer(p.cut, kept)) {
          Warn(PlanNote::kSameStart, p.cut, LabelOf(kept));
          continue;
        }
        if (kept.has_texts) Warn(PlanNote::kSameStart, kept, LabelOf(p.cut));
        kept = p.cut;
        TakeTexts(kept, &tracks_.back());
        continue;
      }
      PlannedTrack track;
      track.hundredths = static_cast<uint32_t>(hundredths);
      track.micros = p.cut.unit == CutUnit::kHundredth ? -1 : MicrosOf(p);
      track.byte = p.cut.unit == CutUnit::kFrame ? p.cut.at : -1;
      track.sample = p.sample;
      track.source = p.cut.source;
      TakeTexts(p.cut, &track);
      tracks_.push_back(std::move(track));
      cut_of_.push_back(p.cut);
    }
  }

  // --min-track: from the start, a track that is too short joins the one
  // before; the last joins the one before it.
  void MergeShort() {
    const int64_t least = SampleOfMicros(o_.min_track_us, t_.rate);
    if (Length() < 0) return;
    std::vector<PlannedTrack> kept = {tracks_[0]};
    for (size_t k = 1; k < tracks_.size(); ++k) {
      if (tracks_[k].sample - kept.back().sample >= least)
        kept.push_back(tracks_[k]);
    }
    if (kept.size() > 1 && Length() - kept.back().sample < least)
      kept.pop_back();
    merged_ = kept.size() != tracks_.size();
    tracks_ = std::move(kept);
  }

  // --max-track: a track longer than the length into equal parts no
  // longer than it, on the decoded timeline.
  void CutLong() {
    const int64_t most =
        std::max<int64_t>(SampleOfMicros(o_.max_track_us, t_.rate), 1);
    if (Length() < 0) return;
    std::vector<PlannedTrack> cut;
    for (size_t k = 0; k < tracks_.size(); ++k) {
      const int64_t begin = std::max<int64_t>(tracks_[k].sample, 0);
      const int64_t end =
          k + 1 < tracks_.size() ? tracks_[k + 1].sample : Length();
      cut.push_back(tracks_[k]);
      const int64_t parts = (end - begin + most - 1) / most;
      for (int64_t i = 1; i < parts; ++i) {
        PlannedTrack part;
        part.source = CutSource::kEqual;
        part.sample = begin + (end - begin) * i / parts;
        part.micros = MicrosOfSample(part.sample + t_.Shift(), t_.rate);
        part.hundredths = static_cast<uint32_t>(
            std::min<int64_t>((part.micros + 5000) / 10000, UINT32_MAX));
        if (part.hundredths <= cut.back().hundredths) continue;
        cut.push_back(std::move(part));
        merged_ = true;
      }
    }
    tracks_ = std::move(cut);
  }

  // The sheet alone, or the chapters alone, number the tracks: the audio
  // before the first is track 0. Cuts of other kinds among them, or
  // options that add or merge cuts, number them in order.
  void Number() {
    bool sheet = false, chapters = false, others = merged_ || o_.equal_us > 0;
    for (const Placed& p : placed_) {
      sheet |= p.cut.source == CutSource::kSheet;
      chapters |= p.cut.source == CutSource::kChapter;
      others |= p.cut.source != CutSource::kSheet &&
                p.cut.source != CutSource::kChapter;
    }
    plan_out_.numbered = (sheet != chapters) && !others;
    int last = 0;
    for (size_t k = 0; k < tracks_.size(); ++k) {
      PlannedTrack& track = tracks_[k];
      if (!plan_out_.numbered) {
        track.number = static_cast<int>(k) + 1;
      } else if (chapters) {
        // The first track is chapter 1 when a chapter starts the audio.
        track.number = k == 0 && !track.has_texts ? 0 : ++last;
      }
      last = std::max(last, track.number);
    }
    plan_out_.count =
        plan_out_.numbered ? last : static_cast<int>(tracks_.size());
  }

  // Each track's end on the decoded timeline; too short ones named.
  void Measure() {
    std::vector<int> short_tracks;
    for (size_t k = 0; k < tracks_.size(); ++k) {
      const int64_t end =
          k + 1 < tracks_.size() ? tracks_[k + 1].sample : Length();
      tracks_[k].end_sample = end;
      if (end >= 0 && end - std::max<int64_t>(tracks_[k].sample, 0) <
                          kShortestTrackFrames * t_.spf) {
        short_tracks.push_back(tracks_[k].number);
      }
    }
    if (!short_tracks.empty()) {
      plan_out_.warnings.push_back(
          {PlanNote::kShortTracks, CutSource::kTyped, "", "", 0, short_tracks});
    }
  }

  // --trim: each track's silent start and end left out (with gapless to
  // the sample, else to the frame: every frame that holds a sample of the
  // rest stays). A track that is silent throughout stays whole.
  void Trim() {
    const int64_t length = Length();
    for (size_t k = 0; k < tracks_.size(); ++k) {
      PlannedTrack& track = tracks_[k];
      int64_t begin = std::max<int64_t>(track.sample, 0);
      int64_t end = k + 1 < tracks_.size() ? tracks_[k + 1].sample : length;
      for (const SampleSpan& s : o_.silences) {
        if (s.begin <= begin && begin < s.end) begin = s.end;
        if (s.begin < end && end <= s.end) end = s.begin;
      }
      if (begin >= end) continue;
      int64_t from = begin + t_.Shift();
      if (!t_.gapless) from = from / t_.spf * t_.spf;
      // Rounded down, so that the split's "first frame at or after" finds
      // the frame it begins in.
      track.micros =
          t_.gapless ? MicrosOfSample(from, t_.rate) : from * 1000000 / t_.rate;
      track.byte = -1;
      if (k + 1 < tracks_.size() || end < length) {
        track.end_micros = MicrosOfSample(end + t_.Shift(), t_.rate);
      }
    }
  }

  const CutPlan& plan_;
  const PlanTimeline& t_;
  const PlanOptions& o_;
  std::vector<Placed> placed_;
  std::vector<PlannedTrack> tracks_;
  std::vector<Cut> cut_of_;  // the cut that each track's texts come from
  bool merged_ = false;
  TrackPlan plan_out_;
};

}  // namespace

std::vector<Cut> SheetCuts(const CueImport& sheet) {
  std::vector<Cut> cuts;
  for (const CueTrack& t : sheet.tracks) {
    Cut c;
    c.source = CutSource::kSheet;
    c.at = t.start;
    c.has_texts = true;
    c.title = t.title;
    c.performer = t.performer;
    c.index_frames = t.index_frames;
    c.number = t.number;
    c.label = t.title;
    cuts.push_back(std::move(c));
  }
  return cuts;
}

TrackPlan CutPlan::Tracks(const PlanOptions& options) const {
  TrackPlan plan = TrackBuilder(*this, options).Build(warnings_);
  return plan;
}

TrackPlan TracksOfTimes(const std::vector<uint32_t>& times, bool equal,
                        int64_t length) {
  TrackPlan plan;
  plan.tracks.emplace_back();
  if (!equal) {
    for (uint32_t t : times) {
      plan.tracks.emplace_back();
      plan.tracks.back().hundredths = t;
    }
    return plan;
  }
  const int64_t step = times.empty() ? 0 : times[0];
  for (int64_t t = step; step > 0 && t <= length; t += step) {
    plan.tracks.emplace_back();
    plan.tracks.back().hundredths = static_cast<uint32_t>(t);
  }
  return plan;
}
