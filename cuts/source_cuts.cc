/*
 * Opens one source and derives cuts from its chapters or silences, together with the timeline that
 * places them. Open maps the file and hands over to Use, which must succeed before the other
 * methods have a map and rate to work with. Chapters and FindSilences then fill in the frame count
 * as a side effect, through a frame walk or the decoder, and CountFrames walks only when no count
 * is there yet. Failures go through Failed, which keeps the fault and its reason for the caller.
 */
#include "cuts/source_cuts.h"

#include <algorithm>

#include "decode/level_scan.h"
#include "mp3/chapters.h"
#include "mp3/frame_header.h"
#include "mp3/frame_walk.h"
#include "mp3/gapless_timeline.h"

// Returns false so that callers can fail in one statement. Success does not clear an earlier
// fault, so fault() means something only after a false.
bool SourceCuts::Failed(SourceFault fault, const std::string& reason) {
  fault_ = fault;
  reason_ = reason;
  return false;
}

bool SourceCuts::Open(const std::string& path, bool gapless) {
  path_ = path;
  std::string reason;
  File file;
  if (!file.OpenForRead(path, &reason)) {
    return Failed(SourceFault::kCannotOpen, reason);
  }
  StreamMap map;
  if (MapStream(file, &map) != MapStatus::kOk) {
    return Failed(SourceFault::kNoAudio);
  }
  return Use(path, std::move(file), map, gapless);
}

bool SourceCuts::Use(const std::string& path, File file, const StreamMap& map,
                     bool gapless) {
  path_ = path;
  file_ = std::move(file);
  map_ = map;
  const FrameHeader& first = map_.audio_header;
  if (map_.audio_begin >= map_.audio_end || !IsListedLayer3(first)) {
    return Failed(SourceFault::kNoAudio);
  }
  const HeaderFrame& h = map_.header_frame;
  timeline_.rate = SampleRateHz(first);
  timeline_.spf = SamplesPerFrame(first);
  // `origin` includes the decoder's delay, `trimmed` does not: delay 576 and padding 1200 give
  // 1105 and 1776.
  timeline_.origin = h.lame ? h.encoder_delay + kDecoderDelay : 0;
  timeline_.trimmed = h.lame ? h.encoder_delay + h.encoder_padding : 0;
  timeline_.gapless = gapless;
  return true;
}

void SourceCuts::LengthFromBytes(int bit_rate_kbps) {
  // The guard prevents a division by zero; the whole-number division drops a partial hundredth.
  const int64_t hundredth = BytesPerHundredth(bit_rate_kbps);
  if (hundredth > 0)
    timeline_.hundredths = (map_.audio_end - map_.audio_begin) / hundredth;
}

bool SourceCuts::WalkFrames(const std::vector<int64_t>& offsets,
                            std::vector<int64_t>* frames,
                            std::vector<int64_t>* frame_offsets) {
  FrameWalk walk(file_, map_.audio_begin, map_.audio_end, map_.audio_header);
  WalkFrame f;
  size_t next = 0;
  frames->assign(offsets.size(), -1);
  frame_offsets->assign(offsets.size(), -1);
  int64_t index = 0;
  while (walk.Read()) {
    while (walk.Next(&f)) {
      // Offsets and frames both ascend, so one index serves the whole walk. With frames at 0, 400
      // and 800, offsets 100 and 400 both get frame 1; an offset after the last frame's start
      // keeps -1.
      for (; next < offsets.size() && offsets[next] <= f.offset; ++next) {
        (*frames)[next] = index;
        (*frame_offsets)[next] = f.offset;
      }
      ++index;
    }
  }
  if (walk.failed() || walk.frames() == 0) {
    return Failed(walk.failed() ? SourceFault::kCannotRead
                                : SourceFault::kNoAudio,
                  walk.failed() ? LastFileError() : "");
  }
  timeline_.frames = walk.frames();
  return true;
}

bool SourceCuts::CountFrames() {
  if (timeline_.frames >= 0) return true;
  // One vector can take both outputs, since without offsets both stay empty.
  std::vector<int64_t> none;
  return WalkFrames({}, &none, &none);
}

