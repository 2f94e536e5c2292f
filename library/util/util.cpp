#include "util/util.h"

#include "platform/Settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace peldo {

// ---- Text at the interface -------------------------------------------------

namespace {

// Enough bytes for 255 characters of UTF-8 (at most four bytes each).
constexpr size_t kLookBytes = 4 * kMaxText;

// Decodes the bytes and keeps their first 255 characters. When the look
// stopped before the text's end, a UTF-8 character it split goes, or the cut
// would make a UTF-8 text read as Windows-1252.
std::string hostText(const char* s, size_t len, bool cutShort) {
  if (cutShort)
    len = WithoutSplitCharacter(std::string_view(s, len));
  return CutText(DecodeText(std::string_view(s, len)));
}

// The first 255 characters of the bytes, decoded into 'out' (room for 255
// characters of UTF-8); its length. The same text as hostText.
size_t hostTextInto(const char* s, size_t len, bool cutShort, char* out) {
  if (cutShort)
    len = WithoutSplitCharacter(std::string_view(s, len));
  const std::string_view bytes(s, len);
  // Plain ASCII, the usual command line: one character a byte.
  size_t ascii = 0;
  while (ascii < len && static_cast<unsigned char>(s[ascii]) < 0x80)
    ++ascii;
  if (ascii == len) {
    const size_t kept = std::min(len, kMaxText);
    std::memcpy(out, s, kept);
    return kept;
  }
  if (IsValidUtf8(bytes)) {
    size_t chars = 0;
    size_t end = 0;
    for (; end < len; ++end) {
      if ((static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
        continue;
      if (chars == kMaxText)
        break;
      ++chars;
    }
    std::memcpy(out, bytes.data(), end);
    return end;
  }
  // Windows-1252: one character a byte.
  const std::string decoded = DecodeText(bytes.substr(0, std::min(len, kMaxText)));
  std::memcpy(out, decoded.data(), decoded.size());
  return decoded.size();
}

}  // namespace

std::string HostString(const char* s) {
  if (!s)
    return {};
  // Only the front of a very long text is looked at: no more than the kept
  // characters can take, and never a byte behind the look.
  const size_t len = strnlen(s, kLookBytes);
  return hostText(s, len, len == kLookBytes);
}

HostText::HostText(const char* s) {
  if (!s)
    return;
  // The usual line, short plain ASCII, is copied as it is read: one pass
  // that stops at its end or at its first other byte.
  size_t n = 0;
  for (; n < kMaxText; ++n) {
    const unsigned char c = static_cast<unsigned char>(s[n]);
    if (c == 0) {
      size_ = n;
      return;
    }
    if (c >= 0x80)
      break;
    bytes_[n] = static_cast<char>(c);
  }
  const size_t len = n + strnlen(s + n, kLookBytes - n);
  size_ = hostTextInto(s, len, len == kLookBytes, bytes_);
}

std::string HostString(const char* s, size_t bufferBytes) {
  if (!s)
    return {};
  const size_t look = bufferBytes < kLookBytes ? bufferBytes : kLookBytes;
  const size_t len = strnlen(s, look);
  return hostText(s, len, len == look);
}

void CopyToHost(char* buffer, std::string_view text) {
  if (!buffer)
    return;
  const std::string cut = CutBytes(text, kMaxText);
  std::memcpy(buffer, cut.data(), cut.size());
  buffer[cut.size()] = '\0';
}

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// ---- Command lines ---------------------------------------------------------

bool TryParseInt(std::string_view w, int32_t& value) {
  size_t i = 0;
  while (i < w.size() && w[i] == ' ')
    ++i;
  bool negative = false;
  if (i < w.size() && (w[i] == '+' || w[i] == '-')) {
    negative = w[i] == '-';
    ++i;
  }
  int64_t v = 0;
  size_t digits = 0;
  const int64_t limit = negative ? 2147483648LL : 2147483647LL;
  if (i < w.size() && w[i] == '$') {
    ++i;
    for (; i < w.size(); ++i, ++digits) {
      const char c = w[i];
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      else
        break;
      v = v * 16 + d;
      if (v > limit)
        return false;
    }
  } else {
    for (; i < w.size() && w[i] >= '0' && w[i] <= '9'; ++i, ++digits) {
      v = v * 10 + (w[i] - '0');
      if (v > limit)
        return false;
    }
  }
  if (digits == 0 || i != w.size())
    return false;
  value = static_cast<int32_t>(negative ? -v : v);
  return true;
}

int32_t ParseInt(std::string_view word) {
  int32_t v = 0;
  return TryParseInt(word, v) ? v : 0;
}

bool TryParseReal(std::string_view word, double& value) {
  value = 0.0;
  const char dec = Settings().decimalSeparator;
  {
    // The usual word, a whole number of at most 15 digits, is exact in a
    // double as it stands: no text to build and convert.
    size_t i = 0;
    while (i < word.size() && word[i] == ' ')
      ++i;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-'))
      negative = word[i++] == '-';
    const size_t first = i;
    int64_t v = 0;
    for (; i < word.size() && i - first < 15 && word[i] >= '0' && word[i] <= '9'; ++i)
      v = v * 10 + (word[i] - '0');
    if (i == word.size() && i > first && (dec == '.' || dec == ',')) {
      value = v == 0 ? 0.0 : static_cast<double>(negative ? -v : v);
      return true;
    }
  }
  std::string w(word);
  if (dec != '.')
    for (char& c : w)
      if (c == dec)
        c = '.';
  size_t i = 0;
  while (i < w.size() && w[i] == ' ')
    ++i;
  // The number without blanks, checked here and converted in one step below,
  // so that it is rounded once and not digit by digit.
  std::string number;
  if (i < w.size() && (w[i] == '+' || w[i] == '-')) {
    if (w[i] == '-')
      number += '-';
    ++i;
  }
  size_t digits = 0;
  for (; i < w.size() && w[i] >= '0' && w[i] <= '9'; ++i, ++digits)
    number += w[i];
  if (i < w.size() && w[i] == '.') {
    number += '.';
    for (++i; i < w.size() && w[i] >= '0' && w[i] <= '9'; ++i, ++digits)
      number += w[i];
  }
  if (i < w.size() && (w[i] == 'e' || w[i] == 'E')) {
    // The exponent: an optional sign and decimal digits, nothing else.
    ++i;
    const size_t start = i;
    if (i < w.size() && (w[i] == '+' || w[i] == '-'))
      ++i;
    while (i < w.size() && w[i] >= '0' && w[i] <= '9')
      ++i;
    int32_t exponent = 0;
    if (!TryParseInt(std::string_view(w).substr(start, i - start), exponent) ||
        exponent < -4998 || exponent > 4998)
      return false;
    number += 'e';
    number += std::to_string(exponent);
  }
  if (i != w.size())
    return false;
  // A lone "." (or a sign without digits) reads as 0 but is no number.
  if (digits == 0)
    return false;
  double d = 0.0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), d);
  // Out of range either way (overflow or a value too small to keep) is 0.
  if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(d))
    return false;
  // No negative zero: "-0" is simply 0.
  value = d == 0.0 ? 0.0 : d;
  return true;
}

