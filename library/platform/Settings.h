// Number, date and time formats of the user's locale, read once at first use.
#pragma once

#include <string>

namespace peldo {

struct FormatSettings {
  char decimalSeparator = '.';
  char thousandSeparator = ',';
  char dateSeparator = '/';
  // Short date format in the letters d, M, y ("dd.MM.yyyy", "MM/dd/yyyy").
  std::string shortDateFormat = "MM/dd/yyyy";
  // Long time format in the letters h/H, m, s ("HH:mm:ss").
  std::string longTimeFormat = "HH:mm:ss";

  static FormatSettings German();
  static FormatSettings English();
  // From a locale name such as "de_DE.UTF-8"; unknown names give English.
  static FormatSettings FromLocaleName(const std::string& name);
};

// The settings in force. Read from LC_ALL, LC_NUMERIC / LC_TIME and LANG at
// first use (as Linux programs do).
const FormatSettings& Settings();

// Replaces the settings in force (tests use this to run under both a German
// and an English setting).
void SetSettings(const FormatSettings& settings);

// Reads the settings anew from the environment.
void ReloadSettingsFromEnvironment();

// Writes a date (year, month, day) in the short date format.
std::string FormatShortDate(int year, int month, int day);
// Writes a time in the long time format.
std::string FormatLongTime(int hour, int minute, int second);
// Today in the short date format; the current time in the long time format.
std::string TodayShortDate();
std::string NowLongTime();

}  // namespace peldo
