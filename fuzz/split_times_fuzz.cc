// Typed times and play positions, as the time entry and the position
// grabber receive them.

#include <cstring>
#include <string>

#include "fuzz/fuzz_source.h"
#include "cuts/split_times.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  TimeFields fields;
  fields.minutes = 12345;
  if (ParseTypedTime(text.c_str(), &fields)) {
    FUZZ_CHECK(fields.minutes <= 999 && fields.seconds <= 59 &&
               fields.hundredths <= 99);
    FUZZ_CHECK(fields.minutes + fields.seconds > 0);
    // The list shows what was typed; typing that text again gives the same
    // time.
    std::string shown = FormatTime(fields);
    FUZZ_CHECK(shown.size() == 9);
    TimeFields again;
    FUZZ_CHECK(ParseTypedTime(shown.c_str(), &again));
    FUZZ_CHECK(TimeValue(again) == TimeValue(fields));
    FUZZ_CHECK(TimeValue(fields) <= 5999999u);
  } else {
    FUZZ_CHECK(fields.minutes == 12345);
  }

  if (size >= 4) {
    int32_t ms;
    memcpy(&ms, data, 4);
    TimeFields grabbed;
    if (WinampTimeFields(ms, &grabbed)) {
      FUZZ_CHECK(ms >= -1);
      FUZZ_CHECK(grabbed.seconds <= 59 && grabbed.hundredths <= 99);
      FormatTime(grabbed);
    }
    uint32_t value;
    memcpy(&value, data, 4);
    FUZZ_CHECK(TimeValue(TimeFieldsOf(value)) == value);
  }
  return 0;
}