double ParseReal(std::string_view word) {
  double v = 0.0;
  TryParseReal(word, v);
  return v;
}

namespace {
// Every real, the exponent form among them.
std::string formatRealSlow(double v);
}  // namespace

std::string FormatReal(double v) {
  std::string s;
  AppendReal(s, v);
  return s;
}

void AppendInt(std::string& out, long long v) {
  char buf[24];
  const auto [end, error] = std::to_chars(buf, buf + sizeof buf, v);
  // By pointer and length: the iterator form goes through replace().
  out.append(buf, static_cast<size_t>(end - buf));
}

size_t WriteShortReal(char* out, double v) {
  // A whole number of at most 15 digits is written as 15 significant
  // digits write it: its digits, no point.
  if (v > -1e15 && v < 1e15 && v == static_cast<double>(static_cast<int64_t>(v)))
    return static_cast<size_t>(std::to_chars(out, out + kShortRealBytes, static_cast<int64_t>(v)).ptr - out);
  // A position on the tenth grid, as every converted position is: the double
  // nearest to k / 10. No whole number reads back as it, and below 1E14 no
  // other tenth does, so its shortest digits are k's with the point before
  // the last one.
  //
  // A sum of such positions (a line feed's height added to the position)
  // often misses the grid by a unit of the last bit or two; its shortest
  // digits are then more than 15, and its 15 digits are k / 10's again when
  // it lies within half a unit of the 15th digit of k / 10. That unit is
  // above |v| * 1E-15 whatever the magnitude, so a distance below
  // |v| * 4.9E-16 is decided here. The distance is exact: 10 v needs at
  // most 57 bits, and for |v| >= 0.05 its difference from k no more.
  if (v > -1e14 && v < 1e14) {
    const long long k = std::llround(v * 10);
    const long double tenV = static_cast<long double>(v) * 10;
    const bool onGrid = k % 10 != 0 && static_cast<double>(k) / 10 == v;
    if (onGrid || (k != 0 && std::fabs(tenV - static_cast<long double>(k)) < std::fabs(tenV) * 4.9e-16L)) {
      const long long a = k < 0 ? -k : k;
      char* at = out;
      if (k < 0)
        *at++ = '-';
      at = std::to_chars(at, out + kShortRealBytes, a / 10).ptr;
      if (a % 10 != 0) {
        *at++ = Settings().decimalSeparator;
        *at++ = static_cast<char>('0' + a % 10);
      }
      return static_cast<size_t>(at - out);
    }
  }
  return 0;
}

