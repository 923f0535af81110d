#include "mp3/stream_map.h"

#include <algorithm>
#include <cstring>

namespace {

// The header search reads small blocks first, since the header it looks for
// is nearly always within a frame or two, and larger ones on long searches.
constexpr size_t kFirstBlock = 4096;
constexpr size_t kLargestBlock = 64 * 1024;

// The largest free-format frame a decoder accepts: 640 kbps at the lowest
// sampling frequency, 8000 Hz, with 72 bytes per kbit/kHz, and padding.
constexpr int64_t kMaxFreeFormatFrame = 5761;

// The stream is sampled at this many places spread over the audio, each
// looking for a confirmed header within a few frames of its place: to see
// that the stream runs on through the file, and to see its bit rates.
constexpr int kSamples = 32;

// A chain of a few headers proves little in audio that repeats itself or
// lies near silence (quiet 16-bit PCM holds bytes FF FF 0x every few bytes),
// but MPEG audio runs on through the file. A candidate counts when at least
// this share of the sampled places finds MPEG audio (the first header still
// decides what the stream is); a file whose audio is partly lost (zeros
// after a broken download) still passes.
constexpr int kSamplesNeededDivisor = 4;
// Candidates disproved by the sampling before the search gives up.
constexpr int kMostDisprovedCandidates = 16;

// Reads `n` bytes at `offset`, from `block` (which holds the bytes from
// `block_at` on) when they lie there. Returns the bytes delivered or -1.
int64_t ReadVia(ByteSource& src, const uint8_t* block, int64_t block_at,
                int64_t block_len, int64_t offset, uint8_t* out, size_t n) {
  if (offset >= block_at &&
      offset + static_cast<int64_t>(n) <= block_at + block_len) {
    memcpy(out, block + (offset - block_at), n);
    return static_cast<int64_t>(n);
  }
  return src.ReadAt(offset, out, n);
}

bool LikeFreeFormat(const uint8_t* b, const FrameHeader& c) {
  FrameHeader n;
  return b[0] == 0xFF && ParseFrameHeader(b, &n) && SameStream(n, c) &&
         n.bitrate_index == 0;
}

// Whether the free-format frame at `at` is followed by a header like it at
// some distance d within the largest possible frame, and by a third one
// about 2d on (free-format frames keep one length, give or take the padding
// byte), or by the end of the audio there. A single follower is too weak a
// proof: audio samples and noise hold such byte pairs every few kilobytes.
// The frame length d when yes, 0 no, -1 read error.
int64_t ConfirmFreeFormat(ByteSource& src, int64_t at, int64_t end,
                          const FrameHeader& c) {
  const int64_t span = 2 * kMaxFreeFormatFrame + 8;
  std::vector<uint8_t> buf(span);
  int64_t want = std::max<int64_t>(0, std::min(span, end - at));
  int64_t got = want > 0 ? src.ReadAt(at, buf.data(), want) : 0;
  if (got < 0) return -1;
  const int64_t smallest = 4 + SideInfoLength(c);
  for (int64_t d = smallest; d <= kMaxFreeFormatFrame && d + 4 <= got; ++d) {
    if (!LikeFreeFormat(&buf[d], c)) continue;
    for (int64_t third = 2 * d - 1; third <= 2 * d + 1; ++third) {
      if (at + third == end) return d;
      if (third + 4 <= got && LikeFreeFormat(&buf[third], c)) return d;
    }
  }
  return 0;
}

// What a confirmed chain is made of past its first header.
struct ChainSeen {
  int64_t free_length = 0;  // a free-format chain's frame length
  int followers = 0;        // headers walked after the first
  int bitrate_index[kChainFollowers] = {};  // theirs
};

// Whether the candidate `c` at `at` begins a chain of kChainFollowers more
// headers of its stream, or a shorter one whose last frame ends at `end`.
// 1 yes, 0 no, -1 read error. What it walked goes to `seen`.
int ConfirmChain(ByteSource& src, const uint8_t* block, int64_t block_at,
                 int64_t block_len, int64_t at, int64_t end,
                 const FrameHeader& c, int bitrate_index, ChainSeen* seen) {
  *seen = ChainSeen();
  int length = FrameLength(c);
  if (length == 0) {
    const int64_t d = ConfirmFreeFormat(src, at, end, c);
    if (d <= 0) return static_cast<int>(d);
    seen->free_length = d;
    return 1;
  }
  int64_t next = at + length;
  for (int link = 0; link < kChainFollowers; ++link) {
    if (next == end) return 1;
    if (next > end - 4) return 0;
    uint8_t b[4];
    int64_t got = ReadVia(src, block, block_at, block_len, next, b, 4);
    if (got < 0) return -1;
    if (got < 4) return 0;
    FrameHeader n;
    if (!ParseFrameHeader(b, &n) || !SameStream(n, c) ||
        (bitrate_index >= 0 && n.bitrate_index != bitrate_index)) {
      return 0;
    }
    length = FrameLength(n);
    if (length == 0) return 0;
    seen->bitrate_index[seen->followers++] = n.bitrate_index;
    next += length;
  }
  return 1;
}

// FindConfirmedHeader, also telling what the chain is made of, and, with
// `xing`, noting the letters "Xing" in the blocks it reads.
int64_t FindChain(ByteSource& src, int64_t from, int64_t end, int bitrate_index,
                  FrameHeader* h, int64_t limit, ChainSeen* seen,
                  XingSeen* xing = nullptr) {
  if (from < 0) from = 0;
  if (limit < 0 || limit > end) limit = end;
  if (end - from < 4 || from >= limit) return -1;
  // Grown with the blocks: most searches end within the first.
  std::vector<uint8_t> buf;
  size_t block = kFirstBlock;
  int64_t pos = from;
  while (pos < limit && pos <= end - 4) {
    int64_t want = std::min<int64_t>(block, end - pos);
    if (buf.size() < static_cast<size_t>(want)) buf.resize(want);
    int64_t got = src.ReadAt(pos, buf.data(), want);
    if (got < 0) return kSearchReadFailed;
    if (got < 4) return -1;
    // The search moves forward, and goes back only over bytes it has
    // seen: the first letters it meets are the first of all it read.
    if (xing != nullptr) {
      for (int64_t i = 0; xing->first < 0 && i + 4 <= got; ++i) {
        if (memcmp(&buf[i], "Xing", 4) == 0) xing->first = pos + i;
      }
      xing->scanned = std::max(xing->scanned, pos + got - 3);
    }
    const uint8_t* p = buf.data();
    const uint8_t* stop = p + got - 3;
    while ((p = static_cast<const uint8_t*>(memchr(p, 0xFF, stop - p)))) {
      FrameHeader c;
      int64_t at = pos + (p - buf.data());
      if (at >= limit) return -1;
      if (ParseFrameHeader(p, &c) &&
          (bitrate_index < 0 || c.bitrate_index == bitrate_index)) {
        int r = ConfirmChain(src, buf.data(), pos, got, at, end, c,
                             bitrate_index, seen);
        if (r < 0) return kSearchReadFailed;
        if (r > 0) {
          if (h) *h = c;
          return at;
        }
      }
      if (++p >= stop) break;
    }
    if (got < want) return -1;
    pos += got - 3;
    block = std::min(block * 2, kLargestBlock);
  }
  return -1;
}

struct Samples {
  int places = 0;               // places sampled
  int found = 0;                // of those, where MPEG audio was found
  bool bit_rates_vary = false;  // one of the stream has another bit rate
};

// Samples the audio of `map` up to `end` for MPEG audio, and for the bit
// rates of the stream of its first audio frame. Only places with room for a
// few frames after them are sampled. Free-format chains are the weak ones
// (a header like the first at d and 2d, as quiet PCM has every few bytes):
// they count only when of the stream's own kind and frame length
// (`free_length`, 0 when the stream has tabled bit rates); a stream of
// tabled bit rates counts only tabled chains.
Samples SampleAudio(ByteSource& src, const StreamMap& map, int64_t end,
                    int64_t free_length) {
  Samples s;
  const FrameHeader& first = map.audio_header;
  const int64_t audio = end - map.audio_begin;
  auto place_of = [&](int i) { return map.audio_begin + audio * i / kSamples; };
  for (int i = 1; i < kSamples; ++i) {
    if (place_of(i) + kSampleReach <= end) ++s.places;
  }
  // Once so many places missed that the share cannot be reached, the rest
  // need not be read.
  const int misses_allowed =
      s.places - (s.places + kSamplesNeededDivisor - 1) / kSamplesNeededDivisor;
  int misses = 0;
  for (int i = 1; i < kSamples && misses <= misses_allowed; ++i) {
    const int64_t place = place_of(i);
    if (place + kSampleReach > end) continue;
    PlaceSample sample;
    ++misses;  // until found
    if (SamplePlace(src, first, place, end, &sample) <= 0) continue;
    const bool same = SameStream(sample.header, first);
    if (free_length > 0) {
      if (same && sample.free_length >= free_length - 1 &&
          sample.free_length <= free_length + 1) {
        ++s.found;
        --misses;
      }
      continue;
    }
    if (sample.header.bitrate_index == 0) continue;
    ++s.found;
    --misses;
    if (same && sample.other_bit_rate) s.bit_rates_vary = true;
  }
  return s;
}

// A block of zero bytes this long holds no part of a stream of tabled bit
// rates, whose frames (at most 1441 bytes) each begin with a header.
constexpr int64_t kZeroBlock = 4096;
// Places checked to be zero after the start of a trailing run of zeros:
// a run in the middle of the audio (a lost stretch of a download) does not
// end it.
constexpr int kZeroChecks = 8;
// Bytes before the zeros where the last frames are looked for: room for a
// chain of the longest frames.
constexpr int64_t kLastFramesReach = 16 * 1024;

// 1 when the `n` bytes at `at` are all zero, 0 when not, -1 on a read
// error.
int AllZero(ByteSource& src, int64_t at, int64_t n) {
  uint8_t b[kZeroBlock];
  if (n > kZeroBlock || src.ReadAt(at, b, static_cast<size_t>(n)) != n)
    return -1;
  for (int64_t i = 0; i < n; ++i) {
    if (b[i] != 0) return 0;
  }
  return 1;
}

// Where the run of zero bytes that ends at `end` begins (`end` without
// one), not below `begin`; -1 on a read error. A long run is found by
// halving, so that its length costs no reads.
int64_t TrailingZerosBegin(ByteSource& src, int64_t begin, int64_t end) {
  int64_t lo = begin, hi = end;
  if (end - begin >= kZeroBlock) {
    int z = AllZero(src, end - kZeroBlock, kZeroBlock);
    if (z < 0) return -1;
    if (z == 1) {
      // Block lo holds audio (or lo is begin), block hi is zero.
      hi = end - kZeroBlock;
      while (hi - lo > kZeroBlock) {
        const int64_t mid = lo + (hi - lo) / 2;
        z = AllZero(src, mid, kZeroBlock);
        if (z < 0) return -1;
        (z == 1 ? hi : lo) = mid;
      }
    } else {
      lo = end - kZeroBlock;
    }
  }
  // The run begins after the last byte in [lo, hi) that is not zero.
  uint8_t b[kZeroBlock];
  const int64_t n = hi - lo;
  if (n > 0 && src.ReadAt(lo, b, static_cast<size_t>(n)) != n) return -1;
  int64_t run = hi;
  while (run > lo && b[run - lo - 1] == 0) --run;
  if (run == end) return end;
  for (int i = 1; i <= kZeroChecks; ++i) {
    const int64_t at = run + (end - run) * i / (kZeroChecks + 1);
    const int z = AllZero(src, at, std::min(kZeroBlock, end - at));
    if (z < 0) return -1;
    if (z == 0) return end;
  }
  return run;
}

// The end of the last frame of the stream of `first` that begins before
// `limit`, walked from a confirmed header found shortly before it; -1
// when none is found.
int64_t LastFrameEnd(ByteSource& src, int64_t begin, int64_t limit, int64_t end,
                     const FrameHeader& first) {
  FrameHeader h;
  int64_t at = FindConfirmedHeader(
      src, std::max(begin, limit - kLastFramesReach), end, -1, &h, limit);
  if (at < 0) return -1;
  while (at < limit) {
    uint8_t b[4];
    FrameHeader n;
    if (src.ReadAt(at, b, 4) != 4 || !ParseFrameHeader(b, &n) ||
        !SameStream(n, first) || FrameLength(n) == 0) {
      break;
    }
    at += FrameLength(n);
  }
  return at;
}

// The end of the frames: before a trailing run of zeros, the end of the
// last frame that those zeros follow (which may end in zeros of its own).
// `zeros`: where that run begins (TrailingZerosBegin).
int64_t FramesEnd(ByteSource& src, const StreamMap& map, int64_t zeros) {
  if (FrameLength(map.audio_header) == 0 || zeros <= map.audio_begin ||
      zeros >= map.audio_end) {
    return map.audio_end;
  }
  const int64_t last = LastFrameEnd(src, map.audio_begin, zeros, map.audio_end,
                                    map.audio_header);
  return std::min(std::max(last, zeros), map.audio_end);
}

// For an APE tag without header that opens the trailing tags and whose
// items do not fill it: moves its begin, and the audio's end, to where the
// frames before its footer end, found back from the footer by the first
// frame end from which its items do fill it.
void CheckHeaderlessApe(ByteSource& src, StreamMap* map) {
  if (map->trailing.empty()) return;
  TagSpan& ape = map->trailing.front();
  if (ape.kind != TagKind::kApe || ApeTagHasHeader(src, ape.begin) ||
      ApeItemsFill(src, ape.begin, ape.end)) {
    return;
  }
  constexpr int64_t kApeFooter = 32;
  const int64_t footer = ape.end - kApeFooter;
  std::vector<uint8_t> buf(kLargestBlock + 4);
  for (int64_t hi = footer; hi > ape.begin;) {
    const int64_t lo =
        std::max<int64_t>(ape.begin, hi - static_cast<int64_t>(kLargestBlock));
    const int64_t want = std::min<int64_t>(hi + 3, footer) - lo;
    if (want < 4 ||
        src.ReadAt(lo, buf.data(), static_cast<size_t>(want)) != want)
      return;
    for (int64_t i = std::min<int64_t>(hi - lo - 1, want - 4); i >= 0; --i) {
      FrameHeader h;
      if (buf[i] != 0xFF || !ParseFrameHeader(&buf[i], &h) ||
          !SameStream(h, map->audio_header) || FrameLength(h) == 0) {
        continue;
      }
      const int64_t frame_end = lo + i + FrameLength(h);
      if (frame_end <= footer && ApeItemsFill(src, frame_end, ape.end)) {
        ape.begin = map->audio_end = map->frames_end = frame_end;
        return;
      }
    }
    hi = lo;
  }
}

// The last block read through it, kept: the search for the stream starts
// again just after a candidate that the sampling disproved, inside the
// block it read last, which then need not be read again.
class LastBlock : public ByteSource {
 public:
  explicit LastBlock(ByteSource& src) : src_(src) {}
  int64_t Size() override { return src_.Size(); }
  int64_t ReadAt(int64_t offset, void* out, size_t n) override {
    if (offset >= at_ && offset + static_cast<int64_t>(n) <=
                             at_ + static_cast<int64_t>(block_.size())) {
      memcpy(out, block_.data() + (offset - at_), n);
      return static_cast<int64_t>(n);
    }
    const int64_t got = src_.ReadAt(offset, out, n);
    if (got > 0) {
      const uint8_t* bytes = static_cast<const uint8_t*>(out);
      block_.assign(bytes, bytes + got);
      at_ = offset;
    }
    return got;
  }

