#include "cli/found_cuts.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "base/message_format.h"
#include "cli/cli_messages.h"
#include "cli/report.h"
#include "cli/time_argument.h"
#include "decode/level_scan.h"
#include "join/join_chapters.h"
#include "mp3/chapters.h"
#include "mp3/frame_walk.h"
#include "mp3/gapless_timeline.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "cuts/cue_sheet.h"
#include "cuts/silences.h"
#include "cuts/split_times.h"
#include "split/walk_split.h"

const OptionSpec kFoundCutOptions[] = {
    {"--adjust", true},     {"--chapters", false}, {"--min-length", true},
    {"--min-track", true},  {"--silence", false},  {"--threshold", true},
    {"--trim", false},
};
const size_t kFoundCutOptionCount = sizeof(kFoundCutOptions) / sizeof(kFoundCutOptions[0]);

namespace {

// The source's timelines: the frames' (the decoder's output, frame k from
// sample k * spf) and the decoded one, `origin` samples behind it.
struct Timeline {
  WalkStream stream;
  FrameHeader first{};
  int rate = 0;
  int spf = 0;
  int64_t origin = 0;
  int64_t frames = -1;  // -1 until counted

  int64_t DecodedLength() const {
    const int64_t trimmed = stream.lame ? stream.delay + stream.padding : 0;
    return std::max<int64_t>(frames * spf - trimmed, 0);
  }
};

bool LoadTimeline(const std::string& path, Timeline* t) {
  File file;
  std::string reason;
  uint8_t head[4];
  if (!file.OpenForRead(path, &reason)) {
    Fail(path, kCliCannotOpen, reason);
    return false;
  }
  if (!MapWalkStream(file, &t->stream) || file.ReadAt(t->stream.audio_begin, head, 4) != 4 ||
      !ParseFrameHeader(head, &t->first)) {
    Fail(path, kCliNoAudio);
    return false;
  }
  t->rate = SampleRateHz(t->first);
  t->spf = SamplesPerFrame(t->first);
  t->origin = t->stream.lame ? t->stream.delay + kDecoderDelay : 0;
  return true;
}

bool CountFrames(const std::string& path, Timeline* t) {
  if (t->frames >= 0) return true;
  File file;
  WalkCount count;
  if (!file.OpenForRead(path) || !CountWalkFrames(file, t->stream, &count)) {
    Fail(path, kCliNoAudio);
    return false;
  }
  t->frames = count.frames;
  return true;
}

// Frame indexes of the byte offsets `offsets` (ascending): the first frame
// that starts at or after each; -1 past the audio.
bool FramesAtOffsets(const std::string& path, const Timeline& t,
                     const std::vector<int64_t>& offsets, std::vector<int64_t>* frames) {
  File file;
  if (!file.OpenForRead(path)) return false;
  FrameWalk walk(file, t.stream.audio_begin, t.stream.audio_end, t.first);
  WalkFrame f;
  size_t next = 0;
  frames->assign(offsets.size(), -1);
  int64_t index = 0;
  while (next < offsets.size() && walk.Read()) {
    while (next < offsets.size() && walk.Next(&f)) {
      while (next < offsets.size() && offsets[next] <= f.offset) (*frames)[next++] = index;
      ++index;
    }
  }
  return !walk.failed();
}

int64_t SamplesOf(int64_t micros, int rate) { return (micros * rate + 500000) / 1000000; }

// One cut on the decoded timeline, with the texts of the track it begins.
struct FoundCut {
  int64_t sample = 0;
  uint32_t hundredths = 0;  // the time as the user gave it, for typed ones
  bool typed = false;       // a typed or sheet time: kept in hundredths
  bool has_texts = false;
  std::string title;
  std::string performer;
  int64_t index_frames = -1;  // a sheet time's INDEX in CD frames (CueTrack)
  int number = 0;             // the track's number when the chapters number them
  Id3v2Tag frames;            // a chapter's sub-frames but its TIT2 and TPE1
};

// The chapters of `path`, their notes printed as warnings.
bool SourceChapters(const std::string& path, ChapterList* list) {
  File file;
  std::string reason;
  if (!file.OpenForRead(path, &reason)) {
    Fail(path, kCliCannotOpen, reason);
    return false;
  }
  if (!ReadSourceChapters(file, list)) {
    Fail(path, kCliCannotRead, LastFileError());
    return false;
  }
  for (const std::string& note : list->notes) Warn(path, std::string(kCliWarning) + note);
  return true;
}

// The chapters as cuts on the decoded timeline: by byte offset where the
// chapter gives one inside the audio, else by its start time.
bool ChapterCuts(const std::string& path, const Timeline& t, std::vector<FoundCut>* cuts) {
  ChapterList list;
  if (!SourceChapters(path, &list)) return false;
  if (list.chapters.empty()) {
    Fail(path, kCliNoChapters);
    return false;
  }
  std::vector<int64_t> offsets;
  for (const Chapter& c : list.chapters) {
    if (c.start_offset != kNoChapterOffset && c.start_offset < t.stream.audio_end) {
      offsets.push_back(std::max<int64_t>(c.start_offset, t.stream.audio_begin));
    }
  }
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  std::vector<int64_t> frames;
  if (!offsets.empty() && !FramesAtOffsets(path, t, offsets, &frames)) {
    Fail(path, kCliCannotRead, LastFileError());
    return false;
  }
  for (const Chapter& c : list.chapters) {
    FoundCut cut;
    cut.sample = (static_cast<int64_t>(c.start_ms) * t.rate + 500) / 1000;
    if (c.start_offset != kNoChapterOffset && c.start_offset < t.stream.audio_end) {
      const int64_t at = std::max<int64_t>(c.start_offset, t.stream.audio_begin);
      const size_t i = std::lower_bound(offsets.begin(), offsets.end(), at) - offsets.begin();
      if (frames[i] >= 0) cut.sample = std::max<int64_t>(frames[i] * t.spf - t.origin, 0);
    } else if (c.start_offset != kNoChapterOffset) {
      Warn(path, MessageWith(kCliChapterOffsetPastEnd, c.id));
    }
    cut.has_texts = true;
    cut.title = c.title;
    cut.performer = c.performer;
    // The texts go in as the sheet's do: to the names and the ID3v1 tag too.
    for (const Id3v2Frame& f : c.sub_frames.frames) {
      if (f.id != "TIT2" && f.id != "TPE1") cut.frames.frames.push_back(f);
    }
    cuts->push_back(std::move(cut));
  }
  return true;
}

// A LENGTH argument: seconds ("2", "0.5"), or a TIME as the times are
// given ("1:30", "1:30.50").
bool ReadLength(const std::string& text, int64_t* micros) {
  if (text.find(':') == std::string::npos) return ParseDuration(text, micros);
  uint32_t hundredths = 0;
  if (ParseTimeArgument(text, &hundredths) != TimeArgument::kTime) return false;
  *micros = int64_t{hundredths} * 10000;
  return true;
}

// The silences of the source on the decoded timeline.
bool FindSilences(const std::string& path, Timeline* t, const SilenceSettings& s,
                  std::vector<SampleSpan>* silences) {
  LevelScanJob job;
  job.path = path;
  job.audio_begin = t->stream.audio_begin;
  job.audio_end = t->stream.audio_end;
  job.threshold = ThresholdMagnitude(s.threshold_db);
  const int64_t min_samples = std::max<int64_t>(SamplesOf(s.min_length_us, t->rate), 1);
  job.min_samples = min_samples;
  LevelScanResult r = ScanQuietRuns(job);
  if (!r.ok) {
    Fail(path, kCliCannotDecode, r.reason);
    return false;
  }
  t->frames = r.frames;
  std::vector<SampleSpan> quiet;
  for (const QuietRun& q : r.runs) quiet.push_back({q.begin, q.end});
  *silences = SilencesOnTimeline(quiet, t->origin, t->DecodedLength(), min_samples);
  return true;
}

int64_t MicrosOfSample(int64_t sample, int rate) {
  return (sample * 1000000 + rate / 2) / rate;
}

// --trim: each track's silent start and end left out (with --gapless to
// the sample, else to the frame: every frame that holds a sample of the
// rest stays). A track that is silent throughout stays whole. `starts` are
// the tracks' starts on the decoded timeline, the first at 0.
void TrimTracks(const Timeline& t, bool gapless, int64_t shift,
                const std::vector<SampleSpan>& silences, const std::vector<int64_t>& starts,
                SplitJob* job) {
  const int64_t length = t.DecodedLength();
  job->exact_ends_us.assign(starts.size(), -1);
  for (size_t k = 0; k < starts.size(); ++k) {
    int64_t begin = std::max<int64_t>(starts[k], 0);
    int64_t end = k + 1 < starts.size() ? starts[k + 1] : length;
    for (const SampleSpan& s : silences) {
      if (s.begin <= begin && begin < s.end) begin = s.end;
      if (s.begin < end && end <= s.end) end = s.begin;
    }
    if (begin >= end) continue;
    int64_t from = begin + shift;
    if (!gapless) from = from / t.spf * t.spf;
    // Rounded down, so that the split's "first frame at or after" finds
    // the frame it begins in.
    const int64_t from_us = from * 1000000 / t.rate;
    if (k == 0) {
      job->first_start_us = gapless ? MicrosOfSample(from, t.rate) : from_us;
    } else {
      job->exact_times_us[k - 1] = gapless ? MicrosOfSample(from, t.rate) : from_us;
    }
    if (k + 1 < starts.size() || end < length) {
      job->exact_ends_us[k] = MicrosOfSample(end + shift, t.rate);
    }
  }
}

}  // namespace

