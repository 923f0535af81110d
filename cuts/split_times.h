#ifndef QUARNEL_CUTS_SPLIT_TIMES_H_
#define QUARNEL_CUTS_SPLIT_TIMES_H_

#include <cstdint>
#include <string>

// Split times: offsets from the start of the source's audio, in hundredths of
// a second, shown as "%03u:%02u.%02u" (minutes, seconds, hundredths).

struct TimeFields {
  unsigned minutes = 0;
  unsigned seconds = 0;
  unsigned hundredths = 0;
};

// The rules of the time entry: the text is scanned with "%3u:%2u.%2u"; it is
// refused unless minutes and seconds were converted, when seconds exceed 59,
// or when minutes and seconds are both 0 (hundredths do not count). Only the
// first 9 characters of `text` are looked at.
bool ParseTypedTime(const char* text, TimeFields* fields);

// Splits a play position in milliseconds into fields with the double
// arithmetic of the position grabber (it can come out one hundredth low).
// False for answers below -1, which are no play positions.
bool WinampTimeFields(int32_t milliseconds, TimeFields* fields);

// minutes * 6000 + seconds * 100 + hundredths.
uint32_t TimeValue(const TimeFields& fields);
// The fields of a value in hundredths.
TimeFields TimeFieldsOf(uint32_t hundredths);
// "%03u:%02u.%02u" of the fields.
std::string FormatTime(const TimeFields& fields);

// A time in milliseconds as the command line shows found times:
// "M:SS.mmm", "H:MM:SS.mmm" from an hour on.
std::string FormatMillis(int64_t ms);

#endif  // QUARNEL_CUTS_SPLIT_TIMES_H_
