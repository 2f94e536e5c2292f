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

// Evaluated left to right in extended precision: the order decides the last
// bit, and the last bit decides the pixel.
int32_t MmToPixel(long double mm, int pixPerInch, double scale) {
  return RoundAway(pixPerInch * mm / kMmPerInch * scale);
}

double PixelToMm(long double px, int pixPerInch, double scale) {
  return static_cast<double>(RoundAway(kMmPerInch * px / pixPerInch / scale * 10) / 10.0L);
}

}  // namespace peldo
