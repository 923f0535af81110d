#include <mpg123.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "base/reasons.h"
#include "decode/level_scan.h"
#include "mp3/frame_header.h"
#include "mp3/frame_walk.h"
#include "mp3/gapless_timeline.h"
#include "mp3/reservoir.h"
#include "platform/file.h"
#include "platform/processors.h"

namespace {

// Frames kept behind the walk to find where a stretch must start decoding:
// the settle frames and what their main data reaches (511 bytes at most,
// a few dozen frames at the lowest bit rates).
constexpr size_t kBehind = 64;

struct Stretch {
  int64_t first = 0;        // its first frame
  int64_t decode_from = 0;  // the frame its decoding starts at
  int64_t from_offset = 0;  // that frame's offset
  int64_t end_frame = 0;    // the frame after its last
  int64_t end_offset = 0;   // where its last frame ends
};

struct WalkedFrame {
  int64_t offset;
  int capacity;
  int data_begin;
};

// The frame that decoding must start at so that the output of frame `j` is
// exact: the frame of the granule two before it, the frames that the main
// data of that frame and of the frames after it reach into, and one more.
// `behind` holds frames j - behind.size() .. j - 1 and frame j last.
int64_t DecodeFrom(int64_t j, const std::deque<WalkedFrame>& behind,
                   int granules_per_frame) {
  const int64_t settle = std::max<int64_t>(
      0, j - (kSettleGranules + granules_per_frame - 1) / granules_per_frame);
  const int64_t oldest = j + 1 - static_cast<int64_t>(behind.size());
  int64_t from = settle;
  for (int64_t f = settle; f <= j; ++f) {
    const size_t at = static_cast<size_t>(f - oldest);
    if (f < oldest) return oldest;
    int capacities[kBehind];
    int count = 0;
    for (size_t k = at; k > 0 && count < static_cast<int>(kBehind); --k) {
      capacities[count++] = behind[k - 1].capacity;
    }
    const int reached = FramesReached(behind[at].data_begin, capacities, count);
    from = std::min(from, reached < 0 ? oldest : f - reached);
  }
  // One frame more: of a stream with CRCs, libmpg123 leaves the first
  // frame it is given out of its bit reservoir (1.31, measured: the output
  // of the frame after the settle frames then differs from a decoding
  // from the start; one frame in front makes it equal).
  return std::max(oldest, from - 1);
}

// Walks the stream once for the stretches; false when the walk fails.
bool PlanStretches(ByteSource& src, const LevelScanJob& job,
                   const FrameHeader& first, std::vector<Stretch>* stretches,
                   int64_t* frames) {
  const int granules = SamplesPerFrame(first) / kGranuleSamples;
  FrameWalk walk(src, job.audio_begin, job.audio_end, first);
  std::deque<WalkedFrame> behind;
  WalkFrame f;
  int64_t index = 0;
  while (walk.Read()) {
    while (walk.Next(&f)) {
      FrameHeader h;
      ParseFrameHeader(f.bytes, &h);
      WalkedFrame w{f.offset, MainDataCapacity(h, f.length),
                    std::max(0, ReadMainDataBegin(f.bytes, f.available, h))};
      behind.push_back(w);
      if (behind.size() > kBehind) behind.pop_front();
      if (index % std::max<int64_t>(job.stretch_frames, 1) == 0) {
        if (!stretches->empty()) {
          stretches->back().end_frame = index;
          stretches->back().end_offset = f.offset;
        }
        Stretch s;
        s.first = index;
        s.decode_from = DecodeFrom(index, behind, granules);
        s.from_offset = behind[behind.size() - 1 -
                               static_cast<size_t>(index - s.decode_from)]
                            .offset;
        stretches->push_back(s);
      }
      ++index;
    }
  }
  if (walk.failed() || index == 0) return false;
  stretches->back().end_frame = index;
  stretches->back().end_offset = walk.end();
  *frames = index;
  return true;
}

// The bytes [at, end) of a file, read for the decoder.
struct RangeReader {
  File* file;
  int64_t at;
  int64_t end;
};

mpg123_ssize_t ReadRange(void* handle, void* buf, size_t n) {
  RangeReader* r = static_cast<RangeReader*>(handle);
  const size_t want = static_cast<size_t>(
      std::min<int64_t>(static_cast<int64_t>(n), r->end - r->at));
  if (want == 0) return 0;
  const int64_t got = r->file->ReadAt(r->at, buf, want);
  if (got < 0) return -1;
  r->at += got;
  return static_cast<mpg123_ssize_t>(got);
}

// Quiet runs of one stretch, as seen in it alone: a run may begin at its
// first sample or end at its last, to be joined with its neighbours'.
struct StretchRuns {
  bool ok = true;
  std::vector<QuietRun> runs;
};

class RunCollector {
 public:
  RunCollector(int64_t begin, int64_t end, int64_t min_samples,
               std::vector<QuietRun>* runs)
      : begin_(begin), end_(end), min_(min_samples), runs_(runs) {}
  void Quiet(int64_t t) {
    if (open_ < 0) open_ = t;
  }
  void Loud(int64_t t) {
    if (open_ >= 0) Close(t);
  }
  void Finish() {
    if (open_ >= 0) Close(end_);
  }

