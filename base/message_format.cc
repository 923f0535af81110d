/*
 * Fills printf-style templates into strings sized to the result. The MessageWith overloads hand C
 * strings or an int to one variadic helper, which measures the text first and then writes it.
 */
#include "base/message_format.h"

#include <cstdarg>
#include <cstdio>

namespace {

// `format` filled in with the arguments that follow it; `format` itself
// when it cannot be.
std::string Formatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring call uses up args, so the writing call needs its own copy.
  va_copy(again, args);
  const int n = vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  if (n < 0) {
    text = format;
  } else {
    // One byte more than n, because vsnprintf also writes a closing NUL; the resize below drops
    // it.
    text.assign(static_cast<size_t>(n) + 1, '\0');
    vsnprintf(&text[0], text.size(), format, again);
    text.resize(static_cast<size_t>(n));
  }
  va_end(again);
  return text;
}

}  // namespace

std::string MessageWith(const char* format, const std::string& argument) {
  return Formatted(format, argument.c_str());
}

std::string MessageWith(const char* format, int value) {
  return Formatted(format, value);
}

std::string MessageWith(const char* format, const std::string& first,
                        const std::string& second) {
  return Formatted(format, first.c_str(), second.c_str());
}
