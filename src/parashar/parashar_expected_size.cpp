// Probabilities that a Parashar subgroup goes on to stage 2: its stage-1
// responses lie in [lo, hi - 1], between its stage-1 boundary and its final
// boundary minus one; and the chance that the trial ends after stage 1.
#include "parashar_expected_size.h"

#include "binomial_sums.h"
#include "tarnwick.h"

using tarnwick::BinomialKernels;
using tarnwick::continue_probability;

double EN1_sum_calc_parashar(const unsigned int& n11, const unsigned int& r11,
                             const unsigned int& r1, const double& p) {
  return continue_probability(BinomialKernels(p), n11, r11, r1);
}

double EN2_sum_calc_parashar(const unsigned int& n21, const unsigned int& r21,
                             const unsigned int& r2s, const double& p) {
  return continue_probability(BinomialKernels(p), n21, r21, r2s);
}

double tarnwick::parashar_pet(double below_r1, double s1, double below_r2s,
                              double below_r21) {
  return (1 - below_r1) + s1 * (1 - below_r2s + below_r21);
}
