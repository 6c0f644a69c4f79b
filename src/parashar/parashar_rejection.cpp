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
#include <algorithm>

#include "binomial_sums.h"
#include "tarnwick.h"

using tarnwick::binomial_cdf;
using tarnwick::pass_sums;
using tarnwick::PassSums;
using tarnwick::below_sum;
using tarnwick::BinomialKernels;

namespace {

scythe::Matrix<double> zero_pair() { return scythe::Matrix<double>(1, 2, true, 0.0); }

std::int64_t last_undecided(unsigned int n, unsigned int s) {
  return std::min<std::int64_t>(n, std::int64_t{s} - 1);
}

// The pass probability of a subgroup of stage-1 size n and final boundary
// s at rate p: decided at stage 1 (at least s responses), or passing
// later with probability `later`.
double passes(std::int64_t s_below, unsigned int n, double p, double later) {
  return (1 - binomial_cdf(s_below, n, p)) + later;
}

}  // namespace

scythe::Matrix<double> R1_calc_parashar(const unsigned int& n11,
                                        const unsigned int& n12,
                                        const unsigned int& r11,
                                        const unsigned int& r1,
                                        const double& pa, const double& pb) {
  scythe::Matrix<double> result = zero_pair();
  // Only the stage-1 counts that stage 1 leaves undecided, below r1.
  const PassSums sub1 =
      pass_sums(n11, n12, r11, last_undecided(n11, r1), r1, pa, pb);
  const std::int64_t r1_below = std::int64_t{r1} - 1;
  result(0) = passes(r1_below, n11, pa, sub1.under_pa);
  result(1) = passes(r1_below, n11, pb, sub1.under_pb);
  return result;
}

scythe::Matrix<double> R2_calc_parashar(const unsigned int& n11,
                                        const unsigned int& n12,
                                        const unsigned int& N2,
                                        const unsigned int& r11,
                                        const unsigned int& r2,
                                        const unsigned int& r1,
                                        const double& pa, const double& pb) {
  scythe::Matrix<double> result = zero_pair();
  const std::int64_t hi = last_undecided(n11, r1);
  // Subgroup 1 goes on to stage 2 and ends below r1, under pa only.
  const double sub1_below =
      below_sum(BinomialKernels(pa), n11, n12, r11, hi, r1);
  const std::int64_t r2_below = std::int64_t{r2} - 1;
  result(0) = (1 - binomial_cdf(r2_below, N2, pa)) * sub1_below;
  result(1) = (1 - binomial_cdf(r2_below, N2, pb)) * sub1_below;
  return result;
}

scythe::Matrix<double> R3_calc_parashar(const unsigned int& n11,
                                        const unsigned int& n21,
                                        const unsigned int& n22s,
                                        const unsigned int& r11,
                                        const unsigned int& r21,
                                        const unsigned int& r2s,
                                        const double& pa, const double& pb) {
  scythe::Matrix<double> result = zero_pair();
  const PassSums sub2 =
      pass_sums(n21, n22s, r21, last_undecided(n21, r2s), r2s, pa, pb);
  const std::int64_t r11_below = std::int64_t{r11} - 1;
  const std::int64_t r2s_below = std::int64_t{r2s} - 1;
  // g, the chance that subgroup 1 stops for futility, is evaluated afresh
  // for each element, before that element's own end term.
  const double sub1_fails_a = binomial_cdf(r11_below, n11, pa);
  result(0) = passes(r2s_below, n21, pa, sub2.under_pa) * sub1_fails_a;
  const double sub1_fails_b = binomial_cdf(r11_below, n11, pa);
  result(1) = passes(r2s_below, n21, pb, sub2.under_pb) * sub1_fails_b;
  return result;
}
