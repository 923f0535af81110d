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

// The bit rates are sampled at this many places spread over the audio, each
// looking for a confirmed header within a few frames of its place.
constexpr int kBitRateSamples = 32;
constexpr int64_t kSampleReach = 4096;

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
// 1 yes, 0 no, -1 read error.
int ConfirmFreeFormat(ByteSource& src, int64_t at, int64_t end,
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
      if (at + third == end) return 1;
      if (third + 4 <= got && LikeFreeFormat(&buf[third], c)) return 1;
    }
  }
  return 0;
}

// Whether the candidate `c` at `at` begins a chain of kChainFollowers more
// headers of its stream, or a shorter one whose last frame ends at `end`.
// 1 yes, 0 no, -1 read error.
int ConfirmChain(ByteSource& src, const uint8_t* block, int64_t block_at,
                 int64_t block_len, int64_t at, int64_t end,
                 const FrameHeader& c, int bitrate_index) {
  int length = FrameLength(c);
  if (length == 0) return ConfirmFreeFormat(src, at, end, c);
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

// Whether confirmed headers spread over the audio name other bit rates than
// the first audio frame's.
bool SampledBitRatesVary(ByteSource& src, const StreamMap& map) {
  const FrameHeader& first = map.audio_header;
  if (first.bitrate_index == 0) return false;
  const int64_t audio = map.audio_end - map.audio_begin;
  for (int i = 1; i < kBitRateSamples; ++i) {
    const int64_t place = map.audio_begin + audio * i / kBitRateSamples;
    FrameHeader h;
    const int64_t at =
        FindConfirmedHeader(src, place, map.audio_end, -1, &h,
                            std::min(map.audio_end, place + kSampleReach));
    if (at >= 0 && SameStream(h, first) &&
        h.bitrate_index != first.bitrate_index) {
      return true;
    }
  }
  return false;
}

}  // namespace

int64_t FindConfirmedHeader(ByteSource& src, int64_t from, int64_t end,
                            int bitrate_index, FrameHeader* h, int64_t limit) {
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
                             bitrate_index);
        if (r < 0) return -1;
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

MapStatus MapStream(ByteSource& src, StreamMap* map,
                    BitRateSampling sampling) {
  if (MapTags(src, map) != MapStatus::kOk) return MapStatus::kReadError;
  if (map->size == 0) return MapStatus::kNoStream;

  FrameHeader h;
  const int64_t at =
      FindConfirmedHeader(src, map->leading_end, map->audio_end, -1, &h);
  if (at < 0) return MapStatus::kNoStream;
  map->stream_begin = map->audio_begin = at;
  map->stream_header = map->audio_header = h;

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
  if (sampling == BitRateSampling::kSample) {
    map->bit_rates_vary = SampledBitRatesVary(src, *map);
  }
  return MapStatus::kOk;
}
