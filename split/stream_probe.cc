#include "split/stream_probe.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/messages.h"

namespace {

// The header search reads small blocks first, since the header it looks for
// is nearly always within a frame or two, and larger ones on long searches.
constexpr size_t kFirstBlock = 4096;
constexpr size_t kLargestBlock = 64 * 1024;

// The largest free-format frame a decoder accepts: 640 kbps at the lowest
// sampling frequency, 8000 Hz, with 72 bytes per kbit/kHz, and padding.
constexpr int64_t kMaxFreeFormatFrame = 5761;

// The VBR marker is looked for in windows of this many positions, counted
// from the start of the scan: a marker counts when it lies in the window of
// the first frame header or in an earlier one.
constexpr int64_t kXingWindow = 1000;

bool SameStream(const FrameHeader& a, const FrameHeader& b) {
  return a.version == b.version && a.layer == b.layer;
}

// Reads `n` bytes at `offset`, from `block` (which holds the bytes from
// `block_at` on) when they lie there. Returns the bytes delivered or -1.
int64_t ReadVia(ByteSource& src, const uint8_t* block, int64_t block_at,
                int64_t block_len, int64_t offset, uint8_t* out, size_t n) {
  if (offset >= block_at && offset + static_cast<int64_t>(n) <= block_at + block_len) {
    memcpy(out, block + (offset - block_at), n);
    return static_cast<int64_t>(n);
  }
  return src.ReadAt(offset, out, n);
}

bool LikeFreeFormat(const uint8_t* b, const FrameHeader& c) {
  FrameHeader n;
  return b[0] == 0xFF && ParseFrameHeader(b, &n) && SameStream(n, c) &&
         n.sample_rate_index == c.sample_rate_index && n.bitrate_index == 0;
}

// Whether the free-format frame at `at` is followed by a header like it at
// some distance d within the largest possible frame, and by a third one
// about 2d on (free-format frames keep one length, give or take the padding
// byte). A single follower is too weak a proof: audio samples and noise hold
// such byte pairs every few kilobytes. 1 yes, 0 no, -1 read error.
int ConfirmFreeFormat(ByteSource& src, int64_t at, int64_t end,
                      const FrameHeader& c) {
  const int64_t span = 2 * kMaxFreeFormatFrame + 8;
  std::vector<uint8_t> buf(span);
  int64_t want = std::max<int64_t>(0, std::min(span, end - at));
  int64_t got = want > 0 ? src.ReadAt(at, buf.data(), want) : 0;
  if (got < 0) return -1;
  // With less data left than one largest frame, nothing disproves it.
  if (got < kMaxFreeFormatFrame + 4) return 1;
  const int64_t smallest = 4 + SideInfoLength(c);
  for (int64_t d = smallest; d <= kMaxFreeFormatFrame && d + 4 <= got; ++d) {
    if (!LikeFreeFormat(&buf[d], c)) continue;
    for (int64_t third = 2 * d - 1; third <= 2 * d + 1; ++third) {
      if (third + 4 > got) return 1;
      if (LikeFreeFormat(&buf[third], c)) return 1;
    }
  }
  return 0;
}

// Whether the candidate `c` at `at` is followed by a header of the same
// stream, or runs into `end`. 1 yes, 0 no, -1 read error.
int Confirm(ByteSource& src, const uint8_t* block, int64_t block_at,
            int64_t block_len, int64_t at, int64_t end, const FrameHeader& c,
            int bitrate_index) {
  int length = FrameLength(c);
  if (length == 0) return ConfirmFreeFormat(src, at, end, c);
  int64_t next = at + length;
  if (next > end - 4) return 1;
  uint8_t b[4];
  int64_t got = ReadVia(src, block, block_at, block_len, next, b, 4);
  if (got < 0) return -1;
  if (got < 4) return 1;
  FrameHeader n;
  return ParseFrameHeader(b, &n) && SameStream(n, c) &&
         (bitrate_index < 0 || n.bitrate_index == bitrate_index);
}

// The first offset in [from, limit) where `word` begins, within [from, end);
// -1 when there is none, -2 on a read error.
int64_t FindWord(ByteSource& src, int64_t from, int64_t limit, int64_t end,
                 const char word[4]) {
  std::vector<uint8_t> buf(kLargestBlock);
  int64_t pos = from;
  while (pos < limit && pos <= end - 4) {
    int64_t want = std::min<int64_t>(kLargestBlock, std::min(limit + 3, end) - pos);
    int64_t got = src.ReadAt(pos, buf.data(), want);
    if (got < 0) return -2;
    if (got < 4) return -1;
    for (int64_t i = 0; i + 4 <= got && pos + i < limit; ++i) {
      if (memcmp(&buf[i], word, 4) == 0) return pos + i;
    }
    if (got < want) return -1;
    pos += got - 3;
  }
  return -1;
}

bool StandardLayer3(const FrameHeader& h, ProbeStatus* status) {
  if (h.layer != kLayer3) {
    *status = kProbeNotLayer3;
    return false;
  }
  if (h.bitrate_index == 0) {
    *status = kProbeFreeFormat;
    return false;
  }
  return true;
}

}  // namespace

