#include "cuts/split_times.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kTypedTimeChars = 9;

// Built from their bit patterns so that the grabber's rounding is the same
// with every compiler: the doubles nearest to 1/60000 and to 1/60.
constexpr uint64_t kPerMinuteBits = 0x3EF179EC9CBD821EULL;
constexpr uint64_t kPerSecondBits = 0x3F91111111111111ULL;

double DoubleOf(uint64_t bits) {
  double d;
  memcpy(&d, &bits, sizeof d);
  return d;
}

}  // namespace

bool ParseTypedTime(const char* text, TimeFields* fields) {
  char head[kTypedTimeChars + 1] = {};
  strncpy(head, text, kTypedTimeChars);
  unsigned minutes = 0, seconds = 0, hundredths = 0;
  int converted = sscanf(head, "%3u:%2u.%2u", &minutes, &seconds, &hundredths);
  if (converted < 2) return false;
  if (seconds > 59) return false;
  if (minutes + seconds == 0) return false;
  // %u takes a minus sign and wraps the number round; a typed "-1:00" would
  // otherwise become a time of four billion minutes.
  if (minutes > 999 || hundredths > 99) return false;
  fields->minutes = minutes;
  fields->seconds = seconds;
  fields->hundredths = hundredths;
  return true;
}

bool WinampTimeFields(int32_t milliseconds, TimeFields* fields) {
  if (milliseconds < -1) return false;
  const double per_minute = DoubleOf(kPerMinuteBits);
  const double per_second = DoubleOf(kPerSecondBits);
  // One rounding per operation, in this order: the grabber's results, the
  // occasional hundredth too low, depend on it.
  double x = static_cast<double>(milliseconds) * per_minute;
  int minutes = static_cast<int>(x);
  double f = x - minutes;
  int seconds = static_cast<int>(f * 60);
  double seconds_part = seconds * per_second;
  double rest = f - seconds_part;
  int hundredths = static_cast<int>(rest * 6000);
  fields->minutes = static_cast<unsigned>(minutes);
  fields->seconds = static_cast<unsigned>(seconds);
  fields->hundredths = static_cast<unsigned>(hundredths);
  return true;
}

uint32_t TimeValue(const TimeFields& fields) {
  return fields.minutes * 6000u + fields.seconds * 100u + fields.hundredths;
}

TimeFields TimeFieldsOf(uint32_t hundredths) {
  TimeFields fields;
  fields.minutes = hundredths / 6000;
  fields.seconds = hundredths / 100 % 60;
  fields.hundredths = hundredths % 100;
  return fields;
}

std::string FormatTime(const TimeFields& fields) {
  char text[40];
  snprintf(text, sizeof text, "%03u:%02u.%02u", fields.minutes, fields.seconds,
           fields.hundredths);
  return text;
}

std::string FormatMillis(int64_t ms) {
  char text[48];
  const int64_t s = ms / 1000;
  if (s >= 3600) {
    snprintf(text, sizeof text, "%lld:%02d:%02d.%03d",
             static_cast<long long>(s / 3600), static_cast<int>(s / 60 % 60),
             static_cast<int>(s % 60), static_cast<int>(ms % 1000));
  } else {
    snprintf(text, sizeof text, "%d:%02d.%03d", static_cast<int>(s / 60),
             static_cast<int>(s % 60), static_cast<int>(ms % 1000));
  }
  return text;
}
