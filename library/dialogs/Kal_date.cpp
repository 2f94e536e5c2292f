// The calendar's steps by month and year, and the conversion of date texts.
#include "dialogs/Kal.h"

#include "platform/Dates.h"
#include "platform/Settings.h"

#include <cctype>

namespace peldo {

namespace {

// Steps day numbers by months and years and reads typed dates. A step decodes the number into
// year, month and day, changes those and encodes them again, handing back the old number if the
// year would leave 1 to 9999. For a text, the scan helpers move one shared position forward, the
// settings' date format then decides which number is which, and IsValidDate has the last word
// before encoding.
enum class DateOrder { DMY, MDY, YMD };

// The first d, y or m in the format decides: "dd.mm.yyyy" gives DMY, "yyyy-mm-dd" gives YMD. A
// format with none of them counts as MDY.
DateOrder dateOrderOf(const std::string& shortDateFormat) {
  for (char c : shortDateFormat) {
    // tolower is undefined for negative values, which a plain char above 127 can have, hence the
    // unsigned cast.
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
  // A fifth digit is left unread: "12345" yields 1234 and stops at the 5, where the caller then
  // finds neither separator nor end and rejects the text.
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

// Moves on only for a match, so the caller can also use it to probe for the optional second
// separator.
bool scanChar(std::string_view s, size_t& pos, char c) {
  if (pos < s.size() && s[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

}  // namespace

int32_t IncMonth(int32_t dayNumber, int months) {
  int y, m, d;
  DecodeDayNumber(dayNumber, y, m, d);
  // Counts months from year 0, so year changes fall out of the division: January 1996 plus one is
  // 23953, which is 1996 remainder 1, February. The 31st is then cut to the 29th.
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
  // Applies even if the target is a leap year: 29 February 1996 plus four years is 28 February
  // 2000.
  if (m == 2 && d == 29)
    d = 28;
  y += years;
  if (y < 1 || y > 9999)
    return dayNumber;
  return EncodeDayNumber(y, m, d);
}

bool StrToDayNumber(std::string_view text, const FormatSettings& settings, int currentYear,
                    int32_t& dayNumber) {
  const char sep = settings.dateSeparator;
  size_t pos = 0;
  int n1 = 0, n2 = 0, n3 = 0;
  if (!scanNumber(text, pos, n1) || !scanChar(text, pos, sep) || !scanNumber(text, pos, n2))
    return false;
  // A second separator commits the text to three numbers, so "24.12" can be read but "24.12."
  // fails.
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
  // Written only on success; on each false return the caller's value stays as it was.
  dayNumber = EncodeDayNumber(y, m, d);
  return true;
}

const char* GermanMonthName(int month) {
  static const char* const kNames[12] = {"Januar", "Februar", "März",      "April",
                                         "Mai",    "Juni",    "Juli",      "August",
                                         "September", "Oktober", "November", "Dezember"};
  // An empty text instead of null lets MonthHeadingText build a string from it for any month.
  return month >= 1 && month <= 12 ? kNames[month - 1] : "";
}

std::string MonthHeadingText(int32_t dayNumber) {
  int y, m, d;
  DecodeDayNumber(dayNumber, y, m, d);
  return std::string(GermanMonthName(m)) + ", " + std::to_string(y);
}

}  // namespace peldo
