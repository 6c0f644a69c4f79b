// Sums of binomial masses, shared by the calculators of both families.
#ifndef TARNWICK_BINOMIAL_SUMS_H
#define TARNWICK_BINOMIAL_SUMS_H

#include <scythestat/distributions.h>

#include <algorithm>
#include <cstdint>

namespace tarnwick {

// The sum of b(x; n, p) over x = first, ..., last in ascending order, from
// 0; 0 when first > last.
//
// Terms with x > n are exactly 0.0 for every p, a NaN included (the mass
// function returns 0.0 there before it looks at p), and adding 0.0 leaves
// such a sum unchanged, so the loop stops at n. It still evaluates the first
// term, whose range test on p must run. The index is 64-bit, so the sum ends
// for every 32-bit limit, 4294967295 included.
inline double mass_sum(unsigned int n, std::int64_t first, std::int64_t last,
                       double p) {
  double sum = 0;
  if (first > last) return sum;
  sum += scythe::dbinom(static_cast<double>(first), n, p);
  const std::int64_t end = std::min<std::int64_t>(last, n);
  for (std::int64_t x = first + 1; x <= end; ++x)
    sum += scythe::dbinom(static_cast<double>(x), n, p);
  return sum;
}

// P(X <= x) for X ~ Binomial(n, p), x given as a signed count: 0 below 0.
inline double binomial_cdf(std::int64_t x, unsigned int n, double p) {
  return scythe::pbinom(static_cast<double>(x), n, p);
}

}  // namespace tarnwick

#endif
