// Day numbers, month lengths and the clock that the calendar, the validator
// and the preview's status bar read today's date from.
#include "platform/Dates.h"
#include "case_name.h"

#include <gtest/gtest.h>

#include <QDate>

#include <vector>

namespace {

using peldo::DayOfWeek;
using peldo::DaysInMonth;
using peldo::DecodeDayNumber;
using peldo::EncodeDayNumber;

// ---- Day numbers ---------------------------------------------------------------

struct DayCase {
  int year, month, day;
  // Day 1 is 1 January of the year 1, as the first row of the table below shows.
  int32_t dayNumber;
  int weekday;  // 0 Sunday
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DayCase; without it a failing case would be printed as raw bytes.
void PrintTo(const DayCase& c, std::ostream* os) { *os << c.year << "-" << c.month << "-" << c.day; }

class DayNumberTest : public ::testing::TestWithParam<DayCase> {};

TEST_P(DayNumberTest, EncodesDecodesAndKnowsTheWeekday) {
  const DayCase& c = GetParam();
  EXPECT_EQ(EncodeDayNumber(c.year, c.month, c.day), c.dayNumber);
  int y = 0, m = 0, d = 0;
  DecodeDayNumber(c.dayNumber, y, m, d);
  // Comparing the three parts as one vector makes a failure show the whole decoded date.
  EXPECT_EQ(std::vector<int>({y, m, d}), std::vector<int>({c.year, c.month, c.day}));
  EXPECT_EQ(DayOfWeek(c.dayNumber), c.weekday);
}

// The rows include both ends of the range, day 1 and day 3652059, and the leap day of a century
// year. In each row the weekday is the day number modulo 7: 729017 leaves 2, a Tuesday.
INSTANTIATE_TEST_SUITE_P(KnownDays, DayNumberTest,
                         ::testing::Values(DayCase{1, 1, 1, 1, 1},
                                           DayCase{1899, 12, 30, 693594, 6},
                                           DayCase{1996, 1, 1, 728659, 1},
                                           DayCase{1996, 12, 24, 729017, 2},
                                           DayCase{2000, 2, 29, 730179, 2},
                                           DayCase{9999, 12, 31, 3652059, 5}), peldo_test::PrintedName());

TEST(DayNumber, AgreesWithQtsCalendarOverAllYears) {
  // QDate counts Julian days; 1 January of the year 1 is Julian day 1721426.
  for (int32_t n = 1; n <= 3652059; n += 13) {
    // The offset is one less than 1721426 because n starts at 1, not 0.
    const QDate q = QDate::fromJulianDay(n + 1721425);
    int y, m, d;
    DecodeDayNumber(n, y, m, d);
    // ASSERT ends the test at the first mismatch, where EXPECT could report one for each of some
    // 280,000 sampled days.
    ASSERT_EQ(QDate(y, m, d), q) << n;
    ASSERT_EQ(EncodeDayNumber(q.year(), q.month(), q.day()), n);
    // Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0 and leaves the others as
    // they are.
    ASSERT_EQ(DayOfWeek(n), q.dayOfWeek() % 7) << n;
  }
}

// ---- Month lengths ---------------------------------------------------------------

TEST(MonthLength, FebruaryHasADayMoreInLeapYears) {
  const std::vector<int> common = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 1900 and 2100 divide by 100 but not by 400, so they are common years, while 2000 and 2400
  // below are leap years.
  for (int year : {1900, 1997, 2100}) {
    std::vector<int> lengths;
    for (int month = 1; month <= 12; ++month)
      lengths.push_back(DaysInMonth(year, month));
    EXPECT_EQ(lengths, common) << year;
  }
  for (int year : {1996, 2000, 2004, 2400})
    EXPECT_EQ(DaysInMonth(year, 2), 29) << year;
  // A month outside 1 to 12 has length 0.
  EXPECT_EQ(DaysInMonth(1997, 0), 0);
  EXPECT_EQ(DaysInMonth(1997, 13), 0);
  EXPECT_FALSE(peldo::IsValidDate(1997, 2, 29));
  EXPECT_FALSE(peldo::IsValidDate(0, 1, 1));
  EXPECT_FALSE(peldo::IsValidDate(10000, 1, 1));
  EXPECT_TRUE(peldo::IsValidDate(9999, 12, 31));
}

// ---- The clock ---------------------------------------------------------------------

TEST(Clock, RunsOnLocalTimeUntilATestFixesIt) {
  // Read twice in case the day changes between the two readings.
  for (int tries = 0; tries < 2; ++tries) {
    const QDate before = QDate::currentDate();
    const peldo::CivilDate today = peldo::Today();
    // A changed date means midnight passed around the call to Today, so the reading can't be
    // compared and is taken again.
    if (QDate::currentDate() != before)
      continue;
    EXPECT_EQ(QDate(today.year, today.month, today.day), before);
    EXPECT_EQ(peldo::TodayDayNumber(), EncodeDayNumber(before.year(), before.month(), before.day()));
    break;
  }

  peldo::SetTodayForTests(729017);
  const peldo::CivilDate fixed = peldo::Today();
  EXPECT_EQ(std::vector<int>({fixed.year, fixed.month, fixed.day}), std::vector<int>({1996, 12, 24}));
  EXPECT_EQ(peldo::TodayDayNumber(), 729017);
  // Zero puts the real clock back; otherwise the fixed day would stay in force for later tests in
  // the same process.
  peldo::SetTodayForTests(0);
  EXPECT_NE(peldo::TodayDayNumber(), 729017);
}

}  // namespace