bool SourceCuts::Chapters(std::vector<Cut>* cuts, ChapterNotes* notes) {
  ChapterList list;
  if (!ReadSourceChapters(file_, &list))
    return Failed(SourceFault::kCannotRead, LastFileError());
  if (list.chapters.empty()) return Failed(SourceFault::kNoChapters);
  notes->repairs = list.notes;
  // An offset before the audio counts as inside; it is raised to audio_begin below.
  const auto inside = [this](const Chapter& c) {
    return c.start_offset != kNoChapterOffset &&
           c.start_offset < map_.audio_end;
  };
  std::vector<int64_t> offsets;
  for (const Chapter& c : list.chapters) {
    if (inside(c))
      offsets.push_back(std::max<int64_t>(c.start_offset, map_.audio_begin));
  }
  // WalkFrames and the lower_bound below need ascending offsets, while the chapters keep their own
  // order.
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  std::vector<int64_t> frames, frame_offsets;
  // Chapters placed by time alone need no walk and leave the frames uncounted.
  if (!offsets.empty() && !WalkFrames(offsets, &frames, &frame_offsets))
    return false;
  const PlanTimeline& t = timeline_;
  for (size_t i = 0; i < list.chapters.size(); ++i) {
    const Chapter& c = list.chapters[i];
    Cut cut;
    cut.source = CutSource::kChapter;
    cut.unit = CutUnit::kSample;
    // Rounded to the nearest sample: 5 ms at 44100 Hz is 220.5 and gives 221. This position stands
    // unless a frame replaces it.
    cut.at = (static_cast<int64_t>(c.start_ms) * t.rate + 500) / 1000;
    if (inside(c)) {
      const int64_t at = std::max<int64_t>(c.start_offset, map_.audio_begin);
      const size_t k = std::lower_bound(offsets.begin(), offsets.end(), at) -
                       offsets.begin();
      // -1 means that no frame starts at or after the offset, even though it lies before
      // audio_end.
      if (frames[k] >= 0) {
        cut.unit = CutUnit::kFrame;
        cut.at = frame_offsets[k];
        cut.frame = frames[k];
      }
    } else if (c.start_offset != kNoChapterOffset) {
      notes->past_the_end.push_back(c.id);
    }
    cut.label = c.title.empty() ? c.id : c.title;
    cut.has_texts = true;
    cut.title = c.title;
    cut.performer = c.performer;
    cut.empty = c.end_ms <= c.start_ms;
    // The texts go in as the sheet's do: to the names and the ID3v1 tag too.
    for (const Id3v2Frame& f : c.sub_frames.frames) {
      // Title and performer already have fields of their own in the cut.
      if (f.id != "TIT2" && f.id != "TPE1") cut.frames.frames.push_back(f);
    }
    // A next chapter that starts before this one is out of order and not reported as overlapping.
    if (i + 1 < list.chapters.size() &&
        c.end_ms > list.chapters[i + 1].start_ms &&
        list.chapters[i + 1].start_ms >= c.start_ms) {
      notes->overlapping.push_back(cut.label);
    }
    cuts->push_back(std::move(cut));
  }
  return true;
}

bool SourceCuts::FindSilences(double threshold_db, int64_t min_length_us,
                              std::vector<SampleSpan>* found) {
  // The scan opens the source again by path and does not use file_.
  LevelScanJob job;
  job.path = path_;
  job.audio_begin = map_.audio_begin;
  job.audio_end = map_.audio_end;
  job.threshold = ThresholdMagnitude(threshold_db);
  const int64_t min_samples =
      std::max<int64_t>(SampleOfMicros(min_length_us, timeline_.rate), 1);
  // The same minimum applies twice: here to the raw output, and in SilencesOnTimeline after
  // trimming has shortened runs at the edges.
  job.min_samples = min_samples;
  const LevelScanResult r = ScanQuietRuns(job);
  if (!r.ok) return Failed(SourceFault::kCannotDecode, r.reason);
  // Must be set before Length() is called below, which needs the frame count.
  timeline_.frames = r.frames;
  std::vector<SampleSpan> quiet;
  for (const QuietRun& q : r.runs) quiet.push_back({q.begin, q.end});
  *found = SilencesOnTimeline(quiet, timeline_.origin, timeline_.Length(),
                              min_samples);
  return true;
}
