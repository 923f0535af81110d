#ifndef QUARNEL_CLI_TIME_ARGUMENT_H_
#define QUARNEL_CLI_TIME_ARGUMENT_H_

#include <cstdint>
#include <string>

// A TIME argument of the command line. The whole argument must be one of
//   M:SS   M:SS.hh   H:MM:SS   H:MM:SS.hh
// with any number of digits in the leading field, exactly two in the
// others, seconds and minutes after hours up to 59, and a fraction of
// exactly two digits (hundredths). Nothing else is read: no signs, blanks,
// lists or trailing text. The time is at most 2^32 - 1 hundredths (about
// 11,930 hours); 0 ("0:00") is the start of the audio.

enum class TimeArgument {
  kTime,
  kAmbiguous,  // "1:30.5": one digit after the point
  kRefused,    // anything else that is no time
};

TimeArgument ParseTimeArgument(const std::string& text, uint32_t* hundredths);

// The one shape of every time that the command line prints: "M:SS.hh",
// "H:MM:SS.hh" from one hour on; "M:SS.mmm" and "H:MM:SS.mmm" where the
// time counts samples (decoded lengths, chapters, silences), which
// hundredths would round. Sheets keep the lines that the desktop program
// reads.
std::string FormatTimeArgument(uint64_t hundredths);
std::string FormatMillis(int64_t ms);

// `samples` at `rate` per second in milliseconds, to the nearest.
int64_t SamplesToMillis(int64_t samples, int rate);

#endif  // QUARNEL_CLI_TIME_ARGUMENT_H_
