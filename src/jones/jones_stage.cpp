// Probabilities of the three stage-1 branches of a Jones design.
#include "binomial_sums.h"
#include "tarnwick.h"

using tarnwick::mass_sum;

// P(X11 <= r11 - 1) * P(X21 <= r21 - 1): both subgroups fail stage 1.
double PET_calc_jones(const unsigned int& n11, const unsigned int& n21,
                      const unsigned int& r11, const unsigned int& r21,
                      const double& p) {
  const double sub1_fails = mass_sum(n11, 0, std::int64_t{r11} - 1, p);
  const double sub2_fails = mass_sum(n21, 0, std::int64_t{r21} - 1, p);
  return sub1_fails * sub2_fails;
}

// P(X11 >= r11), times the total mass of X21 that this branch leaves free.
// The total is summed term by term rather than taken as 1, so that p is
// always tested.
double EN1_sum_calc_jones(const unsigned int& n11, const unsigned int& r11,
                          const unsigned int& n21, const double& p) {
  const double sub1_passes = mass_sum(n11, r11, n11, p);
  const double sub2_total = mass_sum(n21, 0, n21, p);
  return sub1_passes * sub2_total;
}

// P(X11 <= r11 - 1) * P(X21 >= r21): subgroup 2 continues alone.
double EN2_sum_calc_jones(const unsigned int& n21, const unsigned int& r21,
                          const unsigned int& n11, const unsigned int& r11,
                          const double& p) {
  const double sub1_fails = mass_sum(n11, 0, std::int64_t{r11} - 1, p);
  const double sub2_passes = mass_sum(n21, r21, n21, p);
  return sub1_fails * sub2_passes;
}
