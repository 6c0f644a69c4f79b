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

// Two sums at once, under the rates pa and pb: over the stage-1 counts
// i = first, ..., last of b(i; na, p) (1 - F(s - i - 1; nb, p)), the chance
// of i responses among na patients and of reaching s with nb more. Per i
// the kernels run in the order F under pa, b under pa, F under pb, b under
// pb, so a rate outside [0, 1] is reported by the distribution function.
struct PassSums {
  double under_pa;
  double under_pb;
};

inline PassSums pass_sums(unsigned int na, unsigned int nb, std::int64_t first,
                          std::int64_t last, std::int64_t s, double pa,
                          double pb) {
  PassSums sums{0, 0};
  for (std::int64_t i = first; i <= last; ++i) {
    const std::int64_t x = s - i - 1;
    const double cdf_a = binomial_cdf(x, nb, pa);
    const double mass_a = scythe::dbinom(static_cast<double>(i), na, pa);
    const double cdf_b = binomial_cdf(x, nb, pb);
    const double mass_b = scythe::dbinom(static_cast<double>(i), na, pb);
    sums.under_pa += mass_a * (1 - cdf_a);
    sums.under_pb += mass_b * (1 - cdf_b);
  }
  return sums;
}

}  // namespace tarnwick

#endif