int NoDecoder(const char* option) {
  return UsageError(MessageWith(kCliNoDecoder, option));
}

int ReadSilenceSettings(const ParsedArguments& parsed, SilenceSettings* s) {
  if (parsed.Has("--threshold") && !ParseThresholdDb(parsed.Value("--threshold"), &s->threshold_db)) {
    return UsageError(MessageWith(kCliBadThreshold, parsed.Value("--threshold")));
  }
  if (parsed.Has("--min-length") &&
      (!ReadLength(parsed.Value("--min-length"), &s->min_length_us) || s->min_length_us <= 0)) {
    return UsageError(MessageWith(kCliBadLength, "--min-length", parsed.Value("--min-length")));
  }
  return -1;
}

bool FindSourceSilences(const std::string& path, const SilenceSettings& settings,
                        SourceSilences* found) {
  Timeline t;
  if (!LoadTimeline(path, &t) || !FindSilences(path, &t, settings, &found->spans)) return false;
  found->rate = t.rate;
  found->decoded_length = t.DecodedLength();
  return true;
}

namespace {

// What the options of split ask for.
struct CutOptions {
  bool chapters = false;
  bool silence = false;
  bool adjust = false;
  bool min_track = false;
  bool trim = false;
  SilenceSettings settings;
  int64_t adjust_us = 0;
  int64_t min_track_us = 0;

