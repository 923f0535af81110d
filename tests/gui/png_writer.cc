/*
 * Encodes an RGB image as a PNG in memory and writes it to a file. EncodePng lays out the rows,
 * wraps them in a zlib stream of stored blocks, and has PutChunk frame each part with its length
 * and CRC.
 */
#include "png_writer.h"

#include <cstdio>

namespace {

uint32_t Crc32(const std::string& bytes, size_t from) {
  static uint32_t table[256];
  // The table is filled on the first call; entry 1 is nonzero from then on and so serves as the
  // mark.
  if (table[1] == 0) {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
  }
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = from; i < bytes.size(); ++i)
    crc = table[(crc ^ static_cast<uint8_t>(bytes[i])) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

void PutBig32(std::string* out, uint32_t v) {
  out->push_back(static_cast<char>(v >> 24));
  out->push_back(static_cast<char>(v >> 16));
  out->push_back(static_cast<char>(v >> 8));
  out->push_back(static_cast<char>(v));
}

void PutChunk(std::string* out, const char type[5], const std::string& data) {
  PutBig32(out, static_cast<uint32_t>(data.size()));
  // The CRC covers type and data but not the length, so it starts here.
  size_t crc_from = out->size();
  out->append(type, 4);
  out->append(data);
  PutBig32(out, Crc32(*out, crc_from));
}

}  // namespace

std::string EncodePng(const RgbImage& image) {
  // Each row is preceded by filter type 0 (none).
  std::string raw;
  size_t row_bytes = static_cast<size_t>(image.width) * 3;
  for (int y = 0; y < image.height; ++y) {
    raw.push_back(0);
    raw.append(reinterpret_cast<const char*>(&image.pixels[y * row_bytes]),
               row_bytes);
  }

  std::string zlib = "\x78\x01";
  size_t at = 0;
  // A stored block's length has 16 bits, hence the limit: 70000 bytes become blocks of 65535 and
  // 4465, the second marked last. The body runs once even for empty input, since a stream needs a
  // final block.
  do {
    size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
    bool last = at + n == raw.size();
    zlib.push_back(last ? 1 : 0);
    zlib.push_back(static_cast<char>(n & 0xFF));
    zlib.push_back(static_cast<char>(n >> 8));
    zlib.push_back(static_cast<char>(~n & 0xFF));
    zlib.push_back(static_cast<char>((~n >> 8) & 0xFF));
    zlib.append(raw, at, n);
    at += n;
  } while (at < raw.size());
  // Adler-32 is taken over the raw rows, without the block headers.
  uint32_t a = 1, b = 0;
  for (char c : raw) {
    a = (a + static_cast<uint8_t>(c)) % 65521;
    b = (b + a) % 65521;
  }
  PutBig32(&zlib, (b << 16) | a);

  std::string header;
  PutBig32(&header, static_cast<uint32_t>(image.width));
  PutBig32(&header, static_cast<uint32_t>(image.height));
  // The explicit length keeps the zero bytes, which would otherwise end the string.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace

  std::string png = "\x89PNG\r\n\x1a\n";
  PutChunk(&png, "IHDR", header);
  PutChunk(&png, "IDAT", zlib);
  PutChunk(&png, "IEND", "");
  return png;
}

bool WritePng(const RgbImage& image, const std::string& path) {
  std::string png = EncodePng(image);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // The file is closed even after a short write, and a failed close counts because buffered bytes
  // may be written only then.
  return std::fclose(f) == 0 && ok;
}
