#include "jones_oc.h"

#include <algorithm>

#include "tarnwick.h"

namespace tarnwick {

DesignFigures jones_figures(const StageDesign& d, double p0, double p1, double p2) {
  const unsigned int u_n11 = static_cast<unsigned int>(d.n11);
  const unsigned int u_n21 = static_cast<unsigned int>(d.n21);
  const unsigned int u_r11 = static_cast<unsigned int>(d.r11);
  const unsigned int u_r21 = static_cast<unsigned int>(d.r21);
  const unsigned int u_n12 = static_cast<unsigned int>(d.n12);
  const unsigned int u_n22 = static_cast<unsigned int>(d.n22);
  const unsigned int u_r1 = static_cast<unsigned int>(d.r1);
  const unsigned int u_r2 = static_cast<unsigned int>(d.r2);
  const unsigned int u_n22s = static_cast<unsigned int>(d.n22s);
  const unsigned int u_r2s = static_cast<unsigned int>(d.r2s);

  const double stop = PET_calc_jones(u_n11, u_n21, u_r11, u_r21, p0);
  const double both = EN1_sum_calc_jones(u_n11, u_r11, u_n21, p0);
  const double alone = EN2_sum_calc_jones(u_n21, u_r21, u_n11, u_r11, p0);

  const scythe::Matrix<double> R1 = R1_calc_jones(u_n11, u_n12, u_r11, u_r1, p0, p1);
  const scythe::Matrix<double> R2 =
      R2_calc_jones(u_n11, u_n21, u_n12, u_n22, u_r11, u_r2, u_r1, p0, p2);
  const scythe::Matrix<double> R3 =
      R3_calc_jones(u_n11, u_n21, u_n22s, u_r11, u_r21, u_r2s, p0, p2);

  // Sizes in double: the sums of two R integers may exceed an int.
  const double S = static_cast<double>(d.n11) + static_cast<double>(d.n21);
  const double n2both = static_cast<double>(d.n12) + static_cast<double>(d.n22);
  DesignFigures f;
  f.typeI_error = R1(0) + R2(0) + R3(0);
  f.power1 = R1(1);
  f.power2 = R2(1) + R3(1);
  f.power = std::min(R1(1), R2(1) + R3(1));
  f.PET = stop;
  f.prob_both = both;
  f.prob_alone = alone;
  f.EN = S * stop + (S + n2both) * both + (S + static_cast<double>(d.n22s)) * alone;
  return f;
}

}  // namespace tarnwick
