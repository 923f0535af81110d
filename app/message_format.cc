/*
 * Builds messages from a printf format and one or two arguments, measuring with a first snprintf
 * call so that long paths are not cut.
 */
#include "app/message_format.h"

#include <cstdio>

std::string MessageWith(const char* format, const std::string& argument) {
  int n = snprintf(nullptr, 0, format, argument.c_str());
  // A negative count means that formatting failed; the bare format is returned instead.
  if (n < 0) return format;
  std::string text(static_cast<size_t>(n) + 1, '\0');
  snprintf(&text[0], text.size(), format, argument.c_str());
  text.resize(static_cast<size_t>(n));
  return text;
}

std::string MessageWith(const char* format, int value) {
  int n = snprintf(nullptr, 0, format, value);
  if (n < 0) return format;
  // snprintf also writes a terminator, which the resize drops: "Bit Rate: %d kbps" with 128 gives
  // n = 18 and a 19-byte buffer.
  std::string text(static_cast<size_t>(n) + 1, '\0');
  snprintf(&text[0], text.size(), format, value);
  text.resize(static_cast<size_t>(n));
  return text;
}

std::string MessageWith(const char* format, const std::string& first,
                        const std::string& second) {
  int n = snprintf(nullptr, 0, format, first.c_str(), second.c_str());
  if (n < 0) return format;
  std::string text(static_cast<size_t>(n) + 1, '\0');
  snprintf(&text[0], text.size(), format, first.c_str(), second.c_str());
  text.resize(static_cast<size_t>(n));
  return text;
}
