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

namespace {

scythe::Matrix<double> zero_pair() { return scythe::Matrix<double>(1, 2, true, 0.0); }

}  // namespace

scythe::Matrix<double> R1_calc_jones(const unsigned int& n11,
                                     const unsigned int& n12,
                                     const unsigned int& r11,
                                     const unsigned int& r1, const double& pa,
                                     const double& pb) {
  scythe::Matrix<double> result = zero_pair();
  double sum_a = 0;
  double sum_b = 0;
  for (std::int64_t i = r11; i <= n11; ++i) {
    const std::int64_t x = std::int64_t{r1} - i - 1;
    const double cdf_a = binomial_cdf(x, n12, pa);
    const double mass_a = scythe::dbinom(static_cast<double>(i), n11, pa);
    const double cdf_b = binomial_cdf(x, n12, pb);
    const double mass_b = scythe::dbinom(static_cast<double>(i), n11, pb);
    sum_a += mass_a * (1 - cdf_a);
    sum_b += mass_b * (1 - cdf_b);
  }
  result(0) = sum_a;
  result(1) = sum_b;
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
  double sub1_below = 0;
  for (std::int64_t i = r11; i <= n11; ++i) {
    const double cdf = binomial_cdf(std::int64_t{r1} - i - 1, n12, pa);
    const double mass = scythe::dbinom(static_cast<double>(i), n11, pa);
    sub1_below += mass * cdf;
  }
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
  double sum_a = 0;
  double sum_b = 0;
  for (std::int64_t i = r21; i <= n21; ++i) {
    const std::int64_t x = std::int64_t{r2s} - i - 1;
    const double cdf_a = binomial_cdf(x, n22s, pa);
    const double mass_a = scythe::dbinom(static_cast<double>(i), n21, pa);
    const double cdf_b = binomial_cdf(x, n22s, pb);
    const double mass_b = scythe::dbinom(static_cast<double>(i), n21, pb);
    sum_a += mass_a * (1 - cdf_a);
    sum_b += mass_b * (1 - cdf_b);
  }
  const double sub1_fails = binomial_cdf(std::int64_t{r11} - 1, n11, pa);
  result(0) = sub1_fails * sum_a;
  result(1) = sub1_fails * sum_b;
  return result;
}
