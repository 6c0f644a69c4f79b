// The three rejection probabilities of a Jones design, each under the null
// rate pa ([0]) and the alternative rate pb ([1]).
//
// Within one term the distribution function is evaluated before the mass
// function under the same rate, so a rate outside [0, 1] is reported by
// pbinom ("p not in [0,1]"). Indices are 64-bit, so the loops end for every
// 32-bit count, and r - i - 1 is formed with its sign.
#include "binomial_sums.h"
#include "rejection_pair.h"
#include "tarnwick.h"

using tarnwick::binomial_cdf;
using tarnwick::pass_sums;
using tarnwick::PassSums;
using tarnwick::rejection_pair;

scythe::Matrix<double> R1_calc_jones(const unsigned int& n11, const unsigned int& n12,
                                     const unsigned int& r11, const unsigned int& r1,
                                     const double& pa, const double& pb) {
  // Stage-1 counts from r11 up, all of them; the design has no stop for
  // efficacy after stage 1.
  const PassSums sub1 = pass_sums(n11, n12, r11, n11, r1, pa, pb);
  return rejection_pair(sub1.under_pa, sub1.under_pb);
}

scythe::Matrix<double> R2_calc_jones(const unsigned int& n11, const unsigned int& n21,
                                     const unsigned int& n12, const unsigned int& n22,
                                     const unsigned int& r11, const unsigned int& r2,
                                     const unsigned int& r1, const double& pa,
                                     const double& pb) {
  // Subgroup 1 passes stage 1 and ends below r1, under pa only. The total
  // of subgroup 2 wraps as an unsigned 32-bit sum, as the counts arrive.
  const double sub1_below =
      tarnwick::below_sum(tarnwick::BinomialKernels(pa), n11, n12, r11, n11, r1);
  return tarnwick::subgroup2_beside_pair(sub1_below, n21 + n22, r2, pa, pb);
}

scythe::Matrix<double> R3_calc_jones(const unsigned int& n11, const unsigned int& n21,
                                     const unsigned int& n22s, const unsigned int& r11,
                                     const unsigned int& r21, const unsigned int& r2s,
                                     const double& pa, const double& pb) {
  const PassSums sub2 = pass_sums(n21, n22s, r21, n21, r2s, pa, pb);
  const double sub1_fails = binomial_cdf(std::int64_t{r11} - 1, n11, pa);
  return rejection_pair(sub1_fails * sub2.under_pa, sub1_fails * sub2.under_pb);
}
