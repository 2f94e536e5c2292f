/*
 * Converts between calendar dates and day numbers by arithmetic alone, and answers what today is.
 * Both conversions pass through days counted from 1 January 1970, shifted so that 1 January of
 * year 1 is day 1. Today is the system's local date unless a fixed day is stored.
 */
#include "platform/Dates.h"

#include <atomic>
#include <ctime>

namespace peldo {

namespace {

// Day number of 1 January 1970 (Unix day 0).
constexpr int32_t kUnixEpochDay = 719163;

// Days since 1970-01-01 of a proleptic Gregorian date (valid for all years).
int64_t daysFromCivil(int64_t y, int m, int d) {
  // Years run from March here, so January and February belong to the year before and a leap day
  // falls last.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing: day 1460, the 29 February that ends the fourth year,
  // gives 1459 / 365 = 3, not 4.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

std::atomic<int32_t> fixedToday{0};

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12)
    return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

// The date is not checked: 30 February 2023 gives the number of 2 March.
int32_t EncodeDayNumber(int year, int month, int day) {
  return static_cast<int32_t>(daysFromCivil(year, month, day) + kUnixEpochDay);
}

void DecodeDayNumber(int32_t dayNumber, int& year, int& month, int& day) {
  civilFromDays(static_cast<int64_t>(dayNumber) - kUnixEpochDay, year, month, day);
}

int DayOfWeek(int32_t dayNumber) {
  // Day 1 was a Monday.
  const int r = static_cast<int>(dayNumber % 7);
  // The remainder keeps the sign: day -1 gives -1, which becomes 6, a Saturday.
  return r < 0 ? r + 7 : r;
}

CivilDate Today() {
  CivilDate d{};
  // Zero and negative numbers leave the clock running.
  if (const int32_t fixed = fixedToday.load(std::memory_order_relaxed); fixed > 0) {
    DecodeDayNumber(fixed, d.year, d.month, d.day);
    return d;
  }
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

int32_t TodayDayNumber() {
  const CivilDate d = Today();
  return EncodeDayNumber(d.year, d.month, d.day);
}

void SetTodayForTests(int32_t dayNumber) { fixedToday.store(dayNumber, std::memory_order_relaxed); }

}  // namespace peldo
