/*
 * Puts test streams together as byte strings that callers join by concatenation. The header bits
 * are packed here by hand, while ToHeader hands the same spec to FrameLength and SideInfoLength,
 * so sizes and offsets come from the code in mp3/frame_header.h. XingFrame and VbriFrame start
 * from a filled Frame and overwrite part of its body, which leaves the frame's length unchanged.
 * The tag builders work out their own size fields from the content they are given.
 */
#include "support/mp3_builder.h"

#include <cstring>

#include "mp3/frame_header.h"

namespace {

FrameHeader ToHeader(const FrameSpec& f) {
  FrameHeader h{};
  h.version = f.version;
  h.layer = f.layer;
  h.crc = f.crc;
  h.bitrate_index = f.bitrate_index;
  h.sample_rate_index = f.sample_rate_index;
  h.padding = f.padding;
  h.channel_mode = f.channel_mode;
  return h;
}

// A free-format header names no length; such frames are built as long as
// the same frame at bitrate index 9 so that a stream of them is regular.
int BuiltLength(const FrameSpec& f) {
  FrameHeader h = ToHeader(f);
  if (h.bitrate_index == 0) h.bitrate_index = 9;
  return FrameLength(h);
}

}  // namespace

// The masks keep an out-of-range field from spilling into its neighbours. The default spec gives
// FF FB 90 00: FB is E0 | 3 << 3 | 1 << 1 | 1, where the last bit is set because there is no CRC,
// and 90 is bitrate index 9.
std::string FrameHeaderBytes(const FrameSpec& f) {
  std::string b(4, '\0');
  b[0] = static_cast<char>(0xFF);
  b[1] = static_cast<char>(0xE0 | (f.version & 3) << 3 | (f.layer & 3) << 1 |
                           (f.crc ? 0 : 1));
  b[2] =
      static_cast<char>((f.bitrate_index & 15) << 4 |
                        (f.sample_rate_index & 3) << 2 | (f.padding ? 2 : 0));
  b[3] = static_cast<char>((f.channel_mode & 3) << 6);
  return b;
}

std::string Frame(const FrameSpec& f) {
  std::string frame = FrameHeaderBytes(f);
  int length = BuiltLength(f);
  // A length of 4 or less yields the bare header; below 4 the subtraction would turn into a huge
  // count.
  if (length > 4) frame.append(length - 4, static_cast<char>(f.fill));
  return frame;
}

std::string Frames(const FrameSpec& f, int count, bool alternate_padding) {
  std::string out;
  FrameSpec g = f;
  for (int i = 0; i < count; ++i) {
    // Replaces whatever padding `f` asked for: frames 0, 2, 4 are unpadded and 1, 3, 5 padded.
    if (alternate_padding) g.padding = (i % 2) == 1;
    out += Frame(g);
  }
  return out;
}

std::string XingFrame(const FrameSpec& f, const char tag[4]) {
  std::string frame = Frame(f);
  size_t at = 4 + (f.crc ? 2 : 0) + SideInfoLength(ToHeader(f));
  // When the tag would not fit, the plain frame comes back. Bytes after the four letters stay
  // `fill`.
  if (at + 4 <= frame.size()) frame.replace(at, 4, tag, 4);
  return frame;
}

std::string VbriFrame(const FrameSpec& f, uint32_t frames, uint32_t bytes) {
  std::string frame = Frame(f);
  std::string vbri = "VBRI";
  auto be16 = [&](uint32_t v) {
    vbri += static_cast<char>(v >> 8 & 0xFF);
    vbri += static_cast<char>(v & 0xFF);
  };
  auto be32 = [&](uint32_t v) {
    be16(v >> 16);
    be16(v & 0xFFFF);
  };
  be16(1);    // version
  be16(576);  // delay
  be16(75);   // quality
  // The byte count comes before the frame count, the reverse of the parameters.
  be32(bytes);
  be32(frames);
  be16(0);  // no seek table
  be16(1);
  be16(2);
  be16(1);
  // The place is fixed at 4 + 32, whatever the CRC or channel mode. The header takes 26 bytes, so
  // a frame shorter than 62 is returned without it.
  if (36 + vbri.size() <= frame.size()) frame.replace(36, vbri.size(), vbri);
  return frame;
}

std::string Id3v2Block(size_t body_size, uint8_t fill, bool footer) {
  std::string size(4, '\0');
  // Seven bits go in each byte, the lowest last: 300 becomes 00 00 02 2C, as 2 * 128 + 44. The
  // size leaves out the header and footer.
  for (int i = 0; i < 4; ++i) {
    size[3 - i] = static_cast<char>((body_size >> (7 * i)) & 0x7F);
  }
  std::string block = "ID3";
  block += footer ? '\x04' : '\x03';
  block += '\0';
  block += footer ? '\x10' : '\0';
  block += size;
  block.append(body_size, static_cast<char>(fill));
  if (footer) block += std::string("3DI\x04\x00\x10", 6) + size;
  return block;
}

std::string Id3v1Tag(const std::string& title) {
  std::string tag(128, '\0');
  memcpy(&tag[0], "TAG", 3);
  tag.replace(3, title.size() < 30 ? title.size() : 30, title, 0, 30);
  tag[127] = 12;  // genre "Other"
  return tag;
}

namespace {

std::string LittleEndian32(uint32_t v) {
  std::string b(4, '\0');
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return b;
}

std::string ApeFrame(uint32_t version, uint32_t size, uint32_t items,
                     uint32_t flags) {
  return "APETAGEX" + LittleEndian32(version) + LittleEndian32(size) +
         LittleEndian32(items) + LittleEndian32(flags) + std::string(8, '\0');
}

}  // namespace

std::string ApeTag(const std::string& value, bool header, int version) {
  std::string item = LittleEndian32(static_cast<uint32_t>(value.size())) +
                     LittleEndian32(0) + "Title" + std::string(1, '\0') + value;
  // Counts the item and the footer but not the header: the value "v2" makes a 16-byte item and a
  // size of 48.
  const uint32_t size = static_cast<uint32_t>(item.size() + 32);
  const bool with_header = header && version == 2000;
  const uint32_t has_header = with_header ? 1u << 31 : 0;
  std::string tag;
  if (with_header) tag = ApeFrame(version, size, 1, has_header | 1u << 29);
  return tag + item + ApeFrame(version, size, 1, has_header);
}

std::string Lyrics3Tag(const std::string& lyrics, int version) {
  std::string body = "LYRICSBEGIN";
  if (version == 1) return body + lyrics + "LYRICSEND";
  // For "words" the body is "LYRICSBEGINLYR00005words", 24 bytes, followed by "000024LYRICS200".
  // Lyrics must stay under 100000 bytes to fit the five digits.
  body += "LYR" + std::string(5 - std::to_string(lyrics.size()).size(), '0') +
          std::to_string(lyrics.size()) + lyrics;
  std::string size = std::to_string(body.size());
  return body + std::string(6 - size.size(), '0') + size + "LYRICS200";
}
