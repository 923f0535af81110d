#ifndef QUARNEL_SPLIT_WALK_TRACKS_H_
#define QUARNEL_SPLIT_WALK_TRACKS_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/run_control.h"
#include "mp3/frame_walk.h"
#include "mp3/header_frame_writer.h"
#include "platform/output_file.h"
#include "split/split_job.h"
#include "split/split_source.h"
#include "split/track_copier.h"
#include "split/track_preparation.h"
#include "split/walk_split.h"

// The life of the tracks of a walked split (split/walk_split.h), from the
// file that a track opens to its place under its final name; the walk
// tells them where they start and end, and hands them the bytes it walks.
//
// A track opens (Open) with its file under a temporary name, its ID3v2 tag
// (counting the most tracks there can be) and its header frame, and its
// copy of the source's bytes (split/track_copier.h). The walk moves its
// end, counts its frames into its seek table, and Finish closes it: its
// header frame's fields are settled and it waits, in track order, to go in
// place. CommitClosed and CatchUp put the waiting tracks in place, each
// with its header frame, the ID3v1 tag and, tagged, its tag again with the
// number of tracks; a tagged track waits for that number while it is not
// known and few enough wait, else the walk's `count_tracks` counts it. The
// first track that fails ends the split: none after it goes in place.
//
// Before each track goes in place the control is asked whether to stop: a
// stop (Stop) opens no track more and keeps the walked tracks and the one
// in progress (the first still open); a hard stop puts nothing more in
// place. End discards whatever is not in place and tells the result the
// tracks in place and the warnings that name them.

// Tagged tracks walked while the number of tracks is not yet known: each
// holds its file open, and about a kilobyte, until it is in place. Up to
// this many wait for the walk's end; beyond, the frames not yet walked are
// counted, which reads them twice. Half of the usual limit of open files
// (1024); when the system refuses to open another, the walk first lets all
// of them go in place.
constexpr size_t kMostClosing = 512;

struct OpenTrack {
  int number = 0;          // from 0
  int64_t start_time = 0;  // hundredths: the time that begins it
  std::string name;
  size_t tag_size = 0;  // of the ID3v2 tag before its header frame
  OutputFile out;
  std::vector<uint8_t> header;
  // Written before the source's bytes: silent frames when the delay needs
  // them, or the gapless start's first frame rebuilt; `lead_frames` of
  // `lead_frame` bytes each.
  std::vector<uint8_t> lead;
  int lead_frames = 0;
  int lead_frame = 0;
  // Written after the source's bytes: silent frames that its padding
  // drops, for a last gapless track too short for players to take it for
  // MP3 (kFewestFrames).
  std::vector<uint8_t> trail;
  int64_t first_offset = 0;      // source offset of its first source frame
  int64_t first_frame = 0;       // and that frame's number
  int64_t walked_to = 0;         // source bytes before this are walked
  int copy_id = -1;              // its copy of the source's bytes (TrackCopier)
  int64_t end_frame = kNoFrame;  // frames before this one are its
  int64_t end_offset = 0;
  // Until the track is walked, when its header frame takes the table.
  std::unique_ptr<SeekTable> table = std::make_unique<SeekTable>();
  HeaderFrameFields fields;  // all but the music CRC, once it is walked
  int delay = 0;
  int64_t q_start = 0;  // gapless: encoder samples where it starts
  int64_t q_end = 0;    // and where it ends
  bool inexact = false;
  bool trimmed = false;  // it ends before the next track begins
};

// Why a read of the source failed: it shrank, or the system's reason.
std::string WalkReadFailure(SplitSource& source, const WalkStream& stream);

class WalkTracks {
 public:
  // The warnings of the result that name tracks.
  enum class Note { kInexact, kShort, kRounded, kUnrebuilt };

  // For the tracks of `job` made of `source`, named from `pattern` unless
  // Prepared names them. `count_tracks` gives the number of tracks that the
  // walk makes, the frames not yet walked counted when it has not reached
  // the end; 0 or less when they cannot be read.
  WalkTracks(const SplitJob& job, SplitSource& source, const WalkStream& stream,
             const std::string& pattern, RunControl& control,
             std::function<int()> count_tracks);

  // The names and the tag made first (PrepareTracks).
  void Prepared(PreparedTracks prepared);
  // The names made first, by track number: none when tracks are named as
  // they open.
  size_t names() const { return names_.size(); }
  // Before the first track opens, whose audio frames open with
  // `first_bytes` and hold `samples_per_frame` samples; until then End puts
  // nothing in place.
  void Start(const uint8_t first_bytes[4], int samples_per_frame);

  // A new track, not yet open, with its name; null when the name is too
  // long, with the outcome and the name to end with.
  std::unique_ptr<OpenTrack> Named(int number, int64_t start_time,
                                   SplitOutcome* outcome,
                                   std::string* failed) const;
  // Opens `t`, placed (its start, lead and delay set), whose seek table
  // then counts `walked`, the source offsets of its frames already walked.
  // A track that the system refuses a file while tracks wait behind the
  // walk tries again after they are in place, unless a stop came
  // meanwhile: it is dropped then. False with the outcome, the file and the
  // reason to end with.
  bool Open(std::unique_ptr<OpenTrack> t, const std::vector<int64_t>& walked,
            SplitOutcome* outcome, std::string* failed, std::string* reason);
  // The open tracks, in order: the walk moves their ends and counts their
  // frames.
  const std::vector<std::unique_ptr<OpenTrack>>& open() const { return open_; }
  // The walk reads its blocks from `walk`, while it runs (else null): the
  // tracks' bytes are written from them.
  void Walking(const FrameWalk* walk) { walk_ = walk; }
  // The bytes of every open track up to `upto` are walked.
  void Flush(int64_t upto);
  // Ends the open track `index` at source offset `end_offset`, its last
  // frame playing `padding` samples less, and settles its header frame.
  void Finish(size_t index, int64_t end_offset, int padding);
  // Drops the last open track, which the walk finds to be no track.
  void DropLast();
  // The walk reached the end of the audio.
  void WalkedAll() { walked_all_ = true; }
  bool walked_all() const { return walked_all_; }
  void Name(Note note, int number);

