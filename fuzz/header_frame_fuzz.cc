// The header frame (Xing, Info, VBRI, the LAME extension) over an arbitrary
// frame: the data's first four bytes as its header.

#include <cstring>

#include "fuzz/fuzz_source.h"
#include "mp3/frame_header.h"
#include "mp3/header_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  FrameHeader h;
  if (!ParseFrameHeader(data, &h)) return 0;
  MemorySource src(data, size);
  HeaderFrame frame;
  if (!ReadHeaderFrame(src, 0, h, &frame)) {
    FUZZ_CHECK(frame.kind == HeaderFrameKind::kNone && frame.frames == -1);
    return 0;
  }
  // The letters lie where the frame says, within the bytes read.
  const int at = frame.marker_offset;
  FUZZ_CHECK(at >= 4 && static_cast<size_t>(at) + 4 <= size);
  const char* letters = reinterpret_cast<const char*>(data + at);
  switch (frame.kind) {
    case HeaderFrameKind::kXing:
      FUZZ_CHECK(memcmp(letters, "Xing", 4) == 0);
      break;
    case HeaderFrameKind::kInfo:
      FUZZ_CHECK(memcmp(letters, "Info", 4) == 0);
      break;
    case HeaderFrameKind::kVbri:
      FUZZ_CHECK(memcmp(letters, "VBRI", 4) == 0);
      break;
    case HeaderFrameKind::kNone: FUZZ_CHECK(false);
  }
  FUZZ_CHECK(frame.encoder[9] == '\0');
  FUZZ_CHECK(frame.encoder_delay >= -1 && frame.encoder_delay <= 65535);
  FUZZ_CHECK(frame.encoder_padding >= -1 && frame.encoder_padding <= 4095);
  FUZZ_CHECK(frame.lame == (frame.encoder[0] != '\0'));

  // A read that fails part-way only loses the frame.
  FailingSource failing(data, size, static_cast<int64_t>(size / 2));
  ReadHeaderFrame(failing, 0, h, &frame);
  return 0;
}
