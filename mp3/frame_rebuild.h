#ifndef QUARNEL_MP3_FRAME_REBUILD_H_
#define QUARNEL_MP3_FRAME_REBUILD_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mp3/frame_header.h"

// A Layer III frame made to stand on its own, losslessly and without
// decoding: the same granules, decoded to the same samples, with a
// main_data_begin of 0, so that a stream can start with it although the
// frame's main data began in frames before it (mp3/reservoir.h).
//
// The rebuilt frame has the frame's header but a bitrate index large
// enough (the frame's own when it holds it, else the lowest larger one,
// without padding), and the frame's side information with main_data_begin
// 0; its CRC is computed again when the frame has one. Its main data area
// holds, in order:
//
//   the frame's main data    part2_3_length bits of each granule and
//                            channel, from where main_data_begin pointed
//   zero bytes               filler, never read
//   the reservoir's tail     the original bytes that end the frame's main
//                            data area, as many as the next frame's
//                            main_data_begin reaches back
//
// so the frames after it decode from the same bytes as they did after the
// original frame.

struct FrameBytes {
  const uint8_t* bytes = nullptr;
  int length = 0;  // the whole frame
};

// Sum of part2_3_length over the granules and channels of the Layer III
// frame at `frame` (`size` bytes, header `h`): the bits of its main data.
// -1 when `size` does not reach the end of its side information.
int MainDataBits(const uint8_t* frame, size_t size, const FrameHeader& h);

// Rebuilds `frames[count - 1]`; `frames` are consecutive whole frames of
// one stream, oldest first, as many as its main data reaches into.
// `next_data_begin` is the main_data_begin of the frame after it, or -1
// when there is none: then every byte after the frame's main data is kept.
// Empty when the frames do not hold the frame's main data, the fields
// contradict each other, or no bitrate index holds the main data and the
// tail.
std::vector<uint8_t> RebuildWithOwnMainData(const FrameBytes* frames, int count,
                                            int next_data_begin);

// The CRC-16 of a protected Layer III frame (polynomial 0x8005, from
// 0xFFFF, most significant bit first) over the last two header bytes and
// the side information; `frame` holds at least MainDataOffset bytes.
uint16_t FrameCrc(const uint8_t* frame, const FrameHeader& h);

#endif  // QUARNEL_MP3_FRAME_REBUILD_H_
