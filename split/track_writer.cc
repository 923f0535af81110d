/*
 * Writes one track as tag, copied source bytes and suffix, in that order, into an OutputFile that
 * is committed only when all of it is written. A failure or abort on the way goes through Failed,
 * which discards the output.
 */
#include "split/track_writer.h"

#include <algorithm>

#include "base/reasons.h"
#include "platform/output_file.h"

namespace {

// Callers pass LastFileError() as an argument, so it is read before Discard makes file calls of
// its own.
TrackWriteResult Failed(TrackWriteStatus status, const std::string& reason,
                        OutputFile* out) {
  out->Discard();
  TrackWriteResult r;
  r.status = status;
  r.reason = reason;
  return r;
}

}  // namespace

TrackWriteResult WriteTrackFile(const std::string& path, bool exists,
                                File& source, const TrackContent& content,
                                RunControl& control, int64_t* done,
                                int64_t total) {
  TrackWriteResult result;
  OutputFile out;
  if (!out.Open(path, exists, &result.reason)) return result;
  File& track = out.file();
  if (content.tagged && !content.tag.WriteTo([&track](const char* b, size_t n) {
        return track.Write(b, n);
      })) {
    return Failed(TrackWriteStatus::kWriteError, LastFileError(), &out);
  }
  // An empty range copies nothing and still gives a track of tag and suffix. A range of two and a
  // half blocks takes three full rounds, the last with half a block, and an abort is noticed
  // between blocks.
  for (int64_t at = content.begin; at < content.end;) {
    if (control.ShouldAbort())
      return Failed(TrackWriteStatus::kAborted, "", &out);
    const int64_t length = std::min(kCopyBlock, content.end - at);
    int64_t copied = 0;
    const File::CopyResult copy = track.AppendFrom(source, at, length, &copied);
    if (copy == File::kReadError) {
      return Failed(TrackWriteStatus::kReadError, LastFileError(), &out);
    }
    if (copy == File::kWriteError) {
      return Failed(TrackWriteStatus::kWriteError, LastFileError(), &out);
    }
    // The source shrank under us: the track would be cut short.
    if (copy == File::kShortSource) {
      return Failed(TrackWriteStatus::kReadError, kReasonSourceShrank, &out);
    }
    // `done` runs on across calls and counts source bytes only, so `total` must leave out tags and
    // suffixes.
    at += copied;
    *done += copied;
    control.Progress(*done, total);
  }
  if (!content.suffix.empty() &&
      !track.Write(content.suffix.data(), content.suffix.size())) {
    return Failed(TrackWriteStatus::kWriteError, LastFileError(), &out);
  }
  if (!out.Commit(&result.reason)) {
    result.status = TrackWriteStatus::kWriteError;
    return result;
  }
  result.status = TrackWriteStatus::kWritten;
  return result;
}
