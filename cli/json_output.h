#ifndef QUARNEL_CLI_JSON_OUTPUT_H_
#define QUARNEL_CLI_JSON_OUTPUT_H_

#include <cstdint>
#include <string>

// The one JSON document that --json prints on standard output, built up
// as text: objects and arrays opened and closed in order, members named
// by their key (none inside an array). Strings are written as UTF-8 with
// the escapes JSON requires; bytes that are no UTF-8 (a file name in
// another code page) become U+FFFD. Times are given twice: in seconds, to
// the precision they are known, and in samples.
class JsonOutput {
 public:
  void Open(const char* key = nullptr);       // {
  void OpenArray(const char* key = nullptr);  // [
  void Close();                               // } or ]
  void String(const char* key, const std::string& value);
  void Integer(const char* key, int64_t value);
  void Bool(const char* key, bool value);
  // `value` with `decimals` digits after the point.
  void Number(const char* key, double value, int decimals);
  // {"seconds": samples / rate, "samples": samples}.
  void SampleTime(const char* key, int64_t samples, int rate);
  // {"seconds": hundredths / 100, "samples": samples}, without the samples
  // when they are not counted (-1).
  void HundredthsTime(const char* key, int64_t hundredths, int64_t samples);
  // {"seconds": ms / 1000, "samples": the nearest at `rate`}.
  void MillisTime(const char* key, int64_t ms, int rate);

  // The document, with a line end.
  std::string Text() const { return text_ + "\n"; }

 private:
  void Key(const char* key);

  std::string text_;
  std::string closers_;
  bool first_ = true;  // no member yet in the innermost object or array
};

#endif  // QUARNEL_CLI_JSON_OUTPUT_H_
