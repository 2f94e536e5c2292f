// Millimetres and pixels.
#include "engine/PageGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace peldo {
namespace {

constexpr long double kMmPerInch = 25.4L;

}  // namespace

int32_t ClampToInt32(long double v) {
  if (std::isnan(v))
    return 0;
  if (v >= static_cast<long double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<long double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

int32_t TruncToInt32(double v) {
  if (std::isnan(v))
    return 0;
  if (v >= 2147483647.0)
    return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0)
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

int16_t WholeLines(double spaceMm, int marginTopMm, int marginBottomMm, double lineHeightMm) {
  // In double the space and the quotient are each within 2^-52 of the
  // operands' size of the exact values, the extended ones far closer: a
  // quotient further than 2^-49 of that size from every whole number
  // truncates alike in both.
  const double q = (spaceMm - marginTopMm - marginBottomMm) / lineHeightMm;
  const double size = (std::fabs(spaceMm) + std::abs(marginTopMm) + std::abs(marginBottomMm)) /
                          lineHeightMm +
                      std::fabs(q);
  const double slack = size * 0x1p-49;
  if (std::fabs(q) < 1e9 && lineHeightMm >= 0x1p-900 && std::fabs(spaceMm) < 1e12) {
    const auto t = static_cast<int64_t>(q);
    const double fraction = std::fabs(q - static_cast<double>(t));
    // Decided: held to 16 bits as a whole number. An extended real would
    // go through the x87 unit's rounding mode, which costs more than the
    // rest of this, and the query runs for every line of a list.
    if (fraction > slack && 1.0 - fraction > slack)
      return static_cast<int16_t>(std::clamp<int64_t>(t, -32768, 32767));
  }
  const long double lines =
      std::trunc((static_cast<long double>(spaceMm) - marginTopMm - marginBottomMm) / lineHeightMm);
  // No number of lines (a line height or space that is none, or infinity
  // over infinity): the bottom of the range, as the x87 conversion always
  // answered, so a host that asks sees no room rather than whatever a
  // compiler makes of an undefined conversion.
  if (std::isnan(lines))
    return -32768;
  if (lines > 32767)
    return 32767;
  if (lines < -32768)
    return -32768;
  return static_cast<int16_t>(lines);
}

// Round away from zero so a tiny offset never vanishes into the same pixel.
int32_t RoundAway(long double v) {
  // Inside 32 bits, where every pixel and tenth of a millimetre lies, a
  // conversion to a whole number cuts toward zero exactly as std::trunc does
  // (an extended real holds every such number), at a fraction of its cost:
  // this runs several times for every command line.
  if (v > -2147483648.0L && v < 2147483648.0L) {
    const int64_t t = static_cast<int64_t>(v);
    if (static_cast<long double>(t) == v)
      return static_cast<int32_t>(t);
    const int64_t r = v >= 0 ? t + 1 : t - 1;
    return static_cast<int32_t>(std::clamp<int64_t>(r, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
  }
  if (std::isnan(v))
    return 0;
  const long double t = std::trunc(v);
  if (t == v)
    return ClampToInt32(t);
  return ClampToInt32(v >= 0 ? t + 1 : t - 1);
}

namespace {

// Whether a double estimate d of a value v, with |v - d| below |d|·2^-50,
// lies so far from every whole number that v rounds away from zero to the
// same pixel; if so, that pixel goes to *out. Near a whole number only the
// extended computation can tell the side, so it is left to that.
bool DecidedByEstimate(double d, int32_t* out) {
  // Zero comes only from a zero input (the other inputs are normal and the
  // steps cannot underflow), and zero is exact either way.
  if (d == 0) {
    *out = 0;
    return true;
  }
  // Normal, and inside 32 bits with room for the step away from zero.
  if (!(std::fabs(d) >= 0x1p-960 && std::fabs(d) < 2147483647.0))
    return false;
  const int64_t t = static_cast<int64_t>(d);
  const double fraction = std::fabs(d - static_cast<double>(t));  // exact
  const double slack = std::fabs(d) * 0x1p-48;
  if (fraction <= slack || 1.0 - fraction <= slack)
    return false;
  *out = static_cast<int32_t>(d >= 0 ? t + 1 : t - 1);
  return true;
}

// Inputs for which every step of the double estimate stays a normal number,
// so each step is off by at most half a unit in its last place.
bool EstimateIsNormal(double v, int pixPerInch, double scale) {
  return (v == 0 || std::fabs(v) >= 0x1p-900) && std::fabs(v) <= 0x1p900 && pixPerInch > 0 &&
         pixPerInch <= 1 << 20 && std::fabs(scale) >= 0x1p-30 && std::fabs(scale) <= 0x1p30;
}

constexpr double kMmPerInchDouble = 25.4;

}  // namespace

// Evaluated left to right in extended precision: the order decides the last
// bit, and the last bit decides the pixel. Most values lie well inside a
// pixel, where plain double arithmetic already decides it: there both
// computations are within 2^-50 of each other relatively (three roundings
// each, and 25.4 itself held to 53 and 64 bits), far less than the 2^-48
// the estimate must keep from a whole number.
int32_t MmToPixel(double mm, int pixPerInch, double scale) {
  int32_t px;
  if (EstimateIsNormal(mm, pixPerInch, scale) &&
      DecidedByEstimate(pixPerInch * mm / kMmPerInchDouble * scale, &px))
    return px;
  return RoundAway(pixPerInch * static_cast<long double>(mm) / kMmPerInch * scale);
}

// Four roundings each way: the same 2^-50 holds.
double PixelToMm(double px, int pixPerInch, double scale) {
  int32_t tenths;
  if (!(EstimateIsNormal(px, pixPerInch, scale) &&
        DecidedByEstimate(kMmPerInchDouble * px / pixPerInch / scale * 10, &tenths)))
    tenths = RoundAway(kMmPerInch * px / pixPerInch / scale * 10);
  // For every 32-bit count the double quotient has the same bits as the
  // extended one rounded to double: no tenth lies on a midpoint of doubles.
  return tenths / 10.0;
}

}  // namespace peldo
