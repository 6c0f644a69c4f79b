/*
 * Settles NaN and huge values first, so that the final cast is always defined.
 */
#include "rounding.h"

#include <cmath>

namespace tarnwick {

std::int64_t round_half_away(double x) {
  constexpr double limit = 4611686018427387904.0;  // 2^62
  // NaN would slip past both limit tests below.
  if (!(x == x)) return 0;
  if (x > limit) return static_cast<std::int64_t>(limit);
  if (x < -limit) return -static_cast<std::int64_t>(limit);
  return static_cast<std::int64_t>(std::round(x));
}

}  // namespace tarnwick
