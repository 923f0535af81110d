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
constexpr int64_t kSampleReach = 4096;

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

// Whether the candidate `c` at `at` begins a chain of kChainFollowers more
// headers of its stream, or a shorter one whose last frame ends at `end`.
// 1 yes, 0 no, -1 read error. A free-format frame's length goes to
// `free_length`.
int ConfirmChain(ByteSource& src, const uint8_t* block, int64_t block_at,
                 int64_t block_len, int64_t at, int64_t end,
                 const FrameHeader& c, int bitrate_index,
                 int64_t* free_length) {
  int length = FrameLength(c);
  if (length == 0) {
    const int64_t d = ConfirmFreeFormat(src, at, end, c);
    if (d <= 0) return static_cast<int>(d);
    *free_length = d;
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
    next += length;
  }
  return 1;
}

// FindConfirmedHeader, also giving the frame length of a free-format chain.
int64_t FindChain(ByteSource& src, int64_t from, int64_t end, int bitrate_index,
                  FrameHeader* h, int64_t limit, int64_t* free_length) {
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
    const uint8_t* p = buf.data();
    const uint8_t* stop = p + got - 3;
    while ((p = static_cast<const uint8_t*>(memchr(p, 0xFF, stop - p)))) {
      FrameHeader c;
      int64_t at = pos + (p - buf.data());
      if (at >= limit) return -1;
      if (ParseFrameHeader(p, &c) &&
          (bitrate_index < 0 || c.bitrate_index == bitrate_index)) {
        int r = ConfirmChain(src, buf.data(), pos, got, at, end, c,
                             bitrate_index, free_length);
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
  int places = 0;  // places sampled
  int found = 0;   // of those, where MPEG audio was found
  bool bit_rates_vary = false;  // one of the stream has another bit rate
};

// Samples the audio of `map` for MPEG audio, and for the bit rates of the
// stream of its first audio frame. Only places with room for a few frames
// after them are sampled. Free-format chains are the weak ones (a header
// like the first at d and 2d, as quiet PCM has every few bytes): they count
// only when of the stream's own kind and frame length (`free_length`, 0
// when the stream has tabled bit rates); a stream of tabled bit rates counts
// only tabled chains.
Samples SampleAudio(ByteSource& src, const StreamMap& map,
                    int64_t free_length) {
  Samples s;
  const FrameHeader& first = map.audio_header;
  const int64_t audio = map.audio_end - map.audio_begin;
  for (int i = 1; i < kSamples; ++i) {
    const int64_t place = map.audio_begin + audio * i / kSamples;
    if (place + kSampleReach > map.audio_end) continue;
    ++s.places;
    FrameHeader h;
    int64_t length = 0;
    if (FindChain(src, place, map.audio_end, -1, &h, place + kSampleReach,
                  &length) < 0) {
      continue;
    }
    const bool same = SameStream(h, first);
    if (free_length > 0) {
      if (same && length >= free_length - 1 && length <= free_length + 1) {
        ++s.found;
      }
      continue;
    }
    if (h.bitrate_index == 0) continue;
    ++s.found;
    if (same && h.bitrate_index != first.bitrate_index) {
      s.bit_rates_vary = true;
    }
  }
  return s;
}

}  // namespace

int64_t FindConfirmedHeader(ByteSource& src, int64_t from, int64_t end,
                            int bitrate_index, FrameHeader* h, int64_t limit) {
  int64_t free_length = 0;
  return FindChain(src, from, end, bitrate_index, h, limit, &free_length);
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
  map->stream_begin = map->audio_begin = map->audio_end;
  return MapStatus::kOk;
}

MapStatus MapStream(ByteSource& src, StreamMap* map) {
  if (MapTags(src, map) != MapStatus::kOk) return MapStatus::kReadError;
  if (map->size == 0) return MapStatus::kNoStream;

  for (int64_t from = map->leading_end, disproved = 0;;) {
    FrameHeader h;
    int64_t free_length = 0;
    const int64_t at =
        FindChain(src, from, map->audio_end, -1, &h, -1, &free_length);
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
        src, *map, map->audio_header.bitrate_index == 0 ? free_length : 0);
    if (samples.found * kSamplesNeededDivisor >= samples.places) {
      map->bit_rates_vary = samples.bit_rates_vary;
      return MapStatus::kOk;
    }
    if (++disproved == kMostDisprovedCandidates) break;
    from = at + 1;
  }
  map->stream_begin = map->audio_begin = map->audio_end;
  map->stream_header = map->audio_header = FrameHeader();
  map->header_frame = HeaderFrame();
  return MapStatus::kNoStream;
}
