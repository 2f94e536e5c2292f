// Number, date and time formats of the user's locale, read once at first use.
//
// Separators and formats come from the locale data (CLDR, through QLocale)
// for the locale that LC_ALL, LC_NUMERIC / LC_TIME and LANG name. On top of
// it the command language keeps a few rules of its own:
// - the short date writes day and month with two digits and the year with
//   four ("dd.MM.yyyy", "MM/dd/yyyy", "yyyy/MM/dd"), so a date always reads
//   back the same and columns of dates line up;
// - the long time is written in 24 hours with two digits each, without the
//   time zone or an AM/PM marker ("HH:mm:ss", "HH.mm.ss", "HH時mm分ss秒");
// - the decimal separator is one ASCII character (where the locale's is not,
//   the point);
// - the locales C and POSIX (also C.UTF-8), and names the locale data does
//   not know, use MM/dd/yyyy, HH:mm:ss, "." and ",".
#pragma once

#include <string>

namespace peldo {

struct FormatSettings {
  char decimalSeparator = '.';
  // The locale's digit grouping mark as UTF-8 (the Swiss "’" is three bytes).
  std::string thousandSeparator = ",";
  char dateSeparator = '/';
  // Short date format in the letters dd, MM, yyyy; other characters, and
  // text in single quotes, stand for themselves.
  std::string shortDateFormat = "MM/dd/yyyy";
  // Long time format in the letters HH, mm, ss (h for a 12-hour clock is
  // understood too); other characters as above.
  std::string longTimeFormat = "HH:mm:ss";

  static FormatSettings German();
  static FormatSettings English();
  // From a locale name such as "de_CH.UTF-8"; C, POSIX and unknown names
  // give English.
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
