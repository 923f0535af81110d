// The TIME arguments of quarnel, as the shell hands them over.

#include <string>

#include "cli/time_argument.h"
#include "fuzz/fuzz_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  uint32_t hundredths = 0;
  const TimeArgument got = ParseTimeArgument(text, &hundredths);
  if (got != TimeArgument::kTime) {
    FUZZ_CHECK(hundredths == 0);
    return 0;
  }
  // Only digits, colons and one point make a time.
  for (char c : text)
    FUZZ_CHECK((c >= '0' && c <= '9') || c == ':' || c == '.');
  // The form the program writes times in is read back as the same time.
  uint32_t again = 0;
  FUZZ_CHECK(ParseTimeArgument(FormatTimeArgument(hundredths), &again) ==
             TimeArgument::kTime);
  FUZZ_CHECK(again == hundredths);
  return 0;
}