  bool Any() const { return chapters || silence || adjust || min_track || trim; }
  bool NeedSilences() const { return silence || adjust || trim; }
};

// -1 to go on, 0 when no option asks for found cuts, else the exit status.
// Which of the options are given; their values not yet read.
CutOptions GivenCutOptions(const ParsedArguments& parsed) {
  CutOptions o;
  o.chapters = parsed.Has("--chapters");
  o.silence = parsed.Has("--silence");
  o.adjust = parsed.Has("--adjust");
  o.min_track = parsed.Has("--min-track");
  o.trim = parsed.Has("--trim");
  return o;
}

int ReadCutOptions(const ParsedArguments& parsed, CutOptions* o) {
  *o = GivenCutOptions(parsed);
  if (!o->Any()) {
    if (parsed.Has("--threshold") || parsed.Has("--min-length")) {
      return UsageError(kCliSilenceOptionsAlone);
    }
    return 0;
  }
  for (const char* option : {"--silence", "--adjust", "--trim", "--threshold", "--min-length"}) {
    if (parsed.Has(option) && !DecoderAvailable()) return NoDecoder(option);
  }
  const int status = ReadSilenceSettings(parsed, &o->settings);
  if (status >= 0) return status;
  if (o->adjust && !ReadLength(parsed.Value("--adjust"), &o->adjust_us)) {
    return UsageError(MessageWith(kCliBadLength, "--adjust", parsed.Value("--adjust")));
  }
  if (o->min_track && !ReadLength(parsed.Value("--min-track"), &o->min_track_us)) {
    return UsageError(MessageWith(kCliBadLength, "--min-track", parsed.Value("--min-track")));
  }
  return -1;
}

// The job's typed and sheet times as cuts, with the sheet's texts, which
// go with their times, moved or not.
std::vector<FoundCut> TypedCuts(const SplitJob& job, const Timeline& t, int64_t shift) {
  std::map<uint32_t, const CueTrack*> sheet_at;
  for (const CueTrack& track : job.sheet_tracks) sheet_at.emplace(track.start, &track);
  std::vector<FoundCut> cuts;
  for (uint32_t h : job.times) {
    FoundCut cut;
    cut.sample = (static_cast<int64_t>(h) * t.rate + 50) / 100 - shift;
    cut.hundredths = h;
    cut.typed = true;
    auto it = sheet_at.find(h);
    if (it != sheet_at.end()) {
      cut.has_texts = true;
      cut.title = it->second->title;
      cut.performer = it->second->performer;
      cut.index_frames = it->second->index_frames;
    }
    cuts.push_back(std::move(cut));
  }
  return cuts;
}

// --adjust: each cut into the nearest silence within reach, or named.
void AdjustCuts(const std::string& source, const std::vector<SampleSpan>& silences,
                int64_t reach, int rate, std::vector<FoundCut>* cuts) {
  for (FoundCut& cut : *cuts) {
    const int64_t moved = AdjustedCut(silences, cut.sample, reach);
    if (moved < 0) {
      const int64_t ms = SamplesToMillis(std::max<int64_t>(cut.sample, 0), rate);
      Warn(source, MessageWith(kCliNoSilenceNear, FormatMillis(ms)));
      continue;
    }
    cut.sample = moved;
    cut.typed = false;
  }
}

// --min-track: the cuts (ascending) that leave no track too short.
void KeepLongTracks(int64_t least, int64_t length, std::vector<FoundCut>* cuts) {
  std::vector<int64_t> samples;
  for (const FoundCut& c : *cuts) samples.push_back(c.sample);
  const std::vector<int64_t> kept = MergeShortTracks(samples, length, least);
  std::vector<FoundCut> merged;
  size_t k = 0;
  for (FoundCut& c : *cuts) {
    if (k < kept.size() && c.sample == kept[k]) {
      merged.push_back(std::move(c));
      ++k;
    }
  }
  *cuts = std::move(merged);
}

// The cuts (ascending) into the job's times, exact times and tracks'
// texts; gives the tracks' starts on the decoded timeline, the first at 0.
std::vector<int64_t> PutCuts(const std::vector<FoundCut>& cuts, const Timeline& t, int64_t shift,
                             SplitJob* job) {
  job->times.clear();
  job->exact_times_us.clear();
  job->track_frames.clear();
  std::vector<int64_t> starts = {0};
  // The texts of a track at the very start (a sheet track at 0, a chapter
  // at 0) stay with the first track.
  std::vector<CueTrack> tracks;
  for (const CueTrack& track : job->sheet_tracks) {
    if (track.start == 0) tracks.push_back(track);
  }
  for (const FoundCut& c : cuts) {
    // A chapter at the start of the decoded timeline begins the first
    // track, wherever the split's timeline puts that.
    const bool at_start = !c.typed && c.sample <= 0;
    const int64_t micros = c.typed      ? int64_t{c.hundredths} * 10000
                           : at_start ? 0
                                      : MicrosOfSample(c.sample + shift, t.rate);
    const uint32_t hundredths =
        c.typed ? c.hundredths
                : static_cast<uint32_t>(std::min<int64_t>((micros + 5000) / 10000, UINT32_MAX));
    if (c.has_texts) {
      CueTrack track{hundredths, c.title, c.performer};
      // A time left where it was starts at its sheet's INDEX.
      if (c.typed) track.index_frames = c.index_frames;
      track.number = c.number;
      tracks.push_back(std::move(track));
    }
    if (!c.frames.frames.empty()) job->track_frames.push_back({hundredths, c.frames});
    // A cut within the hundredth of the one before starts no track.
    if (at_start || hundredths == 0 || (!job->times.empty() && hundredths <= job->times.back())) {
      continue;
    }
    job->times.push_back(hundredths);
    // A typed or sheet time counts by its hundredths, or its INDEX.
    job->exact_times_us.push_back(c.typed ? -1 : micros);
    starts.push_back(c.sample);
  }
  std::stable_sort(tracks.begin(), tracks.end(),
                   [](const CueTrack& a, const CueTrack& b) { return a.start < b.start; });
  job->sheet_tracks = std::move(tracks);
  return starts;
}

}  // namespace

