#include "Regional.h"

#include <cmath>

namespace {

std::string padded(int v, size_t width) {
  std::string s = std::to_string(v);
  if (s.size() < width)
    s.insert(0, width - s.size(), '0');
  return s;
}

}  // namespace

std::string FormatAmount(double value, const peldo::FormatSettings& settings) {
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