void AppendReal(std::string& out, double v) {
  {
    char buf[kShortRealBytes];
    if (const size_t n = WriteShortReal(buf, v)) {
      out.append(buf, n);
      return;
    }
  }
  // Between 1E-4 and 1E15 the text has no exponent. Where the shortest
  // digits that read back as v are at most 15, they are what rounding v to
  // 15 digits gives (v lies within half a unit of its last bit of them, far
  // less than half a unit of the 15th digit), and they come much cheaper.
  const double magnitude = std::fabs(v);
  if (magnitude >= 1e-4 && magnitude < 1e15) {
    char buf[64];
    const auto [end, error] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    int digits = 0;
    bool leading = true;
    for (const char* c = buf; c != end; ++c) {
      if (*c < '0' || *c > '9')
        continue;
      leading = leading && *c == '0';
      digits += leading ? 0 : 1;
    }
    if (error == std::errc() && digits <= 15) {
      const char dec = Settings().decimalSeparator;
      for (char* c = buf; c != end; ++c)
        if (*c == '.')
          *c = dec;
      out.append(buf, static_cast<size_t>(end - buf));
      return;
    }
  }
  // The other numbers without an exponent go straight from the digits.
  if (std::isfinite(v)) {
    char buf[64];
    const auto [end, error] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    if (error == std::errc() && std::find(buf, end, 'e') == end) {
      if (end - buf == 2 && buf[0] == '-' && buf[1] == '0') {
        out += '0';
        return;
      }
      const char dec = Settings().decimalSeparator;
      for (char* c = buf; c != end; ++c)
        if (*c == '.')
          *c = dec;
      out.append(buf, static_cast<size_t>(end - buf));
      return;
    }
  }
  out += formatRealSlow(v);
}

namespace {

std::string formatRealSlow(double v) {
  if (!std::isfinite(v))
    return "0";
  // std::to_chars is independent of the C locale, which a Qt application
  // sets from the environment.
  char buf[64];
  const auto [end, error] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  if (error != std::errc())
    return "0";
  std::string s(buf, end);
  // Upper-case exponent without its leading zeros and plus sign ("1E-5").
  const size_t e = s.find('e');
  if (e != std::string::npos) {
    std::string mant = s.substr(0, e);
    std::string exp = s.substr(e + 1);
    bool neg = !exp.empty() && exp[0] == '-';
    if (!exp.empty() && (exp[0] == '-' || exp[0] == '+'))
      exp.erase(0, 1);
    while (exp.size() > 1 && exp[0] == '0')
      exp.erase(0, 1);
    s = mant + "E" + (neg ? "-" : "") + exp;
  }
  if (s == "-0")
    s = "0";
  const char dec = Settings().decimalSeparator;
  for (char& c : s)
    if (c == '.')
      c = dec;
  return s;
}

}  // namespace

}  // namespace peldo
