#include "jones_oc.h"

#include "tarnwick.h"

namespace tarnwick {

double jones_expected_size(const StageDesign& d, double stop, double both, double alone) {
  // Sizes in double: the sums of two R integers may exceed an int. The
  // terms are added in the search's order (Parashar's EN has its own), so
  // that every report of a design gives the same double.
  const double S = static_cast<double>(d.n11) + static_cast<double>(d.n21);
  const double n2both = static_cast<double>(d.n12) + static_cast<double>(d.n22);
  return S * stop + (S + n2both) * both + (S + static_cast<double>(d.n22s)) * alone;
}

DesignFigures jones_figures(const StageDesign& d, double p0, double p1, double p2) {
  const CalculatorCounts c(d);
  const double stop = PET_calc_jones(c.n11, c.n21, c.r11, c.r21, p0);
  const double both = EN1_sum_calc_jones(c.n11, c.r11, c.n21, p0);
  const double alone = EN2_sum_calc_jones(c.n21, c.r21, c.n11, c.r11, p0);

  const scythe::Matrix<double> R1 = R1_calc_jones(c.n11, c.n12, c.r11, c.r1, p0, p1);
  const scythe::Matrix<double> R2 =
      R2_calc_jones(c.n11, c.n21, c.n12, c.n22, c.r11, c.r2, c.r1, p0, p2);
  const scythe::Matrix<double> R3 =
      R3_calc_jones(c.n11, c.n21, c.n22s, c.r11, c.r21, c.r2s, p0, p2);

  DesignFigures f;
  set_error_and_power(f, R1, R2, R3);
  f.PET = stop;
  f.prob_both = both;
  f.prob_alone = alone;
  f.EN = jones_expected_size(d, stop, both, alone);
  return f;
}

}  // namespace tarnwick
