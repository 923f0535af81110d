/*
 * Rewrites a Layer III frame so that its main data lies wholly inside it and decoding needs no
 * earlier frame's bytes. RebuildWithOwnMainData joins the main data areas of the given frames,
 * finds the last frame's data by its back pointer and bit count, and picks a bit rate whose frame
 * holds it. Bytes that the next frame reaches back for stay at the end. An empty result means that
 * the frame could not be rebuilt.
 */
#include "mp3/frame_rebuild.h"

#include <cstring>

#include "mp3/reservoir.h"

namespace {

// Bits of the side information before the first part2_3_length, and from
// one part2_3_length to the next (one granule of one channel).
int FirstPart23Bit(const FrameHeader& h) {
  // The parts add up to the side information: for MPEG 1 stereo 9 + 3 + 8 = 20 bits, then four
  // steps of 59 make 256, the 32 bytes of SideInfoLength.
  const bool mono = h.channel_mode == 3;
  if (h.version == kVersionMpeg1)
    return 9 + (mono ? 5 : 3) + 4 * ChannelCount(h);
  return 8 + (mono ? 1 : 2);
}
int Part23Step(const FrameHeader& h) {
  return h.version == kVersionMpeg1 ? 59 : 63;
}

int ReadBits(const uint8_t* p, int bit, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i, ++bit) {
    value = value << 1 | ((p[bit >> 3] >> (7 - (bit & 7))) & 1);
  }
  return value;
}

// The smallest frame of the stream of `h` that holds `need` bytes of main
// data: `h`'s own size first, so that a constant bit rate stays one where
// it can.
bool FitBitrate(const FrameHeader& h, int need, FrameHeader* fitted) {
  if (MainDataCapacity(h, FrameLength(h)) >= need) {
    *fitted = h;
    return true;
  }
  for (int index = h.bitrate_index + 1; index <= 14; ++index) {
    FrameHeader k = h;
    k.bitrate_index = index;
    k.padding = false;
    if (MainDataCapacity(k, FrameLength(k)) >= need) {
      *fitted = k;
      return true;
    }
  }
  return false;
}

}  // namespace

int MainDataBits(const uint8_t* frame, size_t size, const FrameHeader& h) {
  const size_t side = kFrameHeaderSize + (h.crc ? kFrameCrcSize : 0);
  if (size < side + static_cast<size_t>(SideInfoLength(h))) return -1;
  const uint8_t* p = frame + side;
  const int granules = (h.version == kVersionMpeg1 ? 2 : 1) * ChannelCount(h);
  int bits = 0;
  for (int g = 0, at = FirstPart23Bit(h); g < granules;
       ++g, at += Part23Step(h)) {
    bits += ReadBits(p, at, 12);
  }
  return bits;
}

// This CRC starts at 0xFFFF and takes the high bit first, so Crc16 cannot stand in for it. It
// skips the two CRC bytes, so `frame` must be one that has them.
uint16_t FrameCrc(const uint8_t* frame, const FrameHeader& h) {
  uint16_t crc = 0xFFFF;
  auto feed = [&crc](uint8_t byte) {
    for (int i = 7; i >= 0; --i) {
      const bool top = ((crc >> 15) ^ (byte >> i)) & 1;
      crc = static_cast<uint16_t>(crc << 1);
      if (top) crc ^= 0x8005;
    }
  };
  feed(frame[2]);
  feed(frame[3]);
  const uint8_t* side = frame + kFrameHeaderSize + kFrameCrcSize;
  for (int i = 0; i < SideInfoLength(h); ++i) feed(side[i]);
  return crc;
}

std::vector<uint8_t> RebuildWithOwnMainData(const FrameBytes* frames, int count,
                                            int next_data_begin) {
  if (count < 1) return {};
  const FrameBytes& last = frames[count - 1];
  FrameHeader h;
  // Free format drops out here too: its FrameLength is 0, which no length of four or more equals.
  if (last.length < kFrameHeaderSize || !ParseFrameHeader(last.bytes, &h) ||
      h.layer != kLayer3 || FrameLength(h) != last.length) {
    return {};
  }
  const int offset = MainDataOffset(h);
  const int capacity = MainDataCapacity(h, last.length);
  const int begin =
      ReadMainDataBegin(last.bytes, static_cast<size_t>(last.length), h);
  const int bits =
      MainDataBits(last.bytes, static_cast<size_t>(last.length), h);
  if (begin < 0 || bits < 0 || offset > last.length) return {};

  // The reservoir: the main data areas of the frames, oldest first; the
  // frame's own area is its last `capacity` bytes.
  std::vector<uint8_t> reservoir;
  for (int i = 0; i < count; ++i) {
    FrameHeader k;
    if (frames[i].length < kFrameHeaderSize ||
        !ParseFrameHeader(frames[i].bytes, &k) || !SameStream(k, h)) {
      return {};
    }
    const int from = MainDataOffset(k);
    if (from < frames[i].length) {
      reservoir.insert(reservoir.end(), frames[i].bytes + from,
                       frames[i].bytes + frames[i].length);
    }
  }
  const int area = static_cast<int>(reservoir.size()) - capacity;
  // With 600 bytes of earlier areas, a capacity of 381, a `begin` of 100 and 3205 bits, the data
  // takes 401 bytes, from 500 to 901. A negative `next_data_begin` then keeps the remaining 981 -
  // 901 = 80 bytes as the tail, so 481 must fit.
  const int data_begin = area - begin;
  const int data_bytes = (bits + 7) / 8;
  const int data_end = data_begin + data_bytes;
  if (data_begin < 0 || data_end > area + capacity) return {};
  // What the next frame reads of the reservoir begins after this frame's
  // main data ends.
  const int tail =
      next_data_begin < 0 ? area + capacity - data_end : next_data_begin;
  if (area + capacity - tail < data_end) return {};

  FrameHeader fitted;
  if (!FitBitrate(h, data_bytes + tail, &fitted)) return {};
  std::vector<uint8_t> out(static_cast<size_t>(FrameLength(fitted)), 0);
  memcpy(out.data(), last.bytes, static_cast<size_t>(offset));
  // The mask keeps the sampling index and the private bit: 0x92 with a fitted index of 10 and no
  // padding becomes 0xA0.
  out[2] = static_cast<uint8_t>((out[2] & 0x0D) | fitted.bitrate_index << 4 |
                                (fitted.padding ? 2 : 0));
  const size_t side = kFrameHeaderSize + (h.crc ? kFrameCrcSize : 0);
  // Sets the back pointer to 0. It has 9 bits in MPEG 1, the last being the top bit of the second
  // byte, and 8 bits otherwise.
  out[side] = 0;
  if (h.version == kVersionMpeg1) out[side + 1] &= 0x7F;
  memcpy(out.data() + offset, reservoir.data() + data_begin,
         static_cast<size_t>(data_bytes));
  // The next frame counts back from the end of this one, so the tail must touch the end; a gap
  // before it stays zero.
  memcpy(out.data() + out.size() - static_cast<size_t>(tail),
         reservoir.data() + area + capacity - tail, static_cast<size_t>(tail));
  // Done last, because the CRC covers header and side information bytes changed above.
  if (h.crc) {
    const uint16_t crc = FrameCrc(out.data(), fitted);
    out[4] = static_cast<uint8_t>(crc >> 8);
    out[5] = static_cast<uint8_t>(crc);
  }
  return out;
}
