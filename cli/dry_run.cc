/*
 * Turns a track plan into rows of start, end and length in samples, then shows them as text lines
 * or JSON. ListPlannedTracks does all the timeline arithmetic, and both printers take its rows
 * with the sample rate, which must be the one the rows were computed with. An end of -1 travels
 * through the rows as "not known" and is resolved only on output.
 */
#include "cli/dry_run.h"

#include <cstdio>

#include "cli/time_argument.h"

namespace {

// Where track `t` begins on the split's timeline.
int64_t SplitStart(const PlannedTrack& t, const PlanTimeline& timeline) {
  // A negative micros means no exact time, so the hundredths count, rounded to the nearest sample:
  // 1 hundredth at 22050 Hz is (22050 + 50) / 100 = 221. The cast comes before the product, which
  // 32 bits could not hold for long audio.
  if (t.micros >= 0) return SampleOfMicros(t.micros, timeline.rate);
  return (static_cast<int64_t>(t.hundredths) * timeline.rate + 50) / 100;
}

// The length of the audio on the split's timeline; -1 when not known.
int64_t SplitLength(const PlanTimeline& timeline) {
  // A frame count takes precedence over the length in hundredths, which is rounded to a sample.
  if (timeline.frames >= 0) {
    return timeline.gapless ? timeline.Length()
                            : timeline.frames * timeline.spf;
  }
  if (timeline.hundredths >= 0)
    return (timeline.hundredths * timeline.rate + 50) / 100;
  return -1;
}

std::string Shown(int64_t samples, int rate) {
  return samples < 0 ? "-" : FormatMillis(SamplesToMillis(samples, rate));
}

}  // namespace

std::vector<ListedTrack> ListPlannedTracks(
    const TrackPlan& plan, const PlanTimeline& timeline,
    const std::vector<std::string>& names) {
  std::vector<ListedTrack> listed;
  const std::vector<PlannedTrack>& tracks = plan.tracks;
  for (size_t k = 0; k < tracks.size(); ++k) {
    const PlannedTrack& t = tracks[k];
    ListedTrack l;
    l.number = plan.numbered ? t.number : static_cast<int>(k + 1);
    l.name = k < names.size() ? names[k] : "";
    // The first track begins with the audio, wherever the decoded
    // timeline puts that, unless --trim moved it.
    l.start = k == 0 && t.micros < 0 ? 0 : SplitStart(t, timeline);
    // An explicit end wins over the next track's start, so trimmed tracks can leave a gap between
    // rows.
    if (t.end_micros >= 0) {
      l.end = SampleOfMicros(t.end_micros, timeline.rate);
    } else if (k + 1 < tracks.size()) {
      l.end = SplitStart(tracks[k + 1], timeline);
    } else {
      l.end = SplitLength(timeline);
    }
    listed.push_back(l);
  }
  return listed;
}

void PrintListedTracks(const std::vector<ListedTrack>& tracks, int rate) {
  for (const ListedTrack& t : tracks) {
    printf("%3d  %s  %s  %s%s%s\n", t.number, Shown(t.start, rate).c_str(),
           Shown(t.end, rate).c_str(),
           Shown(t.end < 0 ? -1 : t.end - t.start, rate).c_str(),
           t.name.empty() ? "" : "  ", t.name.c_str());
  }
}

// The five leading spaces fill the width of the track number and its gap, keeping the columns in
// line with PrintListedTracks.
void PrintListedWhole(const std::string& name, int64_t length, int rate) {
  printf("     %s  %s  %s  %s\n", Shown(0, rate).c_str(),
         Shown(length, rate).c_str(), Shown(length, rate).c_str(),
         name.c_str());
}

void AddListedTracks(JsonOutput* json, const char* key,
                     const std::vector<ListedTrack>& tracks, int rate) {
  json->OpenArray(key);
  for (const ListedTrack& t : tracks) {
    json->Open();
    json->Integer("number", t.number);
    json->String("name", t.name);
    json->SampleTime("start", t.start, rate);
    // The length depends on the end, so both keys are left out together.
    if (t.end >= 0) {
      json->SampleTime("end", t.end, rate);
      json->SampleTime("length", t.end - t.start, rate);
    }
    json->Close();
  }
  json->Close();
}
