/*
 * Decodes the four bytes of an MPEG audio frame header and derives the bit rate, sampling
 * frequency, length and layout of the frame from them. ParseFrameHeader fills a FrameHeader, and
 * the other functions compute from its fields and the constant tables, keeping no state. Zero
 * stands for a rate that the tables do not give, and it passes on from BitRateKbps and
 * SampleRateHz to FrameLength.
 */
#include "mp3/frame_header.h"

namespace {

// Bit rates in kbps by bitrate index 0-14; index 0 is free format, and the
// forbidden index 15 never passes the header test.
static const int kMpeg1Layer1Kbps[15] = {0,   32,  64,  96,  128, 160, 192, 224,
                                         256, 288, 320, 352, 384, 416, 448};
static const int kMpeg1Layer2Kbps[15] = {0,   32,  48,  56,  64,  80,  96, 112,
                                         128, 160, 192, 224, 256, 320, 384};
static const int kMpeg1Layer3Kbps[15] = {0,   32,  40,  48,  56,  64,  80, 96,
                                         112, 128, 160, 192, 224, 256, 320};
static const int kMpeg2Layer1Kbps[15] = {0,   32,  48,  56,  64,  80,  96, 112,
                                         128, 144, 160, 176, 192, 224, 256};
static const int kMpeg2Layer23Kbps[15] = {0,  8,  16, 24,  32,  40,  48, 56,
                                          64, 80, 96, 112, 128, 144, 160};

// Sampling frequencies by version field, then sampling index 0-2.
static const int kSampleRateHz[4][3] = {
    {11025, 12000, 8000},   // 00 MPEG 2.5
    {0, 0, 0},              // 01 reserved
    {22050, 24000, 16000},  // 10 MPEG 2
    {44100, 48000, 32000},  // 11 MPEG 1
};

// Index 0 passes and finds the 0 of free format in the tables; 15 is kept out because it would lie
// past their last entry.
bool ValidIndex(int bitrate_index) {
  return bitrate_index >= 0 && bitrate_index <= 14;
}

}  // namespace

// `b` must have four readable bytes, and `h` is written only on success. FF FB 90 00 gives version
// 3, layer 1, no CRC, bitrate index 9 and sampling index 0: MPEG 1 Layer III at 128 kbps and 44100
// Hz.
bool ParseFrameHeader(const uint8_t* b, FrameHeader* h) {
  if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return false;
  int version = (b[1] >> 3) & 3;
  int layer = (b[1] >> 1) & 3;
  int bitrate_index = b[2] >> 4;
  int sample_rate_index = (b[2] >> 2) & 3;
  int emphasis = b[3] & 3;
  if (version == 1) return false;            // reserved
  if (layer == 0) return false;              // reserved
  if (bitrate_index == 15) return false;     // forbidden
  if (sample_rate_index == 3) return false;  // reserved
  if (emphasis == 2) return false;           // reserved
  if (h) {
    h->version = version;
    h->layer = layer;
    h->crc = (b[1] & 1) == 0;
    h->bitrate_index = bitrate_index;
    h->sample_rate_index = sample_rate_index;
    h->padding = ((b[2] >> 1) & 1) != 0;
    h->channel_mode = b[3] >> 6;
    h->emphasis = emphasis;
  }
  return true;
}

int Layer3BitRateKbps(int version, int bitrate_index) {
  if (!ValidIndex(bitrate_index)) return 0;
  return version == kVersionMpeg1 ? kMpeg1Layer3Kbps[bitrate_index]
                                  : kMpeg2Layer23Kbps[bitrate_index];
}

int BitRateKbps(const FrameHeader& h) {
  if (!ValidIndex(h.bitrate_index)) return 0;
  if (h.version == kVersionMpeg1) {
    switch (h.layer) {
      case kLayer1: return kMpeg1Layer1Kbps[h.bitrate_index];
      case kLayer2: return kMpeg1Layer2Kbps[h.bitrate_index];
      case kLayer3: return kMpeg1Layer3Kbps[h.bitrate_index];
    }
    return 0;
  }
  if (h.layer == kLayer1) return kMpeg2Layer1Kbps[h.bitrate_index];
  if (h.layer == kLayer2 || h.layer == kLayer3) {
    return kMpeg2Layer23Kbps[h.bitrate_index];
  }
  return 0;
}

int SampleRateHz(const FrameHeader& h) {
  if (h.version < 0 || h.version > 3) return 0;
  if (h.sample_rate_index < 0 || h.sample_rate_index > 2) return 0;
  return kSampleRateHz[h.version][h.sample_rate_index];
}

int FrameLength(const FrameHeader& h) {
  int bps = BitRateKbps(h) * 1000;
  int hz = SampleRateHz(h);
  // Also keeps a zero divisor out of the divisions below.
  if (bps == 0 || hz == 0) return 0;
  int pad = h.padding ? 1 : 0;
  if (h.layer == kLayer1) return (12 * bps / hz + pad) * 4;
  // Layer III frames of the lower sampling frequencies carry half as many
  // samples (576) as those of MPEG 1 and of Layer II (1152).
  if (h.layer == kLayer3 && h.version != kVersionMpeg1) {
    return 72 * bps / hz + pad;
  }
  // 128 kbps at 44100 Hz gives 18432000 / 44100, rounded down to 417 bytes, or 418 with padding.
  return 144 * bps / hz + pad;
}

int SideInfoLength(const FrameHeader& h) {
  bool mono = h.channel_mode == 3;
  if (h.version == kVersionMpeg1) return mono ? 17 : 32;
  return mono ? 9 : 17;
}

int MainDataOffset(const FrameHeader& h) {
  // 36 bytes for MPEG 1 stereo without a CRC, 23 for mono with one.
  return kFrameHeaderSize + (h.crc ? kFrameCrcSize : 0) + SideInfoLength(h);
}

int ChannelCount(const FrameHeader& h) { return h.channel_mode == 3 ? 1 : 2; }

bool IsListedLayer3(const FrameHeader& h) {
  return h.layer == kLayer3 && h.bitrate_index != 0;
}

bool SameStream(const FrameHeader& a, const FrameHeader& b) {
  // The channel count is compared, not the mode, so stereo and joint stereo frames can alternate
  // in one stream.
  return a.version == b.version && a.layer == b.layer &&
         a.sample_rate_index == b.sample_rate_index &&
         ChannelCount(a) == ChannelCount(b);
}

int64_t BytesPerHundredth(int kbps) {
  return static_cast<int64_t>(kbps) * 10 / 8;
}
