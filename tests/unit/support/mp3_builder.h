#ifndef QUARNEL_TESTS_UNIT_SUPPORT_MP3_BUILDER_H_
#define QUARNEL_TESTS_UNIT_SUPPORT_MP3_BUILDER_H_

#include <cstdint>
#include <string>

// Builds MPEG audio streams in memory for tests: frames with chosen headers,
// leading ID3v2 blocks, trailing ID3v1 tags, Xing/Info frames.

struct FrameSpec {
  int version = 3;        // 3 MPEG 1, 2 MPEG 2, 0 MPEG 2.5
  int layer = 1;          // 1 Layer III, 2 Layer II, 3 Layer I
  int bitrate_index = 9;  // 128 kbps in MPEG 1 Layer III
  int sample_rate_index = 0;
  bool padding = false;
  bool crc = false;      // protection bit clear: a CRC follows the header
  int channel_mode = 0;  // 3 mono
  uint8_t fill = 0x55;   // byte that fills the frame body
};

// The four header bytes of `f`.
std::string FrameHeaderBytes(const FrameSpec& f);
// One whole frame: the header, then FrameLength - 4 bytes of `f.fill`. A
// free-format frame (bitrate index 0) is as long as it would be at index 9.
std::string Frame(const FrameSpec& f);
// `count` frames of `f`; with `alternate_padding`, every other frame padded
// as an encoder does to keep the average bit rate.
std::string Frames(const FrameSpec& f, int count,
                   bool alternate_padding = false);
// A frame of `f` whose body carries a Xing ("Xing") or LAME CBR ("Info") tag
// right after the side information.
std::string XingFrame(const FrameSpec& f, const char tag[4]);
// A frame of `f` that carries a VBRI header (32 bytes after the header)
// naming `frames` frames and `bytes` bytes, with an encoder delay of 576.
std::string VbriFrame(const FrameSpec& f, uint32_t frames, uint32_t bytes);
// An ID3v2.3 block of `body_size` bytes of `fill` (with `footer`, the v2.4
// footer flag and 10 more bytes).
std::string Id3v2Block(size_t body_size, uint8_t fill = 0, bool footer = false);
// A 128-byte ID3v1 tag: "TAG" and a title.
std::string Id3v1Tag(const std::string& title = "Title");
// An APE tag with one item holding `value`: APEv2 (version 2000) with or
// without its header, or APEv1 (1000, never with one).
std::string ApeTag(const std::string& value, bool header = true,
                   int version = 2000);
// A Lyrics3 tag around `lyrics`: version 2 (with its size field) or 1.
std::string Lyrics3Tag(const std::string& lyrics, int version = 2);

#endif  // QUARNEL_TESTS_UNIT_SUPPORT_MP3_BUILDER_H_
