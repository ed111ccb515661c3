// MulDiv: scaling with a 64-bit intermediate and rounding to the nearest integer.
#include <cstdint>
#include <limits>

#include "win/arithmetic.h"

WINBASEAPI int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) {
    return -1;
  }
  // |number * numerator| is below 2^62 and |denominator| at most 2^31, so the sum and the quotient fit in 64 bits.
  const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
  const std::int64_t divisor = denominator;
  const bool negative = (product < 0) != (divisor < 0);
  const std::uint64_t magnitude = product < 0 ? 0 - static_cast<std::uint64_t>(product) : static_cast<std::uint64_t>(product);
  const std::uint64_t d = divisor < 0 ? 0 - static_cast<std::uint64_t>(divisor) : static_cast<std::uint64_t>(divisor);
  const std::uint64_t q = (magnitude + d / 2) / d;
  if (negative) {
    if (q > static_cast<std::uint64_t>(std::numeric_limits<int>::max()) + 1) return -1;
    return static_cast<int>(0 - static_cast<std::int64_t>(q));
  }
  if (q > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return -1;
  return static_cast<int>(q);
}
