// The field validator behind _PLAUSI: tests one input field against its type
// and normalises it in place in the host's buffer.
//
// Every change made in place keeps a UTF-8 text valid: blanks (0x20) are
// removed only at the end, commas become points and only a..z are upper-cased,
// and none of these bytes ever occurs inside a multi-byte character. A date is
// rewritten only as ASCII.
#include "util/util.h"

#include "platform/Dates.h"

#include <cstring>
#include <string>

namespace peldo {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Reads the text from p on, one step at a time.
struct Cursor {
  char* p;

  void skipBlanks() {
    while (*p == ' ')
      ++p;
  }
  // Steps over one of the given signs; true when there was one.
  bool skipSign(bool minusAllowed) {
    if (*p == '+' || (minusAllowed && *p == '-')) {
      ++p;
      return true;
    }
    return false;
  }
  // Steps over a run of digits and returns its length.
  size_t skipDigits() {
    size_t n = 0;
    while (isDigit(*p)) {
      ++p;
      ++n;
    }
    return n;
  }
  // The decimal mark: a comma turns into a point in the text (even when the
  // rest of the field then fails), and a point is stepped over.
  bool skipDecimalMark() {
    if (*p == ',')
      *p = '.';
    if (*p == '.') {
      ++p;
      return true;
    }
    return false;
  }
  bool atEnd() const { return *p == '\0'; }
};

void upperCase(char* text) {
  for (char* p = text; *p; ++p)
    if (*p >= 'a' && *p <= 'z')
      *p = static_cast<char>(*p - 'a' + 'A');
}

// Whole number: leading blanks, an optional sign, digits.
bool wholeNumberOk(char* text, bool signAllowed) {
  Cursor c{text};
  c.skipBlanks();
  if (signAllowed)
    c.skipSign(true);
  c.skipDigits();
  return c.atEnd();
}

// Decimal number: leading blanks, sign, digits, a decimal mark, digits.
bool decimalNumberOk(char* text) {
  Cursor c{text};
  c.skipBlanks();
  c.skipSign(true);
  c.skipDigits();
  c.skipDecimalMark();
  c.skipDigits();
  return c.atEnd();
}

// Amount: as a decimal number with at most 7 digits before the mark and at
// most 2 after it.
bool amountOk(char* text, bool minusAllowed) {
  Cursor c{text};
  c.skipBlanks();
  c.skipSign(minusAllowed);
  if (c.skipDigits() > 7)
    return false;
  c.skipDecimalMark();
  if (c.skipDigits() > 2)
    return false;
  return c.atEnd();
}

// The value test of an amount that must not be zero: false when no number can
// be read or when it is 0. Only digits are looked at, so "0.00" and "-0" are 0.
bool amountNotZero(const char* text) {
  const char* p = text;
  while (*p == ' ')
    ++p;
  if (*p == '+' || *p == '-')
    ++p;
  bool anyDigit = false;
  bool nonZero = false;
  for (; isDigit(*p); ++p) {
    anyDigit = true;
    nonZero |= *p != '0';
  }
  if (*p == '.')
    for (++p; isDigit(*p); ++p) {
      anyDigit = true;
      nonZero |= *p != '0';
    }
  return anyDigit && nonZero;
}

// Code: leading blanks, then only letters A..Z, a..z, digits and "-".
bool codeOk(char* text) {
  Cursor c{text};
  c.skipBlanks();
  while (isAsciiLetter(*c.p) || isDigit(*c.p) || *c.p == '-')
    ++c.p;
  return c.atEnd();
}

// Free text: no control character.
bool freeTextOk(const char* text) {
  for (const char* p = text; *p; ++p)
    if (static_cast<unsigned char>(*p) < 32)
      return false;
  return true;
}

bool onlyYesNo(const char* text) {
  for (const char* p = text; *p; ++p)
    if (*p != 'J' && *p != 'N')
      return false;
  return true;
}

// Number of characters: a valid UTF-8 text counts its characters, anything
// else (read as Windows-1252) its bytes.
size_t characterCount(std::string_view s) {
  if (!IsValidUtf8(s))
    return s.size();
  size_t n = 0;
  for (char ch : s)
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80)
      ++n;
  return n;
}

