#include "split/start_placer.h"

#include <algorithm>

#include "mp3/frame_rebuild.h"
#include "mp3/gapless_timeline.h"
#include "mp3/header_frame.h"
#include "mp3/reservoir.h"

StartPlacer::StartPlacer(ByteSource& file, const FrameHeader& first,
                         int64_t mpg123_first)
    : file_(file),
      first_(first),
      spf_(SamplesPerFrame(first)),
      mpg123_first_(mpg123_first),
      ring_(static_cast<size_t>(FramesBehind(first))) {}

void StartPlacer::Walked(int64_t index, const WalkFrame& frame,
                         bool reservoir) {
  walked_ = index + 1;
  WalkedFrame& w = Ring(index);
  w.offset = frame.offset;
  w.length = frame.length;
  if (!reservoir) return;
  FrameHeader h;
  ParseFrameHeader(frame.bytes, &h);
  w.capacity = MainDataCapacity(h, frame.length);
  w.data_begin =
      std::max(0, ReadMainDataBegin(frame.bytes, frame.available, h));
}

int StartPlacer::FramesReachedBack(int64_t index) const {
  // The ring keeps the frames up to the one being walked.
  const int64_t last = walked_ - 1;
  const int available = static_cast<int>(std::max<int64_t>(
      std::min<int64_t>(index, static_cast<int64_t>(ring_.size()) - 1 -
                                   (last - index)),
      0));
  std::vector<int> capacities(static_cast<size_t>(available) + 1);
  for (int i = 0; i < available; ++i) {
    capacities[static_cast<size_t>(i)] = Ring(index - 1 - i).capacity;
  }
  return FramesReached(Ring(index).data_begin, capacities.data(), available);
}

int StartPlacer::SilentFrames(int delay, bool short_first, int64_t end) const {
  // A silent frame leaves the decoder as it is at a stream's start; as
  // many as keep the source's frames at their place in mpg123's synthesis.
  const int period = SynthesisPeriod(first_, true);
  int frames = 0;
  while (delay + frames * spf_ < 0) frames += period;
  // The frames before a later track repeat the track before it, as a
  // gapless join expects: only a first track takes more.
  if (!short_first || end == kNoFrame) return frames;
  auto fits = [&](int more) {
    const int64_t skip =
        delay + static_cast<int64_t>(more) * spf_ + kDecoderDelay;
    return skip - kDecoderDelay <= kLameFieldMax &&
           Mpg123FirstFrame(skip, spf_) == 0;
  };
  while (end + frames < kFewestFrames - 1 && fits(frames + period))
    frames += period;
  return frames;
}

bool StartPlacer::HoldsReservoirsFrom(int64_t s, int64_t first) const {
  // The source starts as the track does.
  if (first == 0) return true;
  // Main data bytes from the start of frame `first`'s area: where the
  // track's main data begins (a rebuilt frame holds it from where its own
  // began), and where each frame's begins.
  const int64_t origin = first == s ? -Ring(s).data_begin : 0;
  int64_t area = 0;
  for (int64_t k = first; k < walked_ - 1; ++k) {
    area += Ring(k).capacity;
    if (k >= s && area - Ring(k + 1).data_begin < origin) return false;
  }
  return true;
}

