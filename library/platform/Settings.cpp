#include "platform/Settings.h"

#include "platform/Dates.h"

#include <QLocale>
#include <QString>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <vector>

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

std::string pad(int v, int width) {
  std::string s = std::to_string(v);
  while (static_cast<int>(s.size()) < width)
    s.insert(s.begin(), '0');
  return s;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// One piece of a locale format: a run of one letter ("yy", "MMM"), or text
// that stands for itself (quotes removed).
struct Piece {
  char letter = 0;  // 0 for text
  size_t count = 0;
  std::string text;
};

std::vector<Piece> piecesOf(const std::string& format) {
  std::vector<Piece> pieces;
  auto addText = [&](const std::string& t) {
    if (t.empty())
      return;
    if (pieces.empty() || pieces.back().letter != 0)
      pieces.push_back({});
    pieces.back().text += t;
  };
  for (size_t i = 0; i < format.size();) {
    const char c = format[i];
    if (c == '\'') {
      // 'text'; two quotes in a row are one quote.
      const size_t close = format.find('\'', i + 1);
      const std::string inner = format.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
      addText(inner.empty() ? "'" : inner);
      i = close == std::string::npos ? format.size() : close + 1;
    } else if (isLetter(c)) {
      size_t n = 1;
      while (i + n < format.size() && format[i + n] == c)
        ++n;
      pieces.push_back({c, n, {}});
      i += n;
    } else {
      addText(std::string(1, c));
      ++i;
    }
  }
  return pieces;
}

// Writes pieces back as a format of our letters; text that holds a letter
// goes in quotes.
std::string formatOf(const std::vector<Piece>& pieces) {
  std::string out;
  for (const Piece& p : pieces) {
    if (p.letter) {
      out.append(p.count, p.letter);
      continue;
    }
    bool hasLetter = false;
    for (char c : p.text)
      hasLetter = hasLetter || isLetter(c) || c == '\'';
    if (!hasLetter) {
      out += p.text;
      continue;
    }
    out += '\'';
    for (char c : p.text)
      out += c == '\'' ? std::string("''") : std::string(1, c);
    out += '\'';
  }
  return out;
}

// Drops the blanks that a dropped field leaves at either end and doubled in
// the middle ("h:mm:ss AP t" without AP and t).
std::string trimBlanks(std::vector<Piece> pieces) {
  std::vector<Piece> kept;
  for (Piece& p : pieces) {
    if (p.letter == 0 && !kept.empty() && kept.back().letter == 0)
      kept.back().text += p.text;
    else
      kept.push_back(std::move(p));
  }
  for (size_t i = 0; i < kept.size(); ++i) {
    if (kept[i].letter)
      continue;
    std::string& t = kept[i].text;
    std::string squeezed;
    for (char c : t)
      if (!(c == ' ' && !squeezed.empty() && squeezed.back() == ' '))
        squeezed += c;
    t = squeezed;
    if (i == 0)
      t.erase(0, t.find_first_not_of(' ') == std::string::npos ? t.size() : t.find_first_not_of(' '));
    if (i + 1 == kept.size())
      t.erase(t.find_last_not_of(' ') + 1);
  }
  std::vector<Piece> out;
  for (Piece& p : kept)
    if (p.letter || !p.text.empty())
      out.push_back(std::move(p));
  return formatOf(out);
}

// The locale's short date in the command language's letters: two-digit day
// and month, four-digit year; a weekday or era field is dropped.
std::string shortDateFormatOf(const QLocale& locale) {
  std::vector<Piece> pieces;
  for (Piece p : piecesOf(locale.dateFormat(QLocale::ShortFormat).toStdString())) {
    if (p.letter == 'd' && p.count <= 2)
      p.count = 2;
    else if (p.letter == 'M')
      p.count = 2;
    else if (p.letter == 'y')
      p.count = 4;
    else if (p.letter)
      continue;
    pieces.push_back(p);
  }
  return trimBlanks(pieces);
}

// The locale's long time in 24 hours with two digits each; the zone and the
// AM/PM marker are dropped.
std::string longTimeFormatOf(const QLocale& locale) {
  std::vector<Piece> pieces;
  for (Piece p : piecesOf(locale.timeFormat(QLocale::LongFormat).toStdString())) {
    if (p.letter == 'h' || p.letter == 'H')
      p = {'H', 2, {}};
    else if (p.letter == 'm' || p.letter == 's')
      p.count = 2;
    else if (p.letter)
      continue;
    pieces.push_back(p);
  }
  return trimBlanks(pieces);
}

// The character that parts the numbers of a date: the first ASCII mark
// between its fields.
char dateSeparatorOf(const std::string& format) {
  bool quoted = false;
  for (char c : format) {
    if (c == '\'')
      quoted = !quoted;
    else if (!quoted && !isLetter(c) && c != ' ' && static_cast<unsigned char>(c) < 0x80)
      return c;
  }
  return '/';
}

// Writes a format of letter runs; other characters and quoted text stand
// for themselves.
std::string expand(const std::string& format, int year, int month, int day, int hour, int minute,
                   int second) {
  std::string out;
  for (const Piece& p : piecesOf(format)) {
    const int w = p.count >= 2 ? 2 : 1;
    switch (p.letter) {
      case 0: out += p.text; break;
      case 'd': out += pad(day, w); break;
      case 'M': out += pad(month, w); break;
      case 'y': out += p.count <= 2 ? pad(year % 100, 2) : pad(year, 4); break;
      case 'H': out += pad(hour, w); break;
      case 'h': out += pad((hour + 11) % 12 + 1, w); break;
      case 'm': out += pad(minute, w); break;
      case 's': out += pad(second, w); break;
      default: break;
    }
  }
  return out;
}

}  // namespace

FormatSettings FormatSettings::German() { return FromLocaleName("de_DE"); }

FormatSettings FormatSettings::English() { return FormatSettings(); }

FormatSettings FormatSettings::FromLocaleName(const std::string& name) {
  // "de_CH.UTF-8@euro" -> "de_CH"
  const std::string lang = name.substr(0, name.find_first_of(".@"));
  if (lang.empty() || lang == "C" || lang == "POSIX")
    return English();
  const QLocale locale(QString::fromStdString(lang));
  if (locale.language() == QLocale::C)
    return English();
  FormatSettings s;
  const QString point = locale.decimalPoint();
  s.decimalSeparator = point.size() == 1 && point[0].unicode() < 0x80 ? point[0].toLatin1() : '.';
  s.thousandSeparator = locale.groupSeparator().toStdString();
  s.shortDateFormat = shortDateFormatOf(locale);
  s.dateSeparator = dateSeparatorOf(s.shortDateFormat);
  s.longTimeFormat = longTimeFormatOf(locale);
  return s;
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
  return expand(Settings().shortDateFormat, year, month, day, 0, 0, 0);
}

std::string FormatLongTime(int hour, int minute, int second) {
  return expand(Settings().longTimeFormat, 0, 0, 0, hour, minute, second);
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
