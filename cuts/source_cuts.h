#ifndef QUARNEL_CUTS_SOURCE_CUTS_H_
#define QUARNEL_CUTS_SOURCE_CUTS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "cuts/cut_plan.h"
#include "cuts/silences.h"
#include "mp3/stream_map.h"
#include "platform/file.h"

// The cuts that a source gives itself, and the timelines of a plan of its
// cuts: the source is opened and mapped once, and its frames walked at
// most once, for their count and the frames that its chapters' byte
// offsets name.
//
// Chapters lie where their byte offsets put them when they give one
// inside the audio (the first frame that starts at or after it), else at
// their start times on the decoded timeline. Silences are found by the
// decoder (decode/level_scan.h) on its output and moved onto the decoded
// timeline.

enum class SourceFault {
  kNone,
  kCannotOpen,    // the system's reason in reason()
  kNoAudio,       // no Layer III audio frame of a tabled bit rate
  kCannotRead,    // the system's reason in reason()
  kCannotDecode,  // the decoder's reason in reason()
  kNoChapters,
};

// What the chapter reader repaired, and where chapters say odd things:
// each for a warning.
struct ChapterNotes {
  std::vector<std::string> repairs;  // ChapterList::notes
  std::vector<std::string>
      past_the_end;  // ids of chapters whose offset lies past the audio
  std::vector<std::string>
      overlapping;  // chapters that run into the next: they end there
};

class SourceCuts {
 public:
  // Opens and maps `path`; the plan is for a gapless split, or not. False
  // with fault() and reason().
  bool Open(const std::string& path, bool gapless);
  // The same of `file`, open at `path`, whose map is `map` (a probe's).
  bool Use(const std::string& path, File file, const StreamMap& map,
           bool gapless);

  const std::string& path() const { return path_; }
  const StreamMap& map() const { return map_; }
  // The source, open, for what else reads it (a probe).
  File& file() { return file_; }
  const PlanTimeline& timeline() const { return timeline_; }
  SourceFault fault() const { return fault_; }
  const std::string& reason() const { return reason_; }

  // Counts the audio frames, for the timeline's length; false when a
  // read fails.
  bool CountFrames();
  // The timeline's length as the byte-range split counts it (constant
  // bit rates: the audio's bytes over the bytes of a hundredth), where the
  // frames need no count for it.
  void LengthFromBytes(int bit_rate_kbps);
  // The chapters as cuts, in their order, with their texts and frames;
  // false with kNoChapters when there is none, or when a read fails.
  bool Chapters(std::vector<Cut>* cuts, ChapterNotes* notes);
  // The silences of the audio, `threshold_db` and at least `min_length_us`
  // long, on the decoded timeline; the frames are counted on the way.
  bool FindSilences(double threshold_db, int64_t min_length_us,
                    std::vector<SampleSpan>* found);

 private:
  bool Failed(SourceFault fault, const std::string& reason = "");
  // Walks the frames once: their count, and for each of `offsets`
  // (ascending) the number and offset of the first frame that starts at or
  // after it (-1 past the audio).
  bool WalkFrames(const std::vector<int64_t>& offsets,
                  std::vector<int64_t>* frames,
                  std::vector<int64_t>* frame_offsets);

  std::string path_;
  File file_;
  StreamMap map_;
  PlanTimeline timeline_;
  SourceFault fault_ = SourceFault::kNone;
  std::string reason_;
};

#endif  // QUARNEL_CUTS_SOURCE_CUTS_H_
