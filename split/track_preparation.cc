#include "split/track_preparation.h"

#include "base/messages.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "split/track_names.h"
#include "split/track_tags.h"

SplitOutcome CheckSplitJob(const SplitJob& job, std::string* pattern) {
  if (job.source.empty() || job.name_template.empty()) return SplitOutcome::kMissingInput;
  if (!IsValidFileName(job.name_template)) return SplitOutcome::kInvalidName;
  *pattern = ComposePattern(job.output_folder, job.source, job.name_template);
  if (!job.track_texts && (pattern->size() > kMaxPath ||
                           BuildTrackFileName(*pattern, job.source, 0).size() > kMaxPath)) {
    return SplitOutcome::kNameTooLong;
  }
  return SplitOutcome::kCompleted;
}

bool MakeOutputFolder(const SplitJob& job, std::string* reason) {
  // The parent of "folder/x" is the folder, whether or not it ends in a
  // separator.
  return !job.make_folder || job.output_folder.empty() ||
         CreateFolders(ParentFolder(job.output_folder + "x"), reason);
}

SplitOutcome PrepareTracks(const SplitJob& job, SplitSource& source, const std::string& pattern,
                           const std::vector<uint64_t>* start_times, PreparedTracks* prepared,
                           std::string* failed, std::string* reason) {
  if (start_times != nullptr) {
    const SplitOutcome named = NameTracks(job, pattern, *start_times, &prepared->names, failed);
    if (named != SplitOutcome::kCompleted) return named;
    // Checked again as each track is created, but a link under a later
    // track's name must refuse the split before the first track exists.
    for (const std::string& name : prepared->names) {
      bool exists = false;
      if (IsTheSource(name, source, &exists)) {
        *failed = name;
        *reason = kReasonTrackIsSource;
        return SplitOutcome::kFileError;
      }
    }
  }
  if (job.tags &&
      !ReadTagsForTracks(source.file, source.map, source.id3v1, &prepared->for_tracks, reason)) {
    *failed = job.source;
    if (reason->empty()) *reason = LastFileError();
    return SplitOutcome::kFileError;
  }
  if (!MakeOutputFolder(job, reason)) {
    *failed = job.output_folder;
    return SplitOutcome::kFileError;
  }
  return SplitOutcome::kCompleted;
}
