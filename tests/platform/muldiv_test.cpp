// MulDiv's whole-number path against the extended computation it stands in
// for: the same result for every input, halves and the 32-bit edges too.
#include "platform/Canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace {

int ReferenceMulDiv(int a, int b, int c) {
  if (c == 0)
    return -1;
  const long double v = static_cast<long double>(a) * b / c;
  const long double r = v < 0 ? -std::floor(-v + 0.5L) : std::floor(v + 0.5L);
  if (r > std::numeric_limits<int>::max() || r < std::numeric_limits<int>::min())
    return -1;
  return static_cast<int>(r);
}

TEST(MulDiv, EqualsTheExtendedFormEverywhere) {
  constexpr int kMin = std::numeric_limits<int>::min();
  constexpr int kMax = std::numeric_limits<int>::max();
  const int edges[] = {0, 1, -1, 2, -2, 3, 72, -72, 96, 300, 600, 46340, 46341, -46341,
                       65535, 1 << 30, kMax, kMax - 1, kMin, kMin + 1};
  for (int a : edges)
    for (int b : edges)
      for (int c : edges)
        ASSERT_EQ(peldo::MulDiv(a, b, c), ReferenceMulDiv(a, b, c)) << a << " " << b << " " << c;
  std::mt19937_64 random(4711);
  std::uniform_int_distribution<int> any(kMin, kMax);
  std::uniform_int_distribution<int> small(-5000, 5000);
  for (int i = 0; i < 300000; ++i) {
    // Font sizes and resolutions, exact halves among them (an odd multiple
    // of c/2), and any 32-bit numbers.
    int a = small(random), b = small(random), c = small(random);
    if (i % 3 == 1 && c != 0) {
      a = c;
      b = 2 * small(random) + 1;
      c *= 2;
    } else if (i % 3 == 2) {
      a = any(random);
      b = any(random);
      c = any(random);
    }
    ASSERT_EQ(peldo::MulDiv(a, b, c), ReferenceMulDiv(a, b, c)) << a << " " << b << " " << c;
  }
}

}  // namespace
