// Rebuilding a frame to hold its own main data, over arbitrary frames: the
// data is cut into frames where their headers say, the last one rebuilt
// with a next main_data_begin taken from the data's first byte.

#include <vector>

#include "fuzz/fuzz_source.h"
#include "mp3/frame_header.h"
#include "mp3/frame_rebuild.h"
#include "mp3/reservoir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const int next = data[0] == 0xFF ? -1 : data[0] * 2;
  std::vector<FrameBytes> frames;
  size_t at = 1;
  FrameHeader h;
  while (frames.size() < 16 && at + 4 <= size &&
         ParseFrameHeader(data + at, &h)) {
    const int length = FrameLength(h);
    if (length <= 0 || at + static_cast<size_t>(length) > size) break;
    frames.push_back({data + at, length});
    at += static_cast<size_t>(length);
  }
  if (frames.empty()) return 0;
  const std::vector<uint8_t> out = RebuildWithOwnMainData(
      frames.data(), static_cast<int>(frames.size()), next);
  if (out.empty()) return 0;
  // A frame of the same stream that begins its main data in itself, with
  // the same granules.
  FrameHeader r;
  const FrameBytes& last = frames.back();
  FrameHeader original;
  FUZZ_CHECK(ParseFrameHeader(out.data(), &r) &&
             ParseFrameHeader(last.bytes, &original));
  FUZZ_CHECK(r.layer == kLayer3 && SameStream(r, original) &&
             r.crc == original.crc);
  FUZZ_CHECK(static_cast<int>(out.size()) == FrameLength(r));
  FUZZ_CHECK(ReadMainDataBegin(out.data(), out.size(), r) == 0);
  FUZZ_CHECK(
      MainDataBits(out.data(), out.size(), r) ==
      MainDataBits(last.bytes, static_cast<size_t>(last.length), original));
  if (r.crc) FUZZ_CHECK((out[4] << 8 | out[5]) == FrameCrc(out.data(), r));
  return 0;
}
