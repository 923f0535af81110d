#include "split/stream_probe.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kWordBlock = 64 * 1024;

// The VBR marker is looked for in windows of this many positions, counted
// from the start of the scan: a marker counts when it lies in the window of
// the first frame header or in an earlier one.
constexpr int64_t kXingWindow = 1000;

// The first offset in [from, limit) where `word` begins, within [from, end);
// -1 when there is none, -2 on a read error.
int64_t FindWord(ByteSource& src, int64_t from, int64_t limit, int64_t end,
                 const char word[4]) {
  std::vector<uint8_t> buf(kWordBlock);
  int64_t pos = from;
  while (pos < limit && pos <= end - 4) {
    int64_t want =
        std::min<int64_t>(kWordBlock, std::min(limit + 3, end) - pos);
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

}  // namespace

ProbeStatus ProbeStream(ByteSource& src, StreamInfo* info) {
  *info = StreamInfo();
  StreamMap& map = info->map;
  MapStatus mapped = MapStream(src, &map);
  if (mapped == MapStatus::kReadError || map.size <= 0) return kProbeInvalid;
  info->size = map.size;
  info->id3v2_size = map.leading_end;
  info->has_id3v1 = map.has_id3v1();
  info->audio_end = map.audio_end;

  info->frames_end = map.frames_end;

  // Without a stream the marker is looked for where the stream was: the
  // file is not read further.
  const int64_t start = map.leading_end;
  int64_t xing_limit = std::min(map.size, start + kMostJunk);
  if (mapped == MapStatus::kOk) {
    xing_limit =
        start + ((map.stream_begin - start) / kXingWindow + 1) * kXingWindow;
  }
  // The search for the stream saw the bytes up to `scanned`; only those
  // after it are read again.
  const XingSeen& seen = map.xing_seen;
  if (seen.first >= start && seen.first < xing_limit) return kProbeVbr;
  int64_t xing = seen.scanned < xing_limit
                     ? FindWord(src, std::max(start, seen.scanned), xing_limit,
                                map.size, "Xing")
                     : -1;
  if (xing >= 0) return kProbeVbr;
  if (xing == -2 || mapped != MapStatus::kOk) return kProbeInvalid;

  if (map.stream_header.layer != kLayer3) return kProbeNotLayer3;
  if (FreeFormatStream(map)) return kProbeFreeFormat;
  if (map.header_frame.variable() || map.bit_rates_vary) return kProbeVbr;
  const FrameHeader& h = map.audio_header;
  if (h.layer != kLayer3) return kProbeNotLayer3;
  info->header_offset = map.stream_begin;
  info->info_frame = map.has_header_frame();
  info->first_frame = map.audio_begin;
  info->header = h;
  info->bit_rate_index = h.bitrate_index;
  info->bit_rate_kbps = Layer3BitRateKbps(h.version, h.bitrate_index);
  info->sample_rate_hz = SampleRateHz(h);
  return kProbeOk;
}