  // Puts tracks in place until at most `most` are behind the walk, asking
  // the control whether to stop. False with the outcome (aborted, or a file
  // error) to end with.
  bool CatchUp(size_t most, SplitOutcome* outcome, std::string* failed,
               std::string* reason);
  // A copy that failed, if any: false with the file it failed on.
  bool CopiesHold(std::string* failed, std::string* reason);
  // Asks the control for a stop, and for a hard stop: true when the run
  // must end at once.
  bool Poll();
  // A stop was asked: no track opens any more, and those after the one in
  // progress (the first still open) are dropped; the walked ones stay.
  void Stop();
  bool stopping() const { return stopping_; }
  // The walk is over when a stop left no track to finish.
  bool StopDone() const { return stopping_ && open_.empty(); }
  // The stop kept a track from being made.
  void CutShort() { cut_short_ = true; }
  bool cut_short() const { return cut_short_; }
  void ReportProgress();
  int written() const { return written_; }
  // The number of tracks, once counted; -1 before.
  int track_count() const { return track_count_; }

  // The tracks walked go in place, up to the first that fails, unless the
  // split ends aborted (a cancelled or completed one that fails there ends
  // as failed); the others are discarded. The result with `outcome`, the
  // file and the reason, the tracks in place and the warnings that name
  // them.
  SplitResult End(SplitOutcome outcome, std::string path, std::string reason);

 private:
  // Creates the track's file and writes what goes before its frames.
  bool CreateTrackFile(OpenTrack* t, std::string* failed, std::string* reason);
  // The track's bytes up to `upto` are walked: its copy may go on to there.
  void Flush(OpenTrack& t, int64_t upto);
  void Drop(OpenTrack& t);
  // Track `number` is not made: no warning names it.
  void Unname(int number);
  // Whether the number of tracks that the walk makes is known without
  // waiting: the walk reached the end, or the frames were counted.
  bool TrackCountKnown() const { return track_count_ >= 0 || walked_all_; }
  // That number, counting it first when it is not known; false when the
  // frames could not be counted.
  bool TrackCount(int* count);
  // Puts the walked tracks in place, in order. Tagged ones wait for the
  // number of tracks while it is not known and no more than `most` are
  // behind the walk (with `all`, none wait). False at the first that
  // fails, with the file and the system's reason.
  bool CommitClosed(bool all, size_t most, std::string* failed,
                    std::string* reason);
  // Whether the track's header frame has a LAME extension.
  bool HasLameExtension(const OpenTrack& t) const;
  // Writes the header frame, with the CRC of the copied bytes, and the
  // ID3v1 tag, and puts the track in place.
  bool Complete(OpenTrack& t, uint16_t music_crc, std::string* failed,
                std::string* reason);
  // Tells the control which track is in progress (the first still open),
  // once it changes.
  void AnnounceInProgress();
  // The file and reason of a copy that failed on track `t` (null: unknown).
  void CopyFailure(const OpenTrack* t, const TrackCopier::Result& r,
                   std::string* failed, std::string* reason) const;

  const SplitJob& job_;
  SplitSource& source_;
  const WalkStream& stream_;
  const std::string& pattern_;
  RunControl& control_;
  uint8_t first_bytes_[4] = {};
  int spf_ = 1152;
  // By track number, when names come from texts or tags; their count is the
  // number of tracks with tags, and bounds it otherwise.
  std::vector<std::string> names_;
  Id3v2Tag for_tracks_;
  std::function<int()> count_tracks_;

  std::vector<std::unique_ptr<OpenTrack>> open_;
  std::deque<std::unique_ptr<OpenTrack>> closing_;  // walked, not yet in place
  bool broken_ = false;      // a closed track failed: none after it is kept
  bool stopping_ = false;    // a stop was asked: no track opens any more
  bool cut_short_ = false;   // the stop kept a track from being made
  bool aborted_ = false;     // a hard stop: nothing more goes in place
  bool walked_all_ = false;  // the walk reached the end of the audio
  int announced_ = 0;        // tracks told to the control as in progress
  int64_t reported_ = 0;     // the progress told so far
  int written_ = 0;          // tracks in place: those numbered below it
  std::vector<int> inexact_;
  std::vector<int> short_;
  std::vector<int>
      rounded_;  // gapless tracks a few samples 1 LSB off in mpg123
  std::vector<int> unrebuilt_;  // gapless tracks exact in ffmpeg, not in mpg123
  // With tags: the number of tracks, once known.
  int track_count_ = -1;
  // The source is walked once, a block at a time; the copier writes each
  // track's bytes into its file from the walk's blocks.
  std::unique_ptr<TrackCopier> copier_;
  // The walk of the audio, while it runs: the tracks' bytes are written
  // from its blocks.
  const FrameWalk* walk_ = nullptr;
};

#endif  // QUARNEL_SPLIT_WALK_TRACKS_H_
