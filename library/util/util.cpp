#include "util/util.h"

#include "platform/Settings.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace peldo {

// ---- Text at the interface -------------------------------------------------

namespace {

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not valid.
size_t utf8SequenceLength(std::string_view s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n;
  uint32_t cp;
  if (c < 0x80)
    return 1;
  if ((c & 0xE0) == 0xC0) {
    n = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size())
    return 0;
  for (size_t k = 1; k < n; ++k) {
    const unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80)
      return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) ||
      (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
    return 0;
  return n;
}

void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Windows-1252 0x80..0x9F; the undefined places map to the C1 controls.
const uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const size_t n = utf8SequenceLength(bytes, i);
    if (n == 0)
      return false;
    i += n;
  }
  return true;
}

std::string DecodeText(std::string_view bytes) {
  if (IsValidUtf8(bytes))
    return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    if (c < 0x80)
      out += static_cast<char>(c);
    else if (c < 0xA0)
      appendUtf8(out, kCp1252High[c - 0x80]);
    else
      appendUtf8(out, c);
  }
  return out;
}

std::string CutText(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes)
    return std::string(text);
  size_t end = maxBytes;
  // Step back over continuation bytes so no character is split.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  return std::string(text.substr(0, end));
}

std::string HostString(const char* s) {
  if (!s)
    return {};
  // Decode before cutting, so a Windows-1252 text is cut at a character.
  // Only the front of a very long text is looked at; when the look stops
  // inside a UTF-8 character, that character goes, or the cut would make a
  // UTF-8 text read as Windows-1252.
  constexpr size_t kLook = 4 * kMaxText + 4;
  size_t len = strnlen(s, kLook);
  if (len == kLook && s[len] != '\0') {
    size_t start = len;
    while (start > 0 && len - start < 4 && (static_cast<unsigned char>(s[start - 1]) & 0xC0) == 0x80)
      --start;
    if (start > 0 && len - start < 4 && (static_cast<unsigned char>(s[start - 1]) & 0xC0) == 0xC0)
      len = start - 1;
  }
  return CutText(DecodeText(std::string_view(s, len)), kMaxText);
}

void CopyToHost(char* buffer, std::string_view text) {
  if (!buffer)
    return;
  const std::string cut = CutText(text, kMaxText);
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

std::string NextWord(std::string& rest, char sep) {
  const size_t pos = rest.find(sep);
  std::string word;
  if (pos == std::string::npos) {
    word.swap(rest);
    rest.clear();
  } else {
    word = rest.substr(0, pos);
    rest.erase(0, pos + 1);
  }
  return word;
}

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

double ParseReal(std::string_view word) {
  std::string w(word);
  const char dec = Settings().decimalSeparator;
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
      return 0.0;
    number += 'e';
    number += std::to_string(exponent);
  }
  if (i != w.size())
    return 0.0;
  // A lone "." (or a sign without digits) counts as 0.
  if (digits == 0)
    return 0.0;
  double d = 0.0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), d);
  // Out of range either way (overflow or a value too small to keep) is 0.
  if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(d))
    return 0.0;
  // No negative zero: "-0" is simply 0.
  return d == 0.0 ? 0.0 : d;
}

std::string FormatReal(double v) {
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

}  // namespace peldo
