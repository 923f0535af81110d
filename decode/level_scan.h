#ifndef QUARNEL_DECODE_LEVEL_SCAN_H_
#define QUARNEL_DECODE_LEVEL_SCAN_H_

#include <cstdint>
#include <string>
#include <vector>

// Where a Layer III stream is quiet: its frames decoded by libmpg123 and
// each sample compared with a threshold. The one place that decodes audio;
// a build without the library has the same interface and decodes nothing
// (DecoderAvailable() false).
//
// The audio is decoded in parallel over stretches of frames, one decoder
// handle per thread with its gapless handling off, so that its output is
// the plain decoder output: frame k gives the samples [k * spf, (k + 1) *
// spf) of the stream (k counted from the first audio frame, after any
// header frame). A stretch is decoded from early enough that its first
// frame's output is exact: from the frame of the granule two before it,
// and before that the frames whose bytes that frame's main data reaches
// into (mp3/reservoir.h). Samples are placed by the frame number that the
// decoder reports, so that a frame it skips leaves no shift behind it.

struct LevelScanJob {
  std::string path;         // the source
  int64_t audio_begin = 0;  // its first audio frame (after a header frame)
  int64_t audio_end = 0;    // where its trailing tags begin
  // A sample is quiet when its magnitude (full scale 1.0) is below this in
  // every channel.
  double threshold = 0.001;
  // Runs of quiet samples shorter than this are not reported.
  int64_t min_samples = 1;
  int threads = 0;  // 0: one per processor it may run on
  // Frames per stretch: about 100 s at 44.1 kHz, small against a long
  // recording, large against the few frames each stretch decodes early.
  int64_t stretch_frames = 4096;
};

// A run of quiet samples on the decoder's output, [begin, end).
struct QuietRun {
  int64_t begin = 0;
  int64_t end = 0;
};

struct LevelScanResult {
  bool ok = false;
  std::string reason;          // when not ok: why, in English
  std::vector<QuietRun> runs;  // ascending, none shorter than min_samples
  int64_t samples = 0;         // the decoder's output of every frame
  int sample_rate_hz = 0;
  int64_t frames = 0;
};

// False when this build carries no decoder.
bool DecoderAvailable();

// Decodes the stream of `job`. Not ok when the source cannot be read or holds
// no Layer III frame; frames the decoder cannot decode count as loud.
LevelScanResult ScanQuietRuns(const LevelScanJob& job);

#endif  // QUARNEL_DECODE_LEVEL_SCAN_H_