int AddFoundCuts(const ParsedArguments& parsed, bool gapless, SplitJob* job) {
  CutOptions o;
  const int status = ReadCutOptions(parsed, &o);
  if (status >= 0) return status == 0 ? -1 : status;

  Timeline t;
  if (!LoadTimeline(job->source, &t)) return kExitFailed;
  // Typed and sheet times count on the timeline of the split they are for.
  const int64_t shift = gapless ? 0 : t.origin;
  std::vector<FoundCut> cuts = TypedCuts(*job, t, shift);
  if (o.chapters && !ChapterCuts(job->source, t, &cuts)) return kExitFailed;
  std::vector<SampleSpan> silences;
  if (o.NeedSilences() && !FindSilences(job->source, &t, o.settings, &silences)) return kExitFailed;
  if ((o.silence || o.min_track || o.trim) && !CountFrames(job->source, &t)) return kExitFailed;
  if (o.adjust) AdjustCuts(job->source, silences, SamplesOf(o.adjust_us, t.rate), t.rate, &cuts);
  if (o.silence) {
    for (int64_t c : SilenceCuts(silences, t.DecodedLength())) {
      FoundCut cut;
      cut.sample = c;
      cuts.push_back(cut);
    }
  }
  std::stable_sort(cuts.begin(), cuts.end(),
                   [](const FoundCut& a, const FoundCut& b) { return a.sample < b.sample; });
  if (o.min_track) KeepLongTracks(SamplesOf(o.min_track_us, t.rate), t.DecodedLength(), &cuts);
  // Chapters alone number the tracks as a sheet's tracks do: the audio
  // before the first chapter is track 0, the chapters 1..N in their order.
  // Other cuts among them, or chapters merged away, number in order.
  job->sheet_numbers = o.chapters && job->times.empty() && !parsed.Has("--cue") &&
                       !job->split_equal && !o.silence && !o.min_track;
  if (job->sheet_numbers) {
    for (size_t i = 0; i < cuts.size(); ++i) cuts[i].number = static_cast<int>(i) + 1;
  }
  const std::vector<int64_t> starts = PutCuts(cuts, t, shift, job);
  if (o.trim) TrimTracks(t, gapless, shift, silences, starts, job);
  return -1;
}

