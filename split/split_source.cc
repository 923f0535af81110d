/*
 * Opens and maps a source, and settles from the job's flags and the probe's status whether its
 * frames are walked. The identity recorded on opening is what IsTheSource later compares a path
 * with, so the opening must have succeeded first.
 */
#include "split/split_source.h"

#include "mp3/tags.h"

namespace {

bool Failed(SplitResult* r, SplitOutcome outcome, const std::string& path,
            const std::string& reason) {
  r->outcome = outcome;
  r->failed_path = path;
  r->failed_reason = reason;
  return false;
}

}  // namespace

bool OpenSplitSource(SplitJob* job, SplitSource* source, SplitResult* failed) {
  std::string reason;
  if (!source->file.OpenForRead(job->source, &reason) ||
      !source->file.Identity(&source->identity)) {
    // Identity is given no string for a reason, so when that call fails the text comes from the
    // system's last error.
    if (reason.empty()) reason = LastFileError();
    // The command-line tool takes a source that does not open for one that
    // is no MP3, as its probe does.
    if (job->probe_source) failed->refusal = kProbeInvalid;
    return Failed(failed,
                  job->probe_source ? SplitOutcome::kSourceRefused
                                    : SplitOutcome::kFileError,
                  job->source, reason);
  }
  const bool walk = job->walk || job->gapless;
  if (job->probe_source || walk) {
    // The probe's map serves the walk too: the source is mapped once.
    StreamInfo info;
    const ProbeStatus status = ProbeStream(source->file, &info);
    source->map = info.map;
    // Only a constant bit rate that need not be walked takes the probe's analysis; with gapless or
    // walk set it is walked like a variable one.
    if (status == kProbeOk && !walk) {
      job->bit_rate_kbps = info.bit_rate_kbps;
      job->bit_rate_index = info.bit_rate_index;
      job->first_frame = info.first_frame;
    } else if (status == kProbeOk || status == kProbeVbr) {
      source->walked = true;
    } else {
      failed->refusal = status;
      return Failed(failed, SplitOutcome::kSourceRefused, "", "");
    }
  } else if (MapTags(source->file, &source->map) != MapStatus::kOk) {
    return Failed(failed, SplitOutcome::kFileError, job->source,
                  LastFileError());
  }
  if (source->map.has_id3v1()) {
    source->id3v1.resize(kId3v1Size);
    // A short read is a failure too, since the resized string would keep zero bytes in the tag.
    if (source->file.ReadAt(source->map.id3v1_offset, &source->id3v1[0],
                            kId3v1Size) != static_cast<int64_t>(kId3v1Size)) {
      return Failed(failed, SplitOutcome::kFileError, job->source,
                    LastFileError());
    }
  }
  return true;
}

bool IsTheSource(const std::string& path, const SplitSource& source,
                 bool* exists) {
  FileIdentity existing;
  *exists = PathIdentity(path, &existing);
  // The identity is compared only when PathIdentity has filled it in.
  return *exists && existing == source.identity;
}
