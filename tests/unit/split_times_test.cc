/*
 * Checks the conversions between typed text, player positions in milliseconds, time fields and a
 * single count of hundredths of a second. Table rows run through a parser or converter, and the
 * resulting fields are then checked twice, as formatted text and as a count. A sweep over many
 * positions and a round trip from count to fields and back cover what the tables leave out.
 */
#include "cuts/split_times.h"

#include <gtest/gtest.h>

namespace {

struct TypedCase {
  const char* text;
  const char* shown;  // nullptr: refused
  // Hundredths of a second: 12:59.99 is 779 * 100 + 99 = 77999. Not compared for refused rows.
  uint32_t value;
};

// Digits after the point are a count, not a fraction, so "1:02.5" is 62 s and 5 hundredths, 6205.
static const TypedCase kTypedCases[] = {
    {"4:00", "004:00.00", 24000},
    {"4:5", "004:05.00", 24500},
    {"1:02.5", "001:02.05", 6205},
    {"4:00.", "004:00.00", 24000},
    {"0:01", "000:01.00", 100},
    {"12:59.99", "012:59.99", 77999},
    {"999:59.99", "999:59.99", 5999999},
    {"1:234", "001:23.00", 8300},
    {" 4: 05", "004:05.00", 24500},      // blanks before a number are skipped
    {"4:00.50xyz", "004:00.50", 24050},  // the scan stops at the first misfit
    {"001:02.033", "001:02.03", 6203},   // only 9 characters are read
    {"0001:02", nullptr, 0},             // 4th minutes digit is read as minutes
    {"0:00", nullptr, 0},
    {"0:00.50", nullptr, 0},
    {"12:60", nullptr, 0},
    {"12:75", nullptr, 0},
    {"1000:00", nullptr, 0},
    {"4.00", nullptr, 0},
    {"400", nullptr, 0},
    {"4:", nullptr, 0},
    {"", nullptr, 0},
    {"4 :00", nullptr, 0},  // the colon must follow at once
    {"-1:00", nullptr, 0},  // would wrap to 4294967295 minutes
    {"1:00.-1", nullptr, 0},
};

TEST(ParseTypedTime, TableOfTypedTexts) {
  for (const TypedCase& c : kTypedCases) {
    SCOPED_TRACE(c.text);
    TimeFields fields;
    bool added = ParseTypedTime(c.text, &fields);
    ASSERT_EQ(added, c.shown != nullptr);
    if (!added) continue;
    EXPECT_EQ(FormatTime(fields), c.shown);
    EXPECT_EQ(TimeValue(fields), c.value);
  }
}

TEST(ParseTypedTime, RefusalLeavesFieldsAlone) {
  TimeFields fields;
  // Differs from the 12 in the refused text, so a partial write would show.
  fields.minutes = 7;
  EXPECT_FALSE(ParseTypedTime("12:60", &fields));
  EXPECT_EQ(fields.minutes, 7u);
}

struct WinampCase {
  int32_t ms;
  const char* shown;
  uint32_t value;
};

// Some rows pin the low result: 61000 ms is 6100 hundredths, yet 6099 is expected.
static const WinampCase kWinampCases[] = {
    {0, "000:00.00", 0},          {999, "000:00.99", 99},
    {1000, "000:01.00", 100},     {1040, "000:01.03", 103},
    {60000, "001:00.00", 6000},   {61000, "001:00.99", 6099},
    {123456, "002:03.45", 12345}, {3600000, "060:00.00", 360000},
    {-1, "000:00.00", 0},
};

TEST(WinampTimeFields, TableOfAnswers) {
  for (const WinampCase& c : kWinampCases) {
    SCOPED_TRACE(c.ms);
    TimeFields fields;
    ASSERT_TRUE(WinampTimeFields(c.ms, &fields));
    EXPECT_EQ(FormatTime(fields), c.shown);
    EXPECT_EQ(TimeValue(fields), c.value);
  }
}

TEST(WinampTimeFields, AnswersBelowMinusOneAreRefused) {
  TimeFields fields;
  EXPECT_FALSE(WinampTimeFields(-2, &fields));
  EXPECT_FALSE(WinampTimeFields(INT32_MIN, &fields));
}

// The arithmetic may come out one hundredth low, never high, and never
// yields 60 seconds or 100 hundredths, over positions up to 100 hours.
TEST(WinampTimeFields, NeverAboveThePositionAndFieldsInRange) {
  for (int32_t ms = 0; ms <= 360000000; ms += 997) {
    TimeFields f;
    ASSERT_TRUE(WinampTimeFields(ms, &f));
    // The count alone cannot show this: 0:60.00 and 1:00.00 both make 6000.
    ASSERT_LT(f.seconds, 60u) << ms;
    ASSERT_LT(f.hundredths, 100u) << ms;
    uint32_t exact = static_cast<uint32_t>(ms / 10);
    uint32_t got = TimeValue(f);
    ASSERT_TRUE(got == exact || got + 1 == exact) << ms << " gave " << got;
  }
}

TEST(TimeFieldsOf, RoundTripsAndFormatsWideMinutes) {
  // The values sit on carries: 5999 is 0:59.99 and 6000 is 1:00.00; 5999999 is the last with three
  // minute digits.
  for (uint32_t v : {0u, 99u, 100u, 5999u, 6000u, 5999999u, 6000000u}) {
    EXPECT_EQ(TimeValue(TimeFieldsOf(v)), v);
  }
  EXPECT_EQ(FormatTime(TimeFieldsOf(6000000)), "1000:00.00");
  EXPECT_EQ(FormatTime(TimeFieldsOf(24500)), "004:05.00");
}

}  // namespace
