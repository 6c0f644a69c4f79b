// The three rejection probabilities of a Parashar design, each under the
// null rate pa ([0]) and the alternative rate pb ([1]).
//
// A subgroup whose stage-1 responses reach its final boundary s is decided
// at stage 1, so its pass probability is 1 - F(s - 1) plus a sum over the
// stage-1 counts below s. Within one term the distribution function is
// evaluated before the mass function under the same rate, so a rate outside
// [0, 1] is reported by pbinom ("p not in [0,1]"). Every call evaluates its
// end terms, so both rates are always tested. Indices and boundaries minus
// one are 64-bit and signed: a boundary of 0 gives an empty sum.
#include "binomial_sums.h"
#include "rejection_pair.h"
#include "tarnwick.h"

using tarnwick::at_least;
using tarnwick::BinomialKernels;
using tarnwick::last_undecided;
using tarnwick::pass_sums;
using tarnwick::PassSums;

namespace {

// The pass probability of a subgroup of stage-1 size n and final boundary
// s under the rates pa and pb: decided at stage 1 (at least s responses),
// or passing later with the probabilities `later`.
scythe::Matrix<double> passes(unsigned int n, unsigned int s, double pa, double pb,
                              const PassSums& later) {
  const double under_pa = at_least(BinomialKernels(pa), n, s) + later.under_pa;
  const double under_pb = at_least(BinomialKernels(pb), n, s) + later.under_pb;
  return tarnwick::rejection_pair(under_pa, under_pb);
}

}  // namespace

scythe::Matrix<double> R1_calc_parashar(const unsigned int& n11, const unsigned int& n12,
                                        const unsigned int& r11, const unsigned int& r1,
                                        const double& pa, const double& pb) {
  // Only the stage-1 counts that stage 1 leaves undecided, below r1.
  return passes(n11, r1, pa, pb, pass_sums(n11, n12, r11, last_undecided(n11, r1), r1, pa, pb));
}

scythe::Matrix<double> R2_calc_parashar(const unsigned int& n11, const unsigned int& n12,
                                        const unsigned int& N2, const unsigned int& r11,
                                        const unsigned int& r2, const unsigned int& r1,
                                        const double& pa, const double& pb) {
  // Subgroup 1 goes on to stage 2 and ends below r1, under pa only.
  const double sub1_below =
      tarnwick::below_sum(BinomialKernels(pa), n11, n12, r11, last_undecided(n11, r1), r1);
  return tarnwick::subgroup2_beside_pair(sub1_below, N2, r2, pa, pb);
}

scythe::Matrix<double> R3_calc_parashar(const unsigned int& n11, const unsigned int& n21,
                                        const unsigned int& n22s, const unsigned int& r11,
                                        const unsigned int& r21, const unsigned int& r2s,
                                        const double& pa, const double& pb) {
  const PassSums sub2 =
      pass_sums(n21, n22s, r21, last_undecided(n21, r2s), r2s, pa, pb);
  const std::int64_t r11_below = std::int64_t{r11} - 1;
  // g, the chance that subgroup 1 stops for futility, is evaluated afresh
  // for each element, before that element's own end term.
  const double sub1_fails_a = tarnwick::binomial_cdf(r11_below, n11, pa);
  const double under_pa = (at_least(BinomialKernels(pa), n21, r2s) + sub2.under_pa) * sub1_fails_a;
  const double sub1_fails_b = tarnwick::binomial_cdf(r11_below, n11, pa);
  const double under_pb = (at_least(BinomialKernels(pb), n21, r2s) + sub2.under_pb) * sub1_fails_b;
  return tarnwick::rejection_pair(under_pa, under_pb);
}