 private:
  ByteSource& src_;
  std::vector<uint8_t> block_;
  int64_t at_ = 0;
};

}  // namespace

int64_t FindConfirmedHeader(ByteSource& src, int64_t from, int64_t end,
                            int bitrate_index, FrameHeader* h, int64_t limit) {
  ChainSeen seen;
  return FindChain(src, from, end, bitrate_index, h, limit, &seen);
}

int SamplePlace(ByteSource& src, const FrameHeader& stream, int64_t place,
                int64_t end, PlaceSample* sample) {
  *sample = PlaceSample();
  ChainSeen seen;
  const int64_t at = FindChain(src, place, end, -1, &sample->header,
                               std::min(end, place + kSampleReach), &seen);
  if (at == kSearchReadFailed) return -1;
  if (at < 0) return 0;
  sample->at = at;
  sample->free_length = seen.free_length;
  // The header that begins the chain may lie inside a frame, audio bytes
  // that look like a header, with a length that lands on the next real
  // frame: the chain then runs on into the stream, and only that first
  // header has its bit rate. The frames the chain steps to begin where a
  // frame ends, so their bit rates are the stream's.
  if (SameStream(sample->header, stream)) {
    for (int k = 0; k < seen.followers; ++k) {
      if (seen.bitrate_index[k] != stream.bitrate_index)
        sample->other_bit_rate = true;
    }
  }
  return 1;
}

