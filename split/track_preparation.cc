/*
 * Runs the checks and preparations of a split in an order that puts refusals before changes on
 * disk. CheckSplitJob looks at the job alone and composes the pattern that PrepareTracks later
 * takes. PrepareTracks then settles names, tags and folder, and stops at the first step that
 * fails.
 */
#include "split/track_preparation.h"

#include "base/reasons.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "split/track_names.h"
#include "split/track_tags.h"

bool CheckSplitJob(const SplitJob& job, std::string* pattern,
                   SplitOutcome* refusal) {
  if (job.source.empty() || job.name_template.empty()) {
    *refusal = SplitOutcome::kMissingInput;
    return false;
  }
  if (!IsValidFileName(job.name_template)) {
    *refusal = SplitOutcome::kInvalidName;
    return false;
  }
  *pattern = ComposePattern(job.output_folder, job.source, job.name_template);
  // The pattern is measured first, so an overlong one is refused without building a name from it.
  // `pattern` is already filled in when this refuses.
  if (!job.track_texts &&
      (pattern->size() > kMaxPath ||
       BuildTrackFileName(*pattern, job.source, 0).size() > kMaxPath)) {
    *refusal = SplitOutcome::kNameTooLong;
    return false;
  }
  return true;
}

bool MakeOutputFolder(const SplitJob& job, std::string* reason) {
  // The parent of "folder/x" is the folder, whether or not it ends in a
  // separator.
  return !job.make_folder || job.output_folder.empty() ||
         CreateFolders(ParentFolder(job.output_folder + "x"), reason);
}

bool PrepareTracks(const SplitJob& job, SplitSource& source,
                   const std::string& pattern,
                   const std::vector<uint64_t>* start_times,
                   PreparedTracks* prepared, SplitOutcome* refusal,
                   std::string* failed, std::string* reason) {
  *refusal = SplitOutcome::kFileError;
  // kFileError, set above, stands for each failure below unless NameTracks puts its own outcome in
  // `refusal`.
  if (start_times != nullptr) {
    if (!NameTracks(job, pattern, *start_times, &prepared->names, refusal,
                    failed))
      return false;
    // Checked again as each track is created, but a link under a later
    // track's name must refuse the split before the first track exists.
    for (const std::string& name : prepared->names) {
      bool exists = false;
      if (IsTheSource(name, source, &exists)) {
        *failed = name;
        *reason = kReasonTrackIsSource;
        return false;
      }
    }
  }
  if (job.tags && !ReadTagsForTracks(source.file, source.map, source.id3v1,
                                     &prepared->for_tracks, reason)) {
    *failed = job.source;
    // An empty reason means that a read failed, so the system's error is fetched before another
    // file call can replace it.
    if (reason->empty()) *reason = LastFileError();
    return false;
  }
  // Comes last, so a refused name or an unreadable tag leaves no new folder behind.
  if (!MakeOutputFolder(job, reason)) {
    *failed = job.output_folder;
    return false;
  }
  return true;
}
