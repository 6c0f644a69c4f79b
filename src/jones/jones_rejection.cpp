// The three rejection probabilities of a Jones design, each under the null
// rate pa ([0]) and the alternative rate pb ([1]).
//
// Within one term the distribution function is evaluated before the mass
// function under the same rate, so a rate outside [0, 1] is reported by
// pbinom ("p not in [0,1]"). Indices are 64-bit, so the loops end for every
// 32-bit count, and r - i - 1 is formed with its sign.
#include "binomial_sums.h"
#include "tarnwick.h"

using tarnwick::binomial_cdf;
using tarnwick::pass_sums;
using tarnwick::PassSums;
using tarnwick::below_sum;
using tarnwick::BinomialKernels;

namespace {

scythe::Matrix<double> zero_pair() { return scythe::Matrix<double>(1, 2, true, 0.0); }

}  // namespace

scythe::Matrix<double> R1_calc_jones(const unsigned int& n11,
                                     const unsigned int& n12,
                                     const unsigned int& r11,
                                     const unsigned int& r1, const double& pa,
                                     const double& pb) {
  scythe::Matrix<double> result = zero_pair();
  // Stage-1 counts from r11 up, all of them; the design has no stop for
  // efficacy after stage 1.
  const PassSums sub1 = pass_sums(n11, n12, r11, n11, r1, pa, pb);
  result(0) = sub1.under_pa;
  result(1) = sub1.under_pb;
  return result;
}

scythe::Matrix<double> R2_calc_jones(const unsigned int& n11,
                                     const unsigned int& n21,
                                     const unsigned int& n12,
                                     const unsigned int& n22,
                                     const unsigned int& r11,
                                     const unsigned int& r2,
                                     const unsigned int& r1, const double& pa,
                                     const double& pb) {
  scythe::Matrix<double> result = zero_pair();
  // Subgroup 1 passes stage 1 and ends below r1, under pa only.
  const double sub1_below =
      below_sum(BinomialKernels(pa), n11, n12, r11, n11, r1);
  // The total wraps as an unsigned 32-bit sum, as the counts arrive.
  const unsigned int N2 = n21 + n22;
  const std::int64_t r2_below = std::int64_t{r2} - 1;
  result(0) = (1 - binomial_cdf(r2_below, N2, pa)) * sub1_below;
  result(1) = (1 - binomial_cdf(r2_below, N2, pb)) * sub1_below;
  return result;
}

scythe::Matrix<double> R3_calc_jones(const unsigned int& n11,
                                     const unsigned int& n21,
                                     const unsigned int& n22s,
                                     const unsigned int& r11,
                                     const unsigned int& r21,
                                     const unsigned int& r2s, const double& pa,
                                     const double& pb) {
  scythe::Matrix<double> result = zero_pair();
  const PassSums sub2 = pass_sums(n21, n22s, r21, n21, r2s, pa, pb);
  const double sub1_fails = binomial_cdf(std::int64_t{r11} - 1, n11, pa);
  result(0) = sub1_fails * sub2.under_pa;
  result(1) = sub1_fails * sub2.under_pb;
  return result;
}
