/*
 * Works out how far a frame's main data reaches back: one part reads the distance in bytes, the
 * others turn such a distance into a number of earlier frames.
 */
#include "mp3/reservoir.h"

#include <algorithm>

int MainDataCapacity(const FrameHeader& h, int frame_length) {
  const int capacity = frame_length - MainDataOffset(h);
  return capacity > 0 ? capacity : 0;
}

int ReadMainDataBegin(const uint8_t* frame, size_t size, const FrameHeader& h) {
  const size_t at = kFrameHeaderSize + (h.crc ? kFrameCrcSize : 0);
  if (h.version == kVersionMpeg1) {
    if (size < at + 2) return -1;
    return (frame[at] << 1) | (frame[at + 1] >> 7);
  }
  if (size < at + 1) return -1;
  return frame[at];
}

int FramesReached(int back, const int* newest_first, int count) {
  int frames = 0;
  // With `back` 500 and capacities 300, 150, 200 the remainder runs 200, 50, -150: three frames. A
  // `back` of 0 reads no capacity.
  while (back > 0) {
    if (frames == count) return -1;
    back -= newest_first[frames++];
  }
  return frames;
}

int FramesReservoirCanReach(const FrameHeader& h) {
  FrameHeader lowest = h;
  lowest.bitrate_index = 1;
  lowest.padding = false;
  lowest.crc = true;
  const int smallest =
      std::max(MainDataCapacity(lowest, FrameLength(lowest)), 1);
  const int most = h.version == kVersionMpeg1 ? 511 : 255;
  return (most + smallest - 1) / smallest;
}
