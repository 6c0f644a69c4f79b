#include "parashar_oc.h"

#include <cstdint>

#include "binomial_sums.h"
#include "parashar_expected_size.h"
#include "tarnwick.h"

namespace tarnwick {

double parashar_expected_size(const StageDesign& d, double s1, double both_go_on,
                              double alone_goes_on) {
  // Grouped as the searches group it (not as Jones's EN is): another
  // grouping changes the last bit.
  const double stage1_total = static_cast<double>(d.n11) + static_cast<double>(d.n21);
  const double v =
      (static_cast<double>(d.n12) + static_cast<double>(d.n22)) * both_go_on + stage1_total;
  return s1 * static_cast<double>(d.n22s) * alone_goes_on + v;
}

DesignFigures parashar_figures(const StageDesign& d, double p0, double p1, double p2) {
  const CalculatorCounts c(d);
  const scythe::Matrix<double> R1 = R1_calc_parashar(c.n11, c.n12, c.r11, c.r1, p0, p1);
  // The calculators named EN1 and EN2 give probabilities: that both
  // subgroups go on, and that subgroup 2 goes on when subgroup 1 stops.
  const double both_go_on = EN1_sum_calc_parashar(c.n11, c.r11, c.r1, p0);
  const scythe::Matrix<double> R2 =
      R2_calc_parashar(c.n11, c.n12, c.N2(), c.r11, c.r2, c.r1, p0, p2);
  const scythe::Matrix<double> R3 =
      R3_calc_parashar(c.n11, c.n21, c.n22s, c.r11, c.r21, c.r2s, p0, p2);
  const double alone_goes_on = EN2_sum_calc_parashar(c.n21, c.r21, c.r2s, p0);

  // Subgroup 1 stops for futility after stage 1.
  const double s1 = binomial_cdf(std::int64_t{d.r11} - 1, c.n11, p0);

  DesignFigures f;
  set_error_and_power(f, R1, R2, R3);
  f.EN = parashar_expected_size(d, s1, both_go_on, alone_goes_on);
  // The trial stops after stage 1 when subgroup 1 is decided at once, or
  // when it fails and subgroup 2 is decided at once either way.
  f.PET = parashar_pet(binomial_cdf(std::int64_t{d.r1} - 1, c.n11, p0), s1,
                       binomial_cdf(std::int64_t{d.r2s} - 1, c.n21, p0),
                       binomial_cdf(std::int64_t{d.r21} - 1, c.n21, p0));
  f.prob_both = both_go_on;
  f.prob_alone = s1 * alone_goes_on;
  return f;
}

}  // namespace tarnwick