int ChapterTimes(const std::string& source, std::vector<uint32_t>* times,
                 std::vector<CueTrack>* tracks) {
  Timeline t;
  std::vector<FoundCut> cuts;
  if (!LoadTimeline(source, &t) || !ChapterCuts(source, t, &cuts)) return kExitFailed;
  for (const FoundCut& c : cuts) {
    const int64_t sample = std::max<int64_t>(c.sample, 0);
    const uint32_t h = static_cast<uint32_t>(std::min<int64_t>((sample * 100 + t.rate / 2) / t.rate, UINT32_MAX));
    if (h > 0) times->push_back(h);
    tracks->push_back(CueTrack{h, c.title, c.performer});
  }
  return -1;
}

int JoinChapterTag(const std::vector<std::string>& inputs, bool gapless, std::string* tag) {
  std::vector<JoinChapterInput> read(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    File file;
    std::string reason;
    if (!file.OpenForRead(inputs[i], &reason)) {
      Fail(inputs[i], kCliCannotOpen, reason);
      return kExitFailed;
    }
    if (!ReadJoinChapterInput(file, inputs[i], i == 0, &read[i])) {
      Fail(inputs[i], kCliNoAudio);
      return kExitFailed;
    }
  }
  *tag = JoinedTag(read[0].leading_tag, JoinedChapters(read, gapless));
  return -1;
}