bool StartPlacer::Place(int64_t q, int64_t end, GaplessStart* start) const {
  // mpg123 decodes from the frame `kMpg123LeadIn` before the one of the
  // first sample, or from the track's first, whichever is later: a track
  // that starts before that is not exact in mpg123.
  const int64_t lead_in = (q + kDecoderDelay) / spf_ - kMpg123LeadIn;
  const int avx = SynthesisPeriod(first_, false);
  const int sse = SynthesisPeriod(first_, true);
  auto in = [](int64_t k, int period) {
    return (k % period + period) % period == 0;
  };
  int best_score = -1;
  int best_silent = 0;
  std::vector<uint8_t> lead;
  for (int64_t s = walked_ - 1; s >= 0 && q - s * spf_ <= kLameFieldMax; --s) {
    // Opened at s: s itself, rebuilt where its main data begins before it,
    // or else whole frames from where its main data begins. Reaching
    // before the stream's first frame is no loss: the source decodes its
    // own start that way.
    const int back = FramesReachedBack(s);
    const bool kept = walked_ <= static_cast<int64_t>(ring_.size());
    lead.clear();
    int64_t first = s;
    if (back < 0 && kept) {
      first = 0;
    } else if (back > 0 && !RebuildFrame(s, back, &lead)) {
      first = s - back;
    }
    if ((back < 0 && !kept) || q - first * spf_ > kLameFieldMax ||
        !HoldsReservoirsFrom(s, first) || first < lead_in) {
      continue;
    }
    // Whole frames, measured: mpg123 does not decode the first, whose main
    // data is missing, nor keep it for the frames after it; the frame after
    // it still reads its reservoir from it, the one after that does not.
    // In MPEG 2 mono such a start is out of step about as often as in it,
    // whatever its number.
    const bool whole = first < s;
    const bool unsure = whole && avx > 2;
    // Silent frames leave the decoders as they are at a stream's start: a
    // frame that holds its own main data decodes after them as at the
    // track's start, whole frames would read them as their reservoir. Some
    // of each residue of mpg123's synthesis period, for the one in step.
    const int64_t short_by = kFewestFrames - 1 - (end - first);
    const int most_silent =
        whole || short_by <= 0 ? 0 : static_cast<int>(short_by) + sse - 1;
    for (int silent = 0; silent <= most_silent;
         silent = silent > 0
                      ? silent + 1
                      : static_cast<int>(std::max<int64_t>(short_by, 1))) {
      const int64_t opened =
          first - silent;  // the first frame of the track's timeline
      if (q - opened * spf_ > kLameFieldMax) break;
      const int64_t decoded = std::max(opened, lead_in) - mpg123_first_;
      const int score = (end - opened >= kFewestFrames - 1 ? 8 : 0) +
                        (whole && s - first > 1 ? 0 : 4) +
                        (in(decoded, avx) && !unsure ? 2 : 0) +
                        (in(decoded, sse) ? 1 : 0);
      if (score > best_score || (score == best_score && silent < best_silent)) {
        best_score = score;
        best_silent = silent;
        start->frame = first;
        start->rebuilt = lead;
        start->silent = silent;
      }
    }
  }
  if (best_score < 0) return false;
  start->kind = (best_score & 4) == 0   ? GaplessStart::Kind::kUnrebuilt
                : (best_score & 2) == 0 ? GaplessStart::Kind::kRounded
                                        : GaplessStart::Kind::kExact;
  return true;
}

int64_t StartPlacer::Reach(bool* inexact) const {
  const int64_t settle = walked_ - 1;
  const int reach = FramesReachedBack(settle);
  const int available = static_cast<int>(
      std::min<int64_t>(settle, static_cast<int64_t>(ring_.size()) - 1));
  const int64_t first = settle - (reach < 0 ? available : reach);
  // Reaching before the stream's first frame is no loss: the source
  // decodes its own start that way.
  *inexact = reach < 0 && first > 0;
  return first;
}

bool StartPlacer::RebuildFrame(int64_t index, int back,
                               std::vector<uint8_t>* rebuilt) const {
  // A few frames, read again: the walk keeps only where they are.
  const WalkedFrame& frame = Ring(index);
  const int64_t from = Ring(index - back).offset;
  const int64_t next = frame.offset + frame.length;
  std::vector<uint8_t> bytes(static_cast<size_t>(next - from) +
                             kFrameHeaderSize + kFrameCrcSize + 2);
  const int64_t got = file_.ReadAt(from, bytes.data(), bytes.size());
  if (got < next - from) return false;
  std::vector<FrameBytes> frames(static_cast<size_t>(back) + 1);
  for (int i = 0; i <= back; ++i) {
    const WalkedFrame& w = Ring(index - back + i);
    frames[static_cast<size_t>(i)].bytes = bytes.data() + (w.offset - from);
    frames[static_cast<size_t>(i)].length = w.length;
  }
  // The next frame's main_data_begin tells how much of the reservoir it
  // reads; without a frame there, all of it is kept.
  const uint8_t* after = bytes.data() + (next - from);
  FrameHeader h;
  int next_begin = -1;
  if (got == static_cast<int64_t>(bytes.size()) &&
      ParseFrameHeader(after, &h) && SameStream(h, first_) &&
      IsListedLayer3(h)) {
    next_begin = ReadMainDataBegin(
        after, bytes.size() - static_cast<size_t>(next - from), h);
  }
  *rebuilt = RebuildWithOwnMainData(frames.data(), back + 1, next_begin);
  return !rebuilt->empty();
}
