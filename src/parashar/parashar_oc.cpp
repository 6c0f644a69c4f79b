#include "parashar_oc.h"

#include <algorithm>
#include <cstdint>

#include "binomial_sums.h"
#include "parashar_expected_size.h"
#include "tarnwick.h"

namespace tarnwick {

DesignFigures parashar_figures(const StageDesign& d, double p0, double p1, double p2) {
  const unsigned int u_n11 = static_cast<unsigned int>(d.n11);
  const unsigned int u_n21 = static_cast<unsigned int>(d.n21);
  const unsigned int u_r11 = static_cast<unsigned int>(d.r11);
  const unsigned int u_r21 = static_cast<unsigned int>(d.r21);
  const unsigned int u_n12 = static_cast<unsigned int>(d.n12);
  const unsigned int u_r1 = static_cast<unsigned int>(d.r1);
  const unsigned int u_r2 = static_cast<unsigned int>(d.r2);
  const unsigned int u_n22s = static_cast<unsigned int>(d.n22s);
  const unsigned int u_r2s = static_cast<unsigned int>(d.r2s);
  // R2 takes subgroup 2's total over both stages; an R caller keeps it
  // within an int.
  const unsigned int u_N2 = static_cast<unsigned int>(std::int64_t{d.n21} + d.n22);

  const scythe::Matrix<double> R1 = R1_calc_parashar(u_n11, u_n12, u_r11, u_r1, p0, p1);
  // The calculators named EN1 and EN2 give probabilities: that both
  // subgroups go on, and that subgroup 2 goes on when subgroup 1 stops.
  const double both_go_on = EN1_sum_calc_parashar(u_n11, u_r11, u_r1, p0);
  const scythe::Matrix<double> R2 =
      R2_calc_parashar(u_n11, u_n12, u_N2, u_r11, u_r2, u_r1, p0, p2);
  const scythe::Matrix<double> R3 =
      R3_calc_parashar(u_n11, u_n21, u_n22s, u_r11, u_r21, u_r2s, p0, p2);
  const double alone_goes_on = EN2_sum_calc_parashar(u_n21, u_r21, u_r2s, p0);

  // Subgroup 1 stops for futility after stage 1.
  const double s1 = binomial_cdf(std::int64_t{d.r11} - 1, u_n11, p0);
  const double stage1_total = static_cast<double>(d.n11) + static_cast<double>(d.n21);
  const double v =
      (static_cast<double>(d.n12) + static_cast<double>(d.n22)) * both_go_on + stage1_total;

  DesignFigures f;
  f.typeI_error = R1(0) + R2(0) + R3(0);
  f.power1 = R1(1);
  f.power2 = R2(1) + R3(1);
  f.power = std::min(R1(1), R2(1) + R3(1));
  f.EN = s1 * static_cast<double>(d.n22s) * alone_goes_on + v;
  // The trial stops after stage 1 when subgroup 1 is decided at once, or
  // when it fails and subgroup 2 is decided at once either way.
  f.PET = parashar_pet(binomial_cdf(std::int64_t{d.r1} - 1, u_n11, p0), s1,
                       binomial_cdf(std::int64_t{d.r2s} - 1, u_n21, p0),
                       binomial_cdf(std::int64_t{d.r21} - 1, u_n21, p0));
  f.prob_both = both_go_on;
  f.prob_alone = s1 * alone_goes_on;
  return f;
}

}  // namespace tarnwick