int64_t FindConfirmedHeader(ByteSource& src, int64_t from, int64_t end,
                            int bitrate_index, FrameHeader* h) {
  if (from < 0) from = 0;
  if (end - from < 4) return -1;
  std::vector<uint8_t> buf(kLargestBlock);
  size_t block = kFirstBlock;
  int64_t pos = from;
  while (pos <= end - 4) {
    int64_t want = std::min<int64_t>(block, end - pos);
    int64_t got = src.ReadAt(pos, buf.data(), want);
    if (got < 4) return -1;
    const uint8_t* p = buf.data();
    const uint8_t* stop = p + got - 3;
    while ((p = static_cast<const uint8_t*>(memchr(p, 0xFF, stop - p)))) {
      FrameHeader c;
      int64_t at = pos + (p - buf.data());
      if (ParseFrameHeader(p, &c) &&
          (bitrate_index < 0 || c.bitrate_index == bitrate_index)) {
        int r = Confirm(src, buf.data(), pos, got, at, end, c, bitrate_index);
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

int64_t Id3v2BlockSize(ByteSource& src, int64_t offset) {
  uint8_t b[10];
  if (src.ReadAt(offset, b, 10) != 10) return 0;
  if (memcmp(b, "ID3", 3) != 0 || b[3] == 0xFF || b[4] == 0xFF) return 0;
  int64_t body = 0;
  for (int i = 6; i < 10; ++i) {
    if (b[i] & 0x80) return 0;
    body = body << 7 | b[i];
  }
  return 10 + body + ((b[5] & 0x10) ? 10 : 0);
}

bool ReadId3v1Tag(ByteSource& src, uint8_t tag[128]) {
  int64_t size = src.Size();
  if (size < 128) return false;
  if (src.ReadAt(size - 128, tag, 128) != 128 || memcmp(tag, "TAG", 3) != 0) {
    tag[0] = 0;
  }
  return true;
}

bool HasXingFrame(ByteSource& src, int64_t offset, const FrameHeader& h,
                  bool* is_vbr) {
  int64_t at = 4 + (h.crc ? 2 : 0) + SideInfoLength(h);
  int length = FrameLength(h);
  if (length > 0 && at + 4 > length) return false;
  uint8_t b[4];
  if (src.ReadAt(offset + at, b, 4) != 4) return false;
  bool xing = memcmp(b, "Xing", 4) == 0;
  if (!xing && memcmp(b, "Info", 4) != 0) return false;
  if (is_vbr) *is_vbr = xing;
  return true;
}

ProbeStatus ProbeStream(ByteSource& src, StreamInfo* info) {
  *info = StreamInfo();
  int64_t size = src.Size();
  if (size <= 0) return kProbeInvalid;
  info->size = size;

  int64_t start = 0;
  while (int64_t block = Id3v2BlockSize(src, start)) start += block;
  info->id3v2_size = start;

  uint8_t tag[128];
  info->has_id3v1 = ReadId3v1Tag(src, tag) && tag[0] != 0;
  info->audio_end = info->has_id3v1 ? size - 128 : size;

  // A tag is not audio: a header inside it would put the first frame past
  // the end of the audio.
  FrameHeader h;
  int64_t at = FindConfirmedHeader(src, start, info->audio_end, -1, &h);
  int64_t xing_limit = size;
  if (at >= 0) {
    xing_limit = start + ((at - start) / kXingWindow + 1) * kXingWindow;
  }
  int64_t xing = FindWord(src, start, xing_limit, size, "Xing");
  if (xing >= 0) return kProbeVbr;
  if (xing == -2 || at < 0) return kProbeInvalid;

  ProbeStatus status = kProbeOk;
  if (!StandardLayer3(h, &status)) return status;
  info->header_offset = at;
  info->first_frame = at;
  bool vbr = false;
  if (HasXingFrame(src, at, h, &vbr)) {
    if (vbr) return kProbeVbr;
    info->info_frame = true;
    int64_t next = std::min<int64_t>(at + FrameLength(h), info->audio_end);
    info->first_frame = next;
    FrameHeader n;
    int64_t found = FindConfirmedHeader(src, next, info->audio_end, -1, &n);
    if (found == next) {
      h = n;
      if (!StandardLayer3(h, &status)) return status;
    }
  }
  info->header = h;
  info->bit_rate_index = h.bitrate_index;
  info->bit_rate_kbps = Layer3BitRateKbps(h.version, h.bitrate_index);
  info->sample_rate_hz = SampleRateHz(h);
  return kProbeOk;
}

ProbeStatus ProbeMp3Stream(ByteSource& src, PropertyList list,
                           StreamInfo* info) {
  StreamInfo local;
  if (!info) info = &local;
  ProbeStatus status = ProbeStream(src, info);
  if (status != kProbeOk) return status;
  // The records hold 32-bit values.
  if (info->first_frame > INT32_MAX) return kProbeInvalid;
  if (!PropertyListSetInt(list, PROP_BIT_RATE_INDEX, info->bit_rate_index) ||
      !PropertyListSetInt(list, PROP_BIT_RATE, info->bit_rate_kbps) ||
      !PropertyListSetInt(list, PROP_FIRST_FRAME,
                          static_cast<int32_t>(info->first_frame))) {
    return kProbeInvalid;
  }
  return kProbeOk;
}

const char* ProbeMessage(ProbeStatus status) {
  switch (status) {
    case kProbeOk: return "";
    case kProbeVbr: return kMsgVbr;
    case kProbeNotLayer3: return kMsgNotLayer3;
    case kProbeFreeFormat: return kMsgFreeFormat;
    case kProbeInvalid: return kMsgInvalidFile;
  }
  return kMsgInvalidFile;
}

bool ProbeMessageIsWarning(ProbeStatus status) {
  return status == kProbeVbr || status == kProbeNotLayer3 ||
         status == kProbeFreeFormat;
}
