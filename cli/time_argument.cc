/*
 * Converts between the times of the command line and hundredths of a second, and sample counts to
 * milliseconds. Parsing splits the text into fields in one pass and judges digit counts, ranges
 * and size only afterwards, with the output set on success alone.
 */
#include "cli/time_argument.h"

#include <cstdio>
#include <vector>

namespace {

constexpr uint64_t kMaxHundredths = 0xFFFFFFFFu;
// Digits beyond any time stop growing the number here, so that a long run
// cannot wrap round into a plausible value.
constexpr uint64_t kNumberCap = 1000000000000ULL;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// `digits` goes on counting after `value` stops growing, and tells "1:05" from "1:005", which has
// the same value but is refused.
struct Field {
  uint64_t value = 0;
  size_t digits = 0;
};

}  // namespace

TimeArgument ParseTimeArgument(const std::string& text, uint32_t* hundredths) {
  std::vector<Field> fields(1);
  Field fraction;
  bool has_fraction = false;
  for (char c : text) {
    Field& field = has_fraction ? fraction : fields.back();
    if (IsDigit(c)) {
      if (field.value < kNumberCap) field.value = field.value * 10 + (c - '0');
      ++field.digits;
    } else if (c == ':' && !has_fraction && fields.size() < 3) {
      fields.emplace_back();
    } else if (c == '.' && !has_fraction) {
      has_fraction = true;
    } else {
      return TimeArgument::kRefused;
    }
  }
  if (fields.size() < 2 || fields[0].digits == 0) return TimeArgument::kRefused;
  for (size_t i = 1; i < fields.size(); ++i) {
    if (fields[i].digits != 2 || fields[i].value > 59)
      return TimeArgument::kRefused;
  }
  if (has_fraction && fraction.digits == 1) return TimeArgument::kAmbiguous;
  if (has_fraction && fraction.digits != 2) return TimeArgument::kRefused;
  uint64_t seconds = 0;
  // Each field moves the earlier ones up by 60: "1:02:03" runs 1, 62, 3723.
  for (const Field& field : fields) {
    if (seconds > kMaxHundredths) return TimeArgument::kRefused;
    seconds = seconds * 60 + field.value;
  }
  if (seconds > kMaxHundredths / 100) return TimeArgument::kRefused;
  const uint64_t value = seconds * 100 + fraction.value;
  // Still needed after the check on seconds: 42949672.95 is the last time that fits, and .96 is
  // refused here.
  if (value > kMaxHundredths) return TimeArgument::kRefused;
  *hundredths = static_cast<uint32_t>(value);
  return TimeArgument::kTime;
}

std::string FormatTimeArgument(uint64_t hundredths) {
  const unsigned long long seconds = hundredths / 100;
  const unsigned fraction = static_cast<unsigned>(hundredths % 100);
  char text[48];
  if (seconds >= 3600) {
    snprintf(text, sizeof text, "%llu:%02llu:%02llu.%02u", seconds / 3600,
             seconds / 60 % 60, seconds % 60, fraction);
  } else {
    snprintf(text, sizeof text, "%llu:%02llu.%02u", seconds / 60, seconds % 60,
             fraction);
  }
  return text;
}

int64_t SamplesToMillis(int64_t samples, int rate) {
  // Half the rate is added to round: 100 samples at 44100 give 122050 / 44100 = 2. `rate` must not
  // be 0.
  return (samples * 1000 + rate / 2) / rate;
}
