// Dates as the library counts them, and the one clock it reads today's date
// from. Day numbers are whole days of the proleptic Gregorian calendar,
// 1 January of the year 1 being day 1 (30 December 1899 is day 693594).
#pragma once

#include <cstdint>

namespace peldo {

// Divisible by 4, and either not by 100 or by 400.
bool IsLeapYear(int year);
// 28 to 31 for months 1 to 12; 0 for any other month.
int DaysInMonth(int year, int month);
// False for an impossible date, a year outside 1..9999 included.
bool IsValidDate(int year, int month, int day);

int32_t EncodeDayNumber(int year, int month, int day);
void DecodeDayNumber(int32_t dayNumber, int& year, int& month, int& day);
// 0 Sunday .. 6 Saturday.
int DayOfWeek(int32_t dayNumber);

// ---- The clock -----------------------------------------------------------------
// Everything that needs today's date (the calendar, the validator, the
// preview's status bar) asks here, so a test can fix the day once for all.

struct CivilDate {
  int year, month, day;
};

// Today in local time, or the day a test fixed.
CivilDate Today();
int32_t TodayDayNumber();
// Fixes today to a day number; 0 lets the clock run again. Safe from any
// thread, as the validator may be called from any.
void SetTodayForTests(int32_t dayNumber);

}  // namespace peldo