 private:
  void Close(int64_t t) {
    // Runs at the stretch's edges may continue next door.
    if (t - open_ >= min_ || open_ == begin_ || t == end_)
      runs_->push_back({open_, t});
    open_ = -1;
  }
  int64_t begin_, end_, min_;
  int64_t open_ = -1;
  std::vector<QuietRun>* runs_;
};

StretchRuns ScanStretch(const LevelScanJob& job, const Stretch& s,
                        const FrameHeader& first, mpg123_handle* mh) {
  StretchRuns out;
  File file;
  if (!file.OpenForRead(job.path)) {
    out.ok = false;
    return out;
  }
  RangeReader reader{&file, s.from_offset, s.end_offset};
  const int spf = SamplesPerFrame(first);
  const int channels = ChannelCount(first);
  const float threshold = static_cast<float>(job.threshold);
  const int64_t begin = s.first * spf;
  const int64_t end = s.end_frame * spf;
  RunCollector runs(begin, end, job.min_samples, &out.runs);
  if (mpg123_replace_reader_handle(mh, ReadRange, nullptr, nullptr) !=
          MPG123_OK ||
      mpg123_open_handle(mh, &reader) != MPG123_OK) {
    out.ok = false;
    return out;
  }
  int64_t next = begin;  // the first sample not yet judged
  for (;;) {
    off_t num = 0;
    unsigned char* audio = nullptr;
    size_t bytes = 0;
    const int rc = mpg123_decode_frame(mh, &num, &audio, &bytes);
    if (rc == MPG123_DONE) break;
    if (rc == MPG123_NEW_FORMAT || rc == MPG123_NEED_MORE) continue;
    if (rc != MPG123_OK) {
      if (rc == MPG123_ERR && mpg123_errcode(mh) != MPG123_OK) break;
      continue;
    }
    const int64_t frame = s.decode_from + static_cast<int64_t>(num);
    if (frame < s.first) continue;
    if (frame >= s.end_frame) break;
    const int64_t at = frame * spf;
    // A frame the decoder skipped is no evidence of quiet.
    if (at > next) runs.Loud(next);
    const float* p = reinterpret_cast<const float*>(audio);
    // A frame of another kind that the decoder found where the walk saw
    // none fills no more than its place.
    const int64_t count = std::min<int64_t>(
        static_cast<int64_t>(bytes / sizeof(float)) / channels, spf);
    for (int64_t i = 0; i < count; ++i) {
      bool quiet = true;
      for (int c = 0; c < channels; ++c)
        quiet &= std::fabs(p[i * channels + c]) < threshold;
      if (quiet) {
        runs.Quiet(at + i);
      } else {
        runs.Loud(at + i);
      }
    }
    next = at + count;
  }
  if (next < end) runs.Loud(next);
  runs.Finish();
  mpg123_close(mh);
  return out;
}

mpg123_handle* NewHandle(const FrameHeader& first) {
  int error = MPG123_OK;
  mpg123_handle* mh = mpg123_new(nullptr, &error);
  if (mh == nullptr) return nullptr;
  // Plain decoder output: no gapless trimming, no header frame taken as
  // such (none is fed), no look at the file's end, no complaints.
  mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  mpg123_param(mh, MPG123_ADD_FLAGS,
               MPG123_QUIET | MPG123_NO_PEEK_END | MPG123_IGNORE_INFOFRAME |
                   MPG123_FORCE_FLOAT,
               0);
  mpg123_format_none(mh);
  mpg123_format(mh, SampleRateHz(first),
                ChannelCount(first) == 1 ? MPG123_MONO : MPG123_STEREO,
                MPG123_ENC_FLOAT_32);
  return mh;
}

}  // namespace

