// Day numbers and the conversion of date texts for the calendar.
#include "dialogs/Kal.h"

#include "platform/Settings.h"

#include <QDate>

#include <cctype>

namespace peldo {

namespace {

// Day number of 1 January 1970 (Unix day 0).
constexpr int32_t kUnixEpochDay = 719163;

// Days since 1970-01-01 of a proleptic Gregorian date (valid for all years).
int64_t daysFromCivil(int64_t y, int m, int d) {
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
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

int32_t todayOverride = 0;

enum class DateOrder { DMY, MDY, YMD };

DateOrder dateOrderOf(const std::string& shortDateFormat) {
  for (char c : shortDateFormat) {
    const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (l == 'd')
      return DateOrder::DMY;
    if (l == 'y')
      return DateOrder::YMD;
    if (l == 'm')
      return DateOrder::MDY;
  }
  return DateOrder::MDY;
}

void skipBlanks(std::string_view s, size_t& pos) {
  while (pos < s.size() && s[pos] == ' ')
    ++pos;
}

// Blanks, then one to four digits.
bool scanNumber(std::string_view s, size_t& pos, int& value) {
  skipBlanks(s, pos);
  size_t digits = 0;
  value = 0;
  while (pos < s.size() && digits < 4 && s[pos] >= '0' && s[pos] <= '9') {
    value = value * 10 + (s[pos] - '0');
    ++pos;
    ++digits;
  }
  return digits > 0;
}

bool scanChar(std::string_view s, size_t& pos, char c) {
  if (pos < s.size() && s[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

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

int32_t EncodeDayNumber(int year, int month, int day) {
  return static_cast<int32_t>(daysFromCivil(year, month, day) + kUnixEpochDay);
}

void DecodeDayNumber(int32_t dayNumber, int& year, int& month, int& day) {
  civilFromDays(static_cast<int64_t>(dayNumber) - kUnixEpochDay, year, month, day);
}

int DayOfWeek(int32_t dayNumber) {
  // Day 1 was a Monday.
  const int r = static_cast<int>(dayNumber % 7);
  return r < 0 ? r + 7 : r;
}

int32_t IncMonth(int32_t dayNumber, int months) {
  int y, m, d;
  DecodeDayNumber(dayNumber, y, m, d);
  int index = y * 12 + (m - 1) + months;
  y = index / 12;
  m = index % 12 + 1;
  if (y < 1 || y > 9999)
    return dayNumber;
  if (d > DaysInMonth(y, m))
    d = DaysInMonth(y, m);
  return EncodeDayNumber(y, m, d);
}

int32_t IncYear(int32_t dayNumber, int years) {
  int y, m, d;
  DecodeDayNumber(dayNumber, y, m, d);
  if (m == 2 && d == 29)
    d = 28;
  y += years;
  if (y < 1 || y > 9999)
    return dayNumber;
  return EncodeDayNumber(y, m, d);
}

int32_t TodayDayNumber() {
  if (todayOverride > 0)
    return todayOverride;
  const QDate today = QDate::currentDate();
  return EncodeDayNumber(today.year(), today.month(), today.day());
}

void SetTodayForTests(int32_t dayNumber) { todayOverride = dayNumber; }

bool StrToDayNumber(std::string_view text, const FormatSettings& settings, int currentYear,
                    int32_t& dayNumber) {
  const char sep = settings.dateSeparator;
  size_t pos = 0;
  int n1 = 0, n2 = 0, n3 = 0;
  if (!scanNumber(text, pos, n1) || !scanChar(text, pos, sep) || !scanNumber(text, pos, n2))
    return false;
  const bool threeNumbers = scanChar(text, pos, sep);
  if (threeNumbers && !scanNumber(text, pos, n3))
    return false;
  skipBlanks(text, pos);
  if (pos != text.size())
    return false;

  int y, m, d;
  const DateOrder order = dateOrderOf(settings.shortDateFormat);
  if (!threeNumbers) {
    y = currentYear;
    if (order == DateOrder::DMY) {
      d = n1;
      m = n2;
    } else {
      m = n1;
      d = n2;
    }
  } else if (order == DateOrder::DMY) {
    d = n1;
    m = n2;
    y = n3;
  } else if (order == DateOrder::MDY) {
    m = n1;
    d = n2;
    y = n3;
  } else {
    y = n1;
    m = n2;
    d = n3;
  }
  if (y < 100)
    y += 1900;
  if (!IsValidDate(y, m, d))
    return false;
  dayNumber = EncodeDayNumber(y, m, d);
  return true;
}

const char* GermanMonthName(int month) {
  static const char* const kNames[12] = {"Januar", "Februar", "März",      "April",
                                         "Mai",    "Juni",    "Juli",      "August",
                                         "September", "Oktober", "November", "Dezember"};
  return month >= 1 && month <= 12 ? kNames[month - 1] : "";
}

std::string MonthHeadingText(int32_t dayNumber) {
  int y, m, d;
  DecodeDayNumber(dayNumber, y, m, d);
  return std::string(GermanMonthName(m)) + ", " + std::to_string(y);
}

}  // namespace peldo
