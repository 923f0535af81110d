#ifndef QUARNEL_MP3_FRAME_HEADER_H_
#define QUARNEL_MP3_FRAME_HEADER_H_

#include <cstdint>

// The MPEG audio frame header: four bytes read as one big-endian word.
//
//   AAAAAAAA AAABBCCD EEEEFFGH IIJJKLMM
//   A frame sync (all 1)      B version    C layer       D protection (0: CRC)
//   E bitrate index           F sampling   G padding     H private
//   I channel mode (3: mono)  J mode ext.  K copyright   L original
//   M emphasis
struct FrameHeader {
  int version;            // 0 MPEG 2.5, 2 MPEG 2, 3 MPEG 1 (1 is reserved)
  int layer;              // 1 Layer III, 2 Layer II, 3 Layer I (0 is reserved)
  bool crc;               // a 16-bit CRC follows the header
  int bitrate_index;      // 0 free format, 1-14 tabled (15 is forbidden)
  int sample_rate_index;  // 0-2 (3 is reserved)
  bool padding;
  int channel_mode;  // 3 is single channel
  int emphasis;      // 2 is reserved
};

constexpr int kVersionMpeg25 = 0;
constexpr int kVersionMpeg2 = 2;
constexpr int kVersionMpeg1 = 3;
constexpr int kLayer3 = 1;
constexpr int kLayer2 = 2;
constexpr int kLayer1 = 3;

// The header test: true when the four bytes at `b` hold a frame header, that
// is the sync is set and neither the version, the layer, the bitrate index,
// the sampling frequency nor the emphasis has its reserved value. Fills `h`
// when given. Version and layer are not judged beyond that.
bool ParseFrameHeader(const uint8_t* b, FrameHeader* h = nullptr);

// The Layer III bit rate of `bitrate_index` in kbps: the MPEG 1 table for
// version 3, the MPEG 2 table (lower sampling frequencies) otherwise. Index 0
// (free format) yields 0.
int Layer3BitRateKbps(int version, int bitrate_index);
// The bit rate of the header's layer and version in kbps; 0 for free format.
int BitRateKbps(const FrameHeader& h);
int SampleRateHz(const FrameHeader& h);
// Bytes in the frame that the header begins, the header included; 0 for a
// free-format frame, whose length the header does not tell.
int FrameLength(const FrameHeader& h);
// Bytes of Layer III side information after the header (and its CRC).
int SideInfoLength(const FrameHeader& h);
// The header's bytes, and those of the CRC that follows it in a frame
// with one.
constexpr int kFrameHeaderSize = 4;
constexpr int kFrameCrcSize = 2;
// Bytes between the start of a Layer III frame and its main data area: the
// header, the CRC when the frame has one, and the side information.
int MainDataOffset(const FrameHeader& h);
// 1 for single channel, else 2.
int ChannelCount(const FrameHeader& h);
// Whether the header is one of a Layer III frame with a listed bit rate
// (not free format): a frame that the walks and the gapless starts take.
bool IsListedLayer3(const FrameHeader& h);
// Whether two headers can belong to one stream: the same version, layer,
// sampling frequency and channel count. Bit rate and padding may differ.
bool SameStream(const FrameHeader& a, const FrameHeader& b);

// Bytes of one hundredth of a second at `kbps`: kbps * 10 / 8, exact for
// every tabled Layer III rate (160 bytes at 128 kbps).
int64_t BytesPerHundredth(int kbps);

#endif  // QUARNEL_MP3_FRAME_HEADER_H_