bool DecoderAvailable() { return true; }

LevelScanResult ScanQuietRuns(const LevelScanJob& job) {
  LevelScanResult result;
  File file;
  std::string reason;
  if (!file.OpenForRead(job.path, &reason)) {
    result.reason = reason;
    return result;
  }
  uint8_t head[4];
  FrameHeader first;
  if (file.ReadAt(job.audio_begin, head, 4) != 4 ||
      !ParseFrameHeader(head, &first) || !IsListedLayer3(first)) {
    result.reason = "no Layer III audio to decode";
    return result;
  }
  std::vector<Stretch> stretches;
  if (!PlanStretches(file, job, first, &stretches, &result.frames)) {
    result.reason = "the audio could not be read";
    return result;
  }
  file.Close();

  static std::once_flag init;
  std::call_once(init, [] { mpg123_init(); });
  std::vector<StretchRuns> found(stretches.size());
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::atomic<bool> no_memory{false};
  int threads = job.threads > 0 ? job.threads : UsableProcessors();
  threads =
      std::max(1, std::min<int>(threads, static_cast<int>(stretches.size())));
  // A worker that gets no decoder, or no memory to decode into, leaves the
  // stretches to the others; nothing may leave a thread by an exception.
  auto work = [&] {
    mpg123_handle* mh = NewHandle(first);
    if (mh == nullptr) {
      no_memory = true;
      return;
    }
    try {
      for (size_t i; (i = next++) < stretches.size() && !failed;) {
        found[i] = ScanStretch(job, stretches[i], first, mh);
        if (!found[i].ok) failed = true;
      }
    } catch (const std::bad_alloc&) {
      no_memory = failed = true;
    }
    mpg123_delete(mh);
  };
  // The system may give fewer threads than asked for (a limit on processes
  // or on memory): the scan goes on with those it gave, this one at least.
  std::vector<std::thread> pool;
  pool.reserve(static_cast<size_t>(threads));
  for (int t = 1; t < threads; ++t) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (std::thread& t : pool) t.join();
  if (failed || next < stretches.size()) {
    result.reason =
        no_memory ? kReasonNoMemory : "the decoder could not read the audio";
    return result;
  }
  for (StretchRuns& s : found) {
    for (const QuietRun& run : s.runs) {
      if (!result.runs.empty() && result.runs.back().end == run.begin) {
        result.runs.back().end = run.end;
      } else {
        result.runs.push_back(run);
      }
    }
  }
  result.runs.erase(std::remove_if(result.runs.begin(), result.runs.end(),
                                   [&job](const QuietRun& r) {
                                     return r.end - r.begin < job.min_samples;
                                   }),
                    result.runs.end());
  result.sample_rate_hz = SampleRateHz(first);
  result.samples = result.frames * SamplesPerFrame(first);
  result.ok = true;
  return result;
}
