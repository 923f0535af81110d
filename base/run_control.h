#ifndef QUARNEL_BASE_RUN_CONTROL_H_
#define QUARNEL_BASE_RUN_CONTROL_H_

#include <cstdint>
#include <string>

// How a run ended, whatever its engine: each front end shows these four
// in one way.
enum class RunEnd {
  kCompleted,
  kCancelled,  // ShouldContinue said no
  kAborted,    // ShouldAbort said yes: the program is ending
  kFailed,     // refused or failed, with the engine's message
};

// Where a split or join engine meets its front end (a page's worker thread,
// the command-line tool). The engine calls these from its own thread.
class RunControl {
 public:
  virtual ~RunControl() = default;
  // The checks that can fail before any output exists have passed and the
  // run is about to write. A page makes itself busy here.
  virtual void Started() {}
  // The number of units the run is to have, told before Started when the
  // engine plans them first: exact for a split by byte ranges; for a walked
  // split, the tracks of the frames that the header frame or the bit rate
  // tells, or else those that the times give within the most frames the
  // source can hold, and told again once the frames are counted.
  virtual void UnitsPlanned(int count) {}
  // Asked before every unit of work (a track, an input), the first included;
  // false stops the run before that unit. Not asked after the last unit.
  virtual bool ShouldContinue() { return true; }
  // Asked often during a unit (between copied blocks); true ends the run at
  // once, mid-unit, with nothing more written and no message: the program
  // is quitting.
  virtual bool ShouldAbort() { return false; }
  // Unit `index` (0-based) begins; `path` is the track file being written or
  // the input being read.
  virtual void UnitStarted(int index, const std::string& path) {}
  // Unit `index` is complete.
  virtual void UnitDone(int index, const std::string& path) {}
  // How far the run has got, `done` out of `total`, for progress bars: bytes
  // of audio in a split; in a join every input counts as an equal share.
  // Called at most a few times per unit, never going back.
  virtual void Progress(int64_t done, int64_t total) {}
  // Before each Progress of a join: the bytes read of all the inputs' bytes
  // that go into it, for a display of bytes and a rate.
  virtual void BytesDone(int64_t done, int64_t total) {}
};

#endif  // QUARNEL_BASE_RUN_CONTROL_H_
