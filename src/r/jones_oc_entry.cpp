// Djones_oc: the operating characteristics of one given Jones design, for
// the R function jones_oc() and the power curves of plot().
//
// The figures are formed as the search forms them for a candidate, from
// the same calculators, so that for a design the search reports they agree
// with its figures.
#include <algorithm>

#include "r_host.h"
#include "search_frame.h"
#include "tarnwick.h"

void Djones_oc(double* p0, double* p1, double* p2, int* n11, int* n21,
               int* r11, int* r21, int* n12, int* n22, int* r1, int* r2,
               int* n22s, int* r2s, double* typeI_error, double* power,
               double* power1, double* power2, double* PET, double* EN,
               double* prob_both, double* prob_alone) {
  // A negative count would reach the calculators near 2^32 and sum for
  // minutes; it describes no design, so nothing is computed or written.
  for (const int* count : {n11, n21, r11, r21, n12, n22, r1, r2, n22s, r2s})
    if (*count < 0) return;

  tarnwick::SearchOutcome outcome;
  // The lambda's matrices are released before finish_call() may leave the
  // call by a jump.
  tarnwick::run_guarded(outcome, [&] {
    const unsigned int u_n11 = static_cast<unsigned int>(*n11);
    const unsigned int u_n21 = static_cast<unsigned int>(*n21);
    const unsigned int u_r11 = static_cast<unsigned int>(*r11);
    const unsigned int u_r21 = static_cast<unsigned int>(*r21);
    const unsigned int u_n12 = static_cast<unsigned int>(*n12);
    const unsigned int u_n22 = static_cast<unsigned int>(*n22);
    const unsigned int u_r1 = static_cast<unsigned int>(*r1);
    const unsigned int u_r2 = static_cast<unsigned int>(*r2);
    const unsigned int u_n22s = static_cast<unsigned int>(*n22s);
    const unsigned int u_r2s = static_cast<unsigned int>(*r2s);

    const double stop = PET_calc_jones(u_n11, u_n21, u_r11, u_r21, *p0);
    const double both = EN1_sum_calc_jones(u_n11, u_r11, u_n21, *p0);
    const double alone = EN2_sum_calc_jones(u_n21, u_r21, u_n11, u_r11, *p0);

    const scythe::Matrix<double> M1 =
        R1_calc_jones(u_n11, u_n12, u_r11, u_r1, *p0, *p1);
    const scythe::Matrix<double> M2 = R2_calc_jones(
        u_n11, u_n21, u_n12, u_n22, u_r11, u_r2, u_r1, *p0, *p2);
    const scythe::Matrix<double> M3 =
        R3_calc_jones(u_n11, u_n21, u_n22s, u_r11, u_r21, u_r2s, *p0, *p2);

    // Sizes in double: the sums of two R integers may exceed an int.
    const double S = static_cast<double>(*n11) + static_cast<double>(*n21);
    const double n2both = static_cast<double>(*n12) + static_cast<double>(*n22);
    *typeI_error = M1(0) + M2(0) + M3(0);
    *power1 = M1(1);
    *power2 = M2(1) + M3(1);
    *power = std::min(M1(1), M2(1) + M3(1));
    *PET = stop;
    *prob_both = both;
    *prob_alone = alone;
    *EN = S * stop + (S + n2both) * both +
          (S + static_cast<double>(*n22s)) * alone;
  });
  tarnwick::finish_call(&outcome);
}
