#ifndef QUARNEL_SPLIT_TRACK_COPIER_H_
#define QUARNEL_SPLIT_TRACK_COPIER_H_

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"

// Copies ranges of one source into the tracks of a walked split on worker
// threads, several tracks at once, while the walk goes on ahead: the walk
// needs only the frames' headers, the workers bring the bytes between into
// the tracks and take the music CRC of each track's bytes on the way.
//
// A copy is added with the file it appends to and where in the source it
// starts; the walk then allows it, step by step, the bytes it has walked,
// and closes it with its end. Each copy appends its bytes in order, one
// worker at a time; the file is the copier's from Add until Wait or Peek
// says the copy is over, and the caller's again afterwards.
//
//   TrackCopier copier(source, TrackCopier::Workers());
//   int id = copier.Add(&out, from, crc_of_what_went_before);
//   copier.Allow(id, walked);   // as often as the walk gets on
//   copier.Close(id, end);
//   TrackCopier::Result r = copier.Wait(id);
class TrackCopier {
 public:
  struct Result {
    bool over = false;  // all bytes to the end appended, or it failed
    File::CopyResult copy = File::kCopied;
    std::string reason;  // the system's reason for a failed copy
    uint16_t crc = 0;    // Crc16 of the bytes copied, after the seed
    int64_t copied_to = 0;  // the source offset the copy has reached
  };

  // How many workers suit the processors this process may use; 0 on one.
  static int Workers();

  // Starts `workers` threads that copy from `source`; with none, Wait
  // copies on the caller's thread.
  TrackCopier(File& source, int workers);
  // Stop()s.
  ~TrackCopier();
  TrackCopier(const TrackCopier&) = delete;
  TrackCopier& operator=(const TrackCopier&) = delete;

  // A new copy into `out` from source offset `from`, its CRC continuing
  // from `crc`; its number.
  int Add(File* out, int64_t from, uint16_t crc);
  // The copy may go on up to source offset `upto` (never less than before).
  void Allow(int id, int64_t upto);
  // The copy ends at `end`: Allow(id, end), and nothing after it.
  void Close(int id, int64_t end);
  // The copy ends where it has got to: a step under way is finished, and
  // nothing after it is copied. The file is the caller's again on return.
  void Drop(int id);
  // The copy's state, without waiting.
  Result Peek(int id);
  // Waits until the closed copy `id` is over; its result.
  Result Wait(int id);
  // Waits as Wait does, but at most `milliseconds`; the copy may not be
  // over then. Without workers it copies a step or less.
  Result WaitFor(int id, int milliseconds);
  // The first copy that failed, once every copy before it is over: its
  // number, else -1.
  int FirstFailed();
  // Lets the workers finish the step they are on and ends them; the files
  // are the caller's again, whatever their copies reached.
  void Stop();

 private:
  struct Copy {
    File* out = nullptr;
    int64_t next = 0;     // the source offset that comes next
    int64_t allowed = 0;  // bytes before it may be copied
    bool closed = false;
    bool busy = false;    // a worker is on it
    Result result;
  };
  void Work();
  // Copies the next step of copy `id`, which has bytes to copy and no
  // worker on it; `lock` is held before and after, not during the copy.
  void Step(int id, std::unique_lock<std::mutex>& lock);
  // The earliest copy with bytes to copy that no worker is on, or -1.
  int Pick();

  File& source_;
  std::mutex mutex_;
  std::condition_variable work_;  // for the workers: bytes to copy
  std::condition_variable over_;  // for Wait: a step is done
  std::deque<Copy> copies_;  // by number; a deque keeps them in place
  size_t first_ = 0;         // copies before it are over
  bool stopping_ = false;
  bool inline_ = false;  // no worker started: Wait copies
  std::vector<std::thread> workers_;
};

#endif  // QUARNEL_SPLIT_TRACK_COPIER_H_
