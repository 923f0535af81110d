#ifndef QUARNEL_MP3_RESERVOIR_H_
#define QUARNEL_MP3_RESERVOIR_H_

#include <cstddef>
#include <cstdint>

#include "mp3/frame_header.h"

// The Layer III bit reservoir. A frame's main data (its scale factors and
// Huffman-coded spectrum) need not start in the frame itself: the first
// field of the side information, main_data_begin, says how many bytes
// before the frame's own main data area it starts, counted over the main
// data areas of the frames before it only (their headers, CRCs and side
// information do not count). A frame cut off from those earlier bytes
// cannot be decoded.

// Bytes of main data area in a frame of header `h` that is `frame_length`
// bytes long; 0 when the frame is shorter than its fixed part.
int MainDataCapacity(const FrameHeader& h, int frame_length);

// main_data_begin of the Layer III frame whose first `size` bytes are at
// `frame` and whose header is `h`: 9 bits in MPEG 1, 8 bits in MPEG 2 and
// 2.5, right after the header and CRC. -1 when `size` does not reach it.
int ReadMainDataBegin(const uint8_t* frame, size_t size, const FrameHeader& h);

// How many of the frames right before a frame its main data reaches into,
// when it begins `back` bytes early (its main_data_begin) and the frames
// before it have the main data capacities `newest_first[0]` (the frame just
// before), `newest_first[1]` and so on, `count` of them. -1 when those
// frames together hold fewer than `back` bytes.
int FramesReached(int back, const int* newest_first, int count);

// The most frames right before a frame of the stream of `h` that its main
// data can reach into: the largest main_data_begin (511 bytes in MPEG 1,
// 255 in MPEG 2 and 2.5) over the smallest main data area a frame of the
// stream can have (the lowest bit rate, with a CRC), of one byte at least.
// Silence at a low bit rate fills few bytes of each frame, and an encoder
// keeps the reservoir full: the main data of the first sounding frame may
// lie tens of frames back.
int FramesReservoirCanReach(const FrameHeader& h);

#endif  // QUARNEL_MP3_RESERVOIR_H_
