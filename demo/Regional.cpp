#include "Regional.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace {

std::string localeFor(const char* category) {
  for (const char* name : {"LC_ALL", category, "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v)
      return v;
  }
  return "C";
}

struct Formats {
  char decimalSeparator = '.';
  char thousandSeparator = ',';
  std::string shortDateFormat = "MM/dd/yyyy";
};

// "de_DE.UTF-8@euro": the language decides; a few neighbours of German share
// its comma and dotted dates, the rest of the world gets the English forms.
Formats formatsOf(const std::string& locale) {
  const std::string lang = locale.substr(0, locale.find_first_of(".@"));
  const std::string code = lang.substr(0, 2);
  Formats f;
  if (code == "de") {
    f.decimalSeparator = ',';
    f.thousandSeparator = '.';
    f.shortDateFormat = "dd.MM.yyyy";
  } else if (lang == "en_GB" || lang == "en_IE" || lang == "en_AU" || lang == "en_NZ") {
    f.shortDateFormat = "dd/MM/yyyy";
  } else if (code == "fr" || code == "it" || code == "es" || code == "pt" || code == "nl" ||
             code == "da" || code == "nb" || code == "sv" || code == "fi" || code == "pl" ||
             code == "cs" || code == "ru") {
    f.decimalSeparator = ',';
    const bool spaceGroups = code == "fr" || code == "sv" || code == "fi" || code == "pl" ||
                             code == "cs" || code == "ru" || code == "nb";
    f.thousandSeparator = spaceGroups ? ' ' : '.';
    if (code == "fr" || code == "it" || code == "es" || code == "pt")
      f.shortDateFormat = "dd/MM/yyyy";
    else if (code == "nl" || code == "da")
      f.shortDateFormat = "dd-MM-yyyy";
    else
      f.shortDateFormat = "dd.MM.yyyy";
  }
  return f;
}

std::string padded(int v, size_t width) {
  std::string s = std::to_string(v);
  if (s.size() < width)
    s.insert(0, width - s.size(), '0');
  return s;
}

// Writes a format of letter runs ("dd.MM.yyyy", "HH:mm:ss"); other
// characters stand for themselves.
std::string expand(const std::string& format, const std::tm& tm) {
  std::string out;
  for (size_t i = 0; i < format.size();) {
    const char c = format[i];
    size_t n = 1;
    while (i + n < format.size() && format[i + n] == c)
      ++n;
    const size_t w = n >= 2 ? 2 : 1;
    switch (c) {
      case 'd': out += padded(tm.tm_mday, w); break;
      case 'M': out += padded(tm.tm_mon + 1, w); break;
      case 'y': out += n <= 2 ? padded((tm.tm_year + 1900) % 100, 2) : padded(tm.tm_year + 1900, 4); break;
      case 'H': out += padded(tm.tm_hour, w); break;
      case 'h': out += padded((tm.tm_hour + 11) % 12 + 1, w); break;
      case 'm': out += padded(tm.tm_min, w); break;
      case 's': out += padded(tm.tm_sec, w); break;
      default: out.append(n, c);
    }
    i += n;
  }
  return out;
}

std::tm now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace

RegionalSettings ReadRegionalSettings() {
  const Formats numbers = formatsOf(localeFor("LC_NUMERIC"));
  const Formats dates = formatsOf(localeFor("LC_TIME"));
  RegionalSettings s;
  s.decimalSeparator = numbers.decimalSeparator;
  s.thousandSeparator = numbers.thousandSeparator;
  s.shortDateFormat = dates.shortDateFormat;
  s.longTimeFormat = "HH:mm:ss";
  return s;
}

std::string FormatAmount(double value, const RegionalSettings& settings) {
  if (!std::isfinite(value))
    return std::isnan(value) ? "NAN" : (value < 0 ? "-INF" : "INF");
  // Whole cents, a half away from zero; far beyond any amount a page shows.
  const long double cents = std::round(std::fabs(static_cast<long double>(value)) * 100.0L);
  if (cents >= 1e18L)
    return std::to_string(value);
  const unsigned long long c = static_cast<unsigned long long>(cents);
  const std::string whole = std::to_string(c / 100);
  std::string out;
  if (value < 0 && c != 0)
    out += '-';
  for (size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0)
      out += settings.thousandSeparator;
    out += whole[i];
  }
  out += settings.decimalSeparator;
  out += padded(static_cast<int>(c % 100), 2);
  return out;
}

std::string TodayShortDate(const RegionalSettings& settings) {
  return expand(settings.shortDateFormat, now());
}

std::string NowLongTime(const RegionalSettings& settings) {
  return expand(settings.longTimeFormat, now());
}

std::string CutUtf8(const std::string& text, size_t maxBytes) {
  if (text.size() <= maxBytes)
    return text;
  // Step back over continuation bytes to the lead byte of the character
  // that the cut falls into, and drop that character whole.
  size_t i = maxBytes;
  for (int k = 0; k < 3 && i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; ++k)
    --i;
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  const size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (i < maxBytes && len > 1 && i + len > maxBytes)
    return text.substr(0, i);
  return text.substr(0, maxBytes);
}
