// Millimetres and device pixels: the one conversion every surface uses.
// Pure arithmetic, so that it can be checked without any surface at all.
#pragma once

#include <cstdint>

namespace peldo {

// Rounds away from zero: 118.11 -> 119, -118.11 -> -119, 2.0 -> 2, 0.001 -> 1.
// A result beyond 32 bits saturates; not a number is 0.
int32_t RoundAway(long double v);
// Truncates toward zero into 32 bits, saturating; not a number is 0.
int32_t ClampToInt32(long double v);

// Truncates toward zero into 32 bits, saturating; not a number is 0. For a
// double, as ClampToInt32 gives for it, without the extended conversion.
int32_t TruncToInt32(double v);

// How many whole lines of lineHeightMm fit into spaceMm less both margins:
// (space - top - bottom) / height in extended precision, truncated toward
// zero and held to 16 bits. The height must be above zero.
int16_t WholeLines(double spaceMm, int marginTopMm, int marginBottomMm, double lineHeightMm);

// mm * ppi / 25.4 * scale in extended precision, rounded away from zero.
// Every position the engine holds is a double (or a whole number of pixels),
// so that is what these take; the arithmetic inside is still extended.
int32_t MmToPixel(double mm, int pixPerInch, double scale);
// Back to millimetres on a 0.1 mm grid, rounded away from zero.
double PixelToMm(double px, int pixPerInch, double scale);

// A device coordinate from a position and an offset in whole pixels: the low
// 16 bits of their sum, as the device takes them, computed without overflow
// however large the offset.
inline int16_t PixelSum16(int32_t a, int32_t b) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)));
}

}  // namespace peldo

// The names the engine has always used.
using peldo::PixelSum16;
using peldo::RoundAway;
