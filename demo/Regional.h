// The user's regional settings as the demonstration program needs them:
// the separators of an amount and the short date and long time formats.
// Read from the environment by the same rule the library follows
// (LC_ALL, then LC_NUMERIC or LC_TIME, then LANG), so that the amounts the
// program formats itself match the numbers the library writes.
#pragma once

#include <string>

struct RegionalSettings {
  char decimalSeparator = '.';
  char thousandSeparator = ',';
  std::string shortDateFormat = "MM/dd/yyyy";  // letters d, M, y
  std::string longTimeFormat = "HH:mm:ss";     // letters H/h, m, s
};

// The settings in force, read from the environment on every call.
RegionalSettings ReadRegionalSettings();

// The value in the pattern "#,##0.00": thousands grouped, two decimals.
std::string FormatAmount(double value, const RegionalSettings& settings);

// Today's date in the short date format; the time now in the long time format.
std::string TodayShortDate(const RegionalSettings& settings);
std::string NowLongTime(const RegionalSettings& settings);

// Cuts a text to at most maxBytes without splitting a UTF-8 character.
std::string CutUtf8(const std::string& text, size_t maxBytes);
