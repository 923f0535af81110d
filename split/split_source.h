#ifndef QUARNEL_SPLIT_SPLIT_SOURCE_H_
#define QUARNEL_SPLIT_SPLIT_SOURCE_H_

#include <string>

#include "mp3/stream_map.h"
#include "platform/file.h"
#include "split/split_job.h"

// The source of one split: opened once and mapped once, for the planning
// and for every track's copy.
struct SplitSource {
  File file;
  FileIdentity identity;
  // The whole map when the run probes the source or walks it; otherwise
  // (the desktop program's analysis given) its tags only.
  StreamMap map;
  std::string id3v1;    // the tag that ends every track; "" without one
  bool walked = false;  // the tracks are cut by walking the frames
};

// Opens and maps `job->source` and decides how it is split. With
// job->probe_source the probe's analysis goes into `job`'s bit rate fields.
// False with the result to end with: kFileError (the source, the system's
// reason) or kSourceRefused.
bool OpenSplitSource(SplitJob* job, SplitSource* source, SplitResult* failed);

// Whether a file of the name `path` exists (`*exists`), and whether it is
// the source itself, which a track must never replace.
bool IsTheSource(const std::string& path, const SplitSource& source,
                 bool* exists);

#endif  // QUARNEL_SPLIT_SPLIT_SOURCE_H_