bool FreeFormatStream(const StreamMap& map) {
  return map.stream_header.bitrate_index == 0 ||
         map.audio_header.bitrate_index == 0;
}

MapStatus MapTags(ByteSource& src, StreamMap* map) {
  *map = StreamMap();
  const int64_t size = src.Size();
  if (size < 0) return MapStatus::kReadError;
  map->size = size;
  map->leading_end = LeadingTagsEnd(src, size);
  map->audio_end =
      FindTrailingTags(src, map->leading_end, size, &map->trailing);
  for (const TagSpan& tag : map->trailing) {
    if (tag.kind == TagKind::kId3v1) map->id3v1_offset = tag.begin;
  }
  map->stream_begin = map->audio_begin = map->frames_end = map->audio_end;
  return MapStatus::kOk;
}

MapStatus MapStream(ByteSource& src, StreamMap* map) {
  if (MapTags(src, map) != MapStatus::kOk) return MapStatus::kReadError;
  if (map->size == 0) return MapStatus::kNoStream;

  const int64_t junk_limit = map->leading_end + kMostJunk;
  XingSeen& xing = map->xing_seen;
  LastBlock search(src);
  xing.scanned = map->leading_end;
  // Zeros at the end are no audio: the sampling leaves them out.
  const int64_t zeros =
      TrailingZerosBegin(src, map->leading_end, map->audio_end);
  if (zeros < 0) return MapStatus::kReadError;
  for (int64_t from = map->leading_end, disproved = 0;;) {
    FrameHeader h;
    ChainSeen seen;
    const int64_t at = FindChain(search, from, map->audio_end, -1, &h,
                                 junk_limit, &seen, &xing);
    if (at == kSearchReadFailed) return MapStatus::kReadError;
    if (at < 0) break;
    map->stream_begin = map->audio_begin = at;
    map->stream_header = map->audio_header = h;
    map->header_frame = HeaderFrame();

    const int length = FrameLength(h);
    if (length > 0 && ReadHeaderFrame(src, at, h, &map->header_frame)) {
      map->audio_begin = std::min(at + length, map->audio_end);
      FrameHeader n;
      if (map->audio_begin < map->audio_end &&
          FindConfirmedHeader(src, map->audio_begin, map->audio_end, -1, &n,
                              map->audio_begin + 1) == map->audio_begin) {
        map->audio_header = n;
      }
    }
    const Samples samples = SampleAudio(
        src, *map, std::max(zeros, map->audio_begin),
        map->audio_header.bitrate_index == 0 ? seen.free_length : 0);
    if (samples.found * kSamplesNeededDivisor >= samples.places) {
      map->bit_rates_vary = samples.bit_rates_vary;
      map->frames_end = FramesEnd(src, *map, zeros);
      CheckHeaderlessApe(src, map);
      return MapStatus::kOk;
    }
    if (++disproved == kMostDisprovedCandidates) break;
    from = at + 1;
  }
  map->stream_begin = map->audio_begin = map->frames_end = map->audio_end;
  map->stream_header = map->audio_header = FrameHeader();
  map->header_frame = HeaderFrame();
  return MapStatus::kNoStream;
}
