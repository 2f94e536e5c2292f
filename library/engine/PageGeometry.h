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

// The conversions of one axis as made so far, for a job that converts the
// same few positions again and again (the columns of a table, the lines of
// every page): 128 slots chosen by the input's bits, each holding the input,
// its result and the resolution and scale it was made at. A slot answers
// only for the very same bits, so every answer is the conversion's own;
// another resolution or scale makes every slot stale at once.
template <typename Result>
class ConversionMemo {
 public:
  template <typename Convert>
  Result Get(double v, int pixPerInch, double scale, Convert convert) {
    const uint64_t scaleBits = Bits(scale);
    if (pixPerInch != pixPerInch_ || scaleBits != scaleBits_) {
      pixPerInch_ = pixPerInch;
      scaleBits_ = scaleBits;
      hasLast_ = false;
      if (++generation_ == 0) {
        for (Slot& s : slots_)
          s.generation = 0;
        generation_ = 1;
      }
    }
    const uint64_t key = Bits(v);
    // The value asked last, most often asked again (the line's top for
    // every text on it), is answered from beside the resolution, which is
    // read anyway: the slots may have left the cache since.
    if (hasLast_ && key == lastKey_)
      return lastResult_;
    Slot& s = slots_[(key * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits)];
    if (s.generation != generation_ || s.key != key) {
      s.key = key;
      s.result = convert(v, pixPerInch, scale);
      s.generation = generation_;
    }
    hasLast_ = true;
    lastKey_ = key;
    lastResult_ = s.result;
    return s.result;
  }

 private:
  static constexpr int kSlotBits = 7;
  static uint64_t Bits(double d) {
    uint64_t b;
    __builtin_memcpy(&b, &d, sizeof b);
    return b;
  }
  struct Slot {
    uint64_t key = 0;
    uint32_t generation = 0;  // 0: never filled
    Result result{};
  };
  int pixPerInch_ = 0;
  uint64_t scaleBits_ = 0;
  uint32_t generation_ = 1;
  bool hasLast_ = false;
  uint64_t lastKey_ = 0;
  Result lastResult_{};
  Slot slots_[1 << kSlotBits];
};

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
