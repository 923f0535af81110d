/*
 * Spreads a track plan over the job's separate lists, clearing what an earlier plan left in them.
 */
#include "split/split_job.h"

#include <algorithm>

void UseTrackPlan(const TrackPlan& plan, SplitJob* job) {
  job->times.clear();
  job->exact_times_us.clear();
  job->cut_offsets.clear();
  job->exact_ends_us.clear();
  job->track_frames.clear();
  job->sheet_tracks.clear();
  job->split_equal = false;
  job->sheet_numbers = plan.numbered;
  bool ends = false;
  for (size_t k = 0; k < plan.tracks.size(); ++k) {
    const PlannedTrack& t = plan.tracks[k];
    // Numbered tracks find their numbers where their texts are.
    if (t.has_texts || plan.numbered) {
      CueTrack texts{t.hundredths, t.title, t.performer};
      texts.index_frames = t.index_frames;
      texts.number = t.number;
      job->sheet_tracks.push_back(std::move(texts));
    }
    if (!t.frames.frames.empty())
      job->track_frames.push_back({t.hundredths, t.frames});
    job->exact_ends_us.push_back(t.end_micros);
    ends = ends || t.end_micros >= 0;
    // The first track makes no cut and leaves only its start, raised to 0 if negative. The three
    // lists below therefore stay in step, with track k's cut at index k - 1.
    if (k == 0) {
      job->first_start_us = std::max<int64_t>(t.micros, 0);
      continue;
    }
    job->times.push_back(t.hundredths);
    job->exact_times_us.push_back(t.micros);
    job->cut_offsets.push_back(t.byte);
  }
  // A negative end means none; when no track has one, the list is emptied.
  if (!ends) job->exact_ends_us.clear();
}
