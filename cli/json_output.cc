/*
 * Builds a JSON document by appending to one string. Each member goes through Key, which writes
 * the separator and the name, and then adds its value; the time writers wrap their members in an
 * object of their own. Open and OpenArray push the bracket that Close later pops, so every Close
 * needs an opening call before it.
 */
#include "cli/json_output.h"

#include <cstdio>

namespace {

// The length of the UTF-8 sequence at `s[i]`, 0 when it is none.
size_t Utf8Length(const std::string& s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  const size_t n = c < 0x80         ? 1
                   : (c >> 5) == 6  ? 2
                   : (c >> 4) == 14 ? 3
                   : (c >> 3) == 30 ? 4
                                    : 0;
  // A sequence cut off by the end of the string counts as none.
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  }
  return n;
}

std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = Utf8Length(s, i);
    if (n == 0) {
      // One bad byte costs one U+FFFD, and reading resumes at the very next byte.
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out.append(s, i, n);
    }
    i += n;
  }
  return out + "\"";
}

}  // namespace

void JsonOutput::Key(const char* key) {
  if (!first_) text_ += ", ";
  first_ = false;
  if (key != nullptr) text_ += Quoted(key) + ": ";
}

void JsonOutput::Open(const char* key) {
  Key(key);
  text_ += "{";
  closers_ += '}';
  first_ = true;
}

void JsonOutput::OpenArray(const char* key) {
  Key(key);
  text_ += "[";
  closers_ += ']';
  first_ = true;
}

void JsonOutput::Close() {
  text_ += closers_.back();
  closers_.pop_back();
  // The value just closed is a member of the one around it, so the next Key there must write a
  // comma.
  first_ = false;
}

void JsonOutput::String(const char* key, const std::string& value) {
  Key(key);
  text_ += Quoted(value);
}

void JsonOutput::Integer(const char* key, int64_t value) {
  Key(key);
  text_ += std::to_string(value);
}

void JsonOutput::Bool(const char* key, bool value) {
  Key(key);
  text_ += value ? "true" : "false";
}

void JsonOutput::Number(const char* key, double value, int decimals) {
  Key(key);
  char text[64];
  snprintf(text, sizeof text, "%.*f", decimals, value);
  text_ += text;
}

void JsonOutput::SampleTime(const char* key, int64_t samples, int rate) {
  Open(key);
  // A rate of 0 gives 0 seconds instead of a division by zero.
  Number("seconds", rate > 0 ? static_cast<double>(samples) / rate : 0, 6);
  Integer("samples", samples);
  Close();
}

void JsonOutput::HundredthsTime(const char* key, int64_t hundredths,
                                int64_t samples) {
  Open(key);
  Number("seconds", hundredths / 100.0, 2);
  if (samples >= 0) Integer("samples", samples);
  Close();
}

void JsonOutput::MillisTime(const char* key, int64_t ms, int rate) {
  Open(key);
  Number("seconds", ms / 1000.0, 3);
  // Adding 500 rounds to the nearest sample: 15 ms at 44100 Hz is 661.5, written as 662.
  Integer("samples", (ms * rate + 500) / 1000);
  Close();
}
