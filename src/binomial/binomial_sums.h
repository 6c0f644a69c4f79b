// Sums of binomial terms, shared by the calculators of both families and by
// the fast searches.
//
// Every sum is written once, over a source of b(x; n, p) and F(x; n, p): the
// kernels themselves (BinomialKernels) or a table of what they return
// (BinomialTable). A fast search that sums table entries therefore runs the
// very operations of the calculator, in the same order, and gets the same
// double.
#ifndef TARNWICK_BINOMIAL_SUMS_H
#define TARNWICK_BINOMIAL_SUMS_H

#include <scythestat/distributions.h>

#include <algorithm>
#include <cstdint>

namespace tarnwick {

// P(X <= x) for X ~ Binomial(n, p), x given as a signed count: 0 below 0.
inline double binomial_cdf(std::int64_t x, unsigned int n, double p) {
  return scythe::pbinom(static_cast<double>(x), n, p);
}

// The kernels at one rate, evaluated afresh at every call.
class BinomialKernels {
 public:
  explicit BinomialKernels(double p) : p_(p) {}
  double mass(unsigned int n, std::int64_t x) const {
    return scythe::dbinom(static_cast<double>(x), n, p_);
  }
  double cdf(unsigned int n, std::int64_t x) const { return binomial_cdf(x, n, p_); }

 private:
  double p_;
};

// The sum of b(x; n, p) over x = first, ..., last in ascending order, from
// 0; 0 when first > last.
//
// Terms with x > n are exactly 0.0 for every p, a NaN included (the mass
// function returns 0.0 there before it looks at p), and adding 0.0 leaves
// such a sum unchanged, so the loop stops at n. It still evaluates the first
// term, whose range test on p must run. The index is 64-bit, so the sum ends
// for every 32-bit limit, 4294967295 included.
template <class Rate, class Count>
double ascending_mass_sum(const Rate& rate, Count n, std::int64_t first,
                          std::int64_t last) {
  double sum = 0;
  if (first > last) return sum;
  sum += rate.mass(n, first);
  const std::int64_t end = std::min<std::int64_t>(last, n);
  for (std::int64_t x = first + 1; x <= end; ++x) sum += rate.mass(n, x);
  return sum;
}

inline double mass_sum(unsigned int n, std::int64_t first, std::int64_t last,
                       double p) {
  return ascending_mass_sum(BinomialKernels(p), n, first, last);
}

// A subgroup's continue window, P(lo <= X <= hi - 1): its stage-1
// responses reach its stage-1 boundary lo but not its final boundary hi.
// An empty window is 0 without looking at the rate.
template <class Rate, class Count>
double continue_probability(const Rate& rate, Count n, std::int64_t lo, std::int64_t hi) {
  if (lo >= hi) return 0;
  return ascending_mass_sum(rate, n, lo, hi - 1);
}

// The last stage-1 count of n patients that leaves a subgroup undecided
// when s responses at stage 1 decide it: s - 1, at most n.
inline std::int64_t last_undecided(unsigned int n, std::int64_t s) {
  return std::min<std::int64_t>(n, s - 1);
}

// P(X >= s): at least s responses among n patients, as 1 - F(s - 1; n).
template <class Rate>
double at_least(const Rate& rate, unsigned int n, std::int64_t s) {
  return 1 - rate.cdf(n, s - 1);
}

// The term of stage-1 count i in a two-stage pass probability: i responses
// among na patients, and at least s - i more among nb. F is evaluated
// before b, so a rate outside [0, 1] is reported by the distribution
// function.
template <class Rate, class Count>
double pass_term(const Rate& rate, Count na, Count nb, std::int64_t i,
                 std::int64_t s) {
  const double cdf = rate.cdf(nb, s - i - 1);
  const double mass = rate.mass(na, i);
  return mass * (1 - cdf);
}

// The sum of pass_term over i = first, ..., last, ascending.
template <class Rate, class Count>
double pass_sum(const Rate& rate, Count na, Count nb, std::int64_t first,
                std::int64_t last, std::int64_t s) {
  double sum = 0;
  for (std::int64_t i = first; i <= last; ++i) sum += pass_term(rate, na, nb, i, s);
  return sum;
}

// The sum over i = first, ..., last, ascending, of b(i; na) F(s - i - 1; nb):
// i responses among na patients and fewer than s over both stages. F is
// evaluated before b.
template <class Rate, class Count>
double below_sum(const Rate& rate, Count na, Count nb, std::int64_t first,
                 std::int64_t last, std::int64_t s) {
  double sum = 0;
  for (std::int64_t i = first; i <= last; ++i) {
    const double cdf = rate.cdf(nb, s - i - 1);
    const double mass = rate.mass(na, i);
    sum += mass * cdf;
  }
  return sum;
}

// pass_sum under the rates pa and pb at once, the kernels of one i run in
// the order F under pa, b under pa, F under pb, b under pb.
struct PassSums {
  double under_pa;
  double under_pb;
};

inline PassSums pass_sums(unsigned int na, unsigned int nb, std::int64_t first,
                          std::int64_t last, std::int64_t s, double pa,
                          double pb) {
  const BinomialKernels a(pa), b(pb);
  PassSums sums{0, 0};
  for (std::int64_t i = first; i <= last; ++i) {
    sums.under_pa += pass_term(a, na, nb, i, s);
    sums.under_pb += pass_term(b, na, nb, i, s);
  }
  return sums;
}

}  // namespace tarnwick

#endif
