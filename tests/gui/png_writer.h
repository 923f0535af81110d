#ifndef QUARNEL_TESTS_GUI_PNG_WRITER_H_
#define QUARNEL_TESTS_GUI_PNG_WRITER_H_

#include <cstdint>
#include <string>
#include <vector>

// An 8-bit RGB image, rows top to bottom, three bytes per pixel.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

// The PNG file bytes of `image`: uncompressed (stored) deflate blocks, so
// that no compression library is needed.
std::string EncodePng(const RgbImage& image);

// Writes EncodePng(image) to `path`; false when the file cannot be written.
bool WritePng(const RgbImage& image, const std::string& path);

#endif  // QUARNEL_TESTS_GUI_PNG_WRITER_H_
