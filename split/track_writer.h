#ifndef QUARNEL_SPLIT_TRACK_WRITER_H_
#define QUARNEL_SPLIT_TRACK_WRITER_H_

#include <cstdint>
#include <string>

#include "base/run_control.h"
#include "mp3/id3v2.h"
#include "platform/file.h"

// Writes one track file: bytes of its own before the audio, a range of the
// source's audio, bytes of its own after it.

struct TrackContent {
  Id3v2Bytes tag;  // written before the audio when `tagged`
  bool tagged = false;
  int64_t begin = 0;  // the source's bytes [begin, end)
  int64_t end = 0;
  std::string suffix;  // written after the audio (the source's ID3v1 tag)
};

enum class TrackWriteStatus {
  kWritten,      // the whole track is in place
  kAborted,      // RunControl::ShouldAbort said yes between copied blocks
  kCreateError,  // the file could not be created; nothing was read
  kReadError,    // reading the source failed, or it ended before `end` (it
                 // shrank); no track is left behind
  kWriteError,   // writing or closing the track failed; likewise
};

struct TrackWriteResult {
  TrackWriteStatus status = TrackWriteStatus::kCreateError;
  std::string reason;  // the system's reason for an error
};

// Writes `content` to `path` through the output writer: the track goes in
// place only when complete; after a failure or an abort nothing of it is
// left, and a file of that name (`exists` tells whether there is one)
// stays as it was. Each copied block adds its bytes to `*done` and reports
// `*done` out of `total` to `control`.
TrackWriteResult WriteTrackFile(const std::string& path, bool exists,
                                File& source, const TrackContent& content,
                                RunControl& control, int64_t* done,
                                int64_t total);

#endif  // QUARNEL_SPLIT_TRACK_WRITER_H_
