#include "split/track_texts.h"

#include <algorithm>

#include "platform/file.h"
#include "split/track_names.h"

namespace {

// Made fit while it is UTF-8, where the characters refused are single
// bytes; then in the path encoding, where a character that it lacks comes
// out as '?', which no two-byte character holds.
std::string NameTextOf(const std::string& utf8) {
  std::string text = Utf8ToNative(NameText(utf8));
  std::replace(text.begin(), text.end(), '?', '_');
  return text;
}

}  // namespace

const PlannedTrack* TextsTrackAt(const TrackPlan& plan, uint64_t start_time) {
  for (const PlannedTrack& track : plan.tracks) {
    if ((track.has_texts || plan.numbered) && track.hundredths == start_time)
      return &track;
  }
  return nullptr;
}

TrackTexts SheetTextsAt(const TrackPlan& plan, const std::string& album,
                        uint64_t start_time) {
  TrackTexts texts;
  const PlannedTrack* track = TextsTrackAt(plan, start_time);
  if (track != nullptr) {
    texts.title = track->title;
    texts.performer = track->performer;
  }
  texts.album = album;
  return texts;
}

TrackTexts NameTextsOf(const TrackTexts& texts) {
  TrackTexts name;
  name.title = NameTextOf(texts.title);
  name.performer = NameTextOf(texts.performer);
  return name;
}

int TrackNumberOf(const SplitJob& job, int index, uint64_t start_time) {
  if (!job.tracks.numbered) return index + 1;
  const PlannedTrack* track = TextsTrackAt(job.tracks, start_time);
  return track != nullptr ? track->number : 0;
}

int TrackCountOf(const SplitJob& job, int count) {
  if (!job.tracks.numbered) return count;
  int last = 0;
  for (const PlannedTrack& track : job.tracks.tracks)
    last = std::max(last, track.number);
  return last;
}