// File name: no blank; at most 8 characters before the last "." (or in all,
// when there is no ".").
bool fileNameOk(const char* text) {
  const std::string_view s(text);
  if (s.find(' ') != std::string_view::npos)
    return false;
  const size_t dot = s.rfind('.');
  const std::string_view name = dot == std::string_view::npos ? s : s.substr(0, dot);
  return characterCount(name) <= 8;
}

// At least two digits, padded with "0".
std::string twoDigits(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

// Reads at most maxDigits digits; none read counts as 0.
int readNumber(Cursor& c, int maxDigits) {
  int v = 0;
  for (int i = 0; i < maxDigits && isDigit(*c.p); ++i, ++c.p)
    v = v * 10 + (*c.p - '0');
  return v;
}

// Date with a two-digit (code 5) or four-digit (code 15) year. Returns the
// error flag; an acceptable date is rewritten as dd.mm.yy or dd.mm.yyyy.
// The rewrite needs 9 or 11 bytes, which may be more than the typed text held:
// the host's field buffer must have that room.
bool dateFails(char* text, bool fourDigitYear) {
  ReplaceChar(text, ',', '.');
  Cursor c{text};
  c.skipBlanks();
  int day = readNumber(c, 2);
  if (*c.p == '.')
    ++c.p;
  int month = readNumber(c, 2);
  if (*c.p == '.')
    ++c.p;
  int year = readNumber(c, 4);
  const CivilDate now = Today();
  if (*c.p == '#' || *c.p == '*' || *c.p == '?' || *c.p == 'H' || *c.p == 'h') {
    day = now.day;
    month = now.month;
    year = now.year;
    ++c.p;
  }
  c.skipBlanks();
  if (month == 0)
    month = now.month;
  if (year == 0)
    year = now.year;
  if (fourDigitYear) {
    if (year < 50)
      year += 2000;
    if (year < 100)
      year += 1900;
  } else {
    year %= 100;
  }
  // A two-digit year is 1950..2049 when it comes to leap years.
  int leapYear = year;
  if (leapYear < 50)
    leapYear += 2000;
  else if (leapYear < 100)
    leapYear += 1900;
  if (day < 1 || month < 1 || month > 12 || day > DaysInMonth(leapYear, month) || !c.atEnd())
    return true;
  const std::string out = twoDigits(day) + "." + twoDigits(month) + "." + twoDigits(year);
  std::memcpy(text, out.c_str(), out.size() + 1);
  return false;
}

}  // namespace

int16_t Plausi(char* text, int16_t typeCode) {
  if (!text)
    return 0;
  // Blanks at the end go, from the last character backwards.
  for (size_t len = std::strlen(text); len > 0 && text[len - 1] == ' '; --len)
    text[len - 1] = '\0';

  int code = typeCode;
  int emptyFlag = 0;
  if (code < 0) {
    emptyFlag = text[0] == '\0' ? 1 : 0;
    code = -code;
  }

  bool fails = false;
  switch (code) {
    case 1:
      fails = !wholeNumberOk(text, true);
      break;
    case 11:
      fails = !wholeNumberOk(text, false);
      break;
    case 2:
      fails = !decimalNumberOk(text);
      break;
    case 3:
      fails = !codeOk(text);
      break;
    case 4:
    case 14:
      fails = !freeTextOk(text);
      break;
    case 5:
    case 15: {
      Cursor c{text};
      c.skipBlanks();
      // An empty date is left alone; only a required one is reported.
      if (c.atEnd())
        return static_cast<int16_t>(emptyFlag);
      fails = dateFails(text, code == 15);
      break;
    }
    case 6:
      upperCase(text);
      fails = !onlyYesNo(text);
      break;
    case 7:
      fails = !amountOk(text, true);
      break;
    case 17:
      fails = !amountOk(text, false);
      break;
    case 27:
      fails = !amountOk(text, false);
      fails |= !amountNotZero(text);
      break;
    case 8:
      upperCase(text);
      fails = std::strpbrk(text, ". ") != nullptr;
      break;
    case 9:
      upperCase(text);
      break;
    case 12:
      upperCase(text);
      fails = !fileNameOk(text);
      break;
    default:
      // Codes up to 1000 without a test of their own accept anything.
      fails = code > 1000;
      break;
  }
  return static_cast<int16_t>(emptyFlag + (fails ? 1 : 0));
}

}  // namespace peldo
