#include "platform/Settings.h"

#include "platform/Dates.h"

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>

namespace peldo {

namespace {

std::optional<FormatSettings>& current() {
  static std::optional<FormatSettings> s;
  return s;
}

std::string envLocale(const char* category) {
  for (const char* name : {"LC_ALL", category, "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v)
      return v;
  }
  return "C";
}

std::string languageOf(const std::string& name) {
  // "de_DE.UTF-8@euro" -> "de_DE"
  std::string s = name.substr(0, name.find_first_of(".@"));
  return s;
}

std::string pad(int v, int width) {
  std::string s = std::to_string(v);
  while (static_cast<int>(s.size()) < width)
    s.insert(s.begin(), '0');
  return s;
}

}  // namespace

FormatSettings FormatSettings::German() {
  FormatSettings s;
  s.decimalSeparator = ',';
  s.thousandSeparator = '.';
  s.dateSeparator = '.';
  s.shortDateFormat = "dd.MM.yyyy";
  s.longTimeFormat = "HH:mm:ss";
  return s;
}

FormatSettings FormatSettings::English() { return FormatSettings(); }

FormatSettings FormatSettings::FromLocaleName(const std::string& name) {
  const std::string lang = languageOf(name);
  const std::string code = lang.substr(0, 2);
  if (code == "de")
    return German();
  if (lang == "en_GB" || lang == "en_IE" || lang == "en_AU" || lang == "en_NZ") {
    FormatSettings s;
    s.shortDateFormat = "dd/MM/yyyy";
    return s;
  }
  if (code == "fr" || code == "it" || code == "es" || code == "pt" || code == "nl" ||
      code == "da" || code == "nb" || code == "sv" || code == "fi" || code == "pl" ||
      code == "cs" || code == "ru") {
    FormatSettings s = German();
    s.thousandSeparator = (code == "fr" || code == "sv" || code == "fi" || code == "pl" ||
                           code == "cs" || code == "ru" || code == "nb") ? ' ' : '.';
    if (code == "fr" || code == "it" || code == "es" || code == "pt") {
      s.dateSeparator = '/';
      s.shortDateFormat = "dd/MM/yyyy";
    } else if (code == "nl" || code == "da") {
      s.dateSeparator = '-';
      s.shortDateFormat = "dd-MM-yyyy";
    }
    return s;
  }
  return English();
}

const FormatSettings& Settings() {
  auto& s = current();
  if (!s) {
    // Numbers and dates may come from different categories.
    FormatSettings numbers = FormatSettings::FromLocaleName(envLocale("LC_NUMERIC"));
    FormatSettings dates = FormatSettings::FromLocaleName(envLocale("LC_TIME"));
    FormatSettings merged = numbers;
    merged.dateSeparator = dates.dateSeparator;
    merged.shortDateFormat = dates.shortDateFormat;
    merged.longTimeFormat = dates.longTimeFormat;
    s = merged;
  }
  return *s;
}

void SetSettings(const FormatSettings& settings) { current() = settings; }

void ReloadSettingsFromEnvironment() {
  current().reset();
  Settings();
}

std::string FormatShortDate(int year, int month, int day) {
  const std::string& f = Settings().shortDateFormat;
  std::string out;
  for (size_t i = 0; i < f.size();) {
    const char c = f[i];
    size_t n = 1;
    while (i + n < f.size() && f[i + n] == c)
      ++n;
    if (c == 'd')
      out += pad(day, n >= 2 ? 2 : 1);
    else if (c == 'M')
      out += pad(month, n >= 2 ? 2 : 1);
    else if (c == 'y')
      out += n <= 2 ? pad(year % 100, 2) : pad(year, 4);
    else
      out.append(n, c);
    i += n;
  }
  return out;
}

std::string FormatLongTime(int hour, int minute, int second) {
  const std::string& f = Settings().longTimeFormat;
  std::string out;
  for (size_t i = 0; i < f.size();) {
    const char c = f[i];
    size_t n = 1;
    while (i + n < f.size() && f[i + n] == c)
      ++n;
    if (c == 'H' || c == 'h')
      out += pad(c == 'h' ? ((hour + 11) % 12 + 1) : hour, n >= 2 ? 2 : 1);
    else if (c == 'm')
      out += pad(minute, n >= 2 ? 2 : 1);
    else if (c == 's')
      out += pad(second, n >= 2 ? 2 : 1);
    else
      out.append(n, c);
    i += n;
  }
  return out;
}

std::string TodayShortDate() {
  const CivilDate today = Today();
  return FormatShortDate(today.year, today.month, today.day);
}

std::string NowLongTime() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return FormatLongTime(tm.tm_hour, tm.tm_min, tm.tm_sec);
}

}  // namespace peldo
