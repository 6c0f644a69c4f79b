// Dparashar_oc: the operating characteristics of one given Parashar design,
// for the R function parashar_oc() and the power curves of plot().
//
// The figures are formed as the search forms them for an accepted
// candidate, from the same calculators and binomial distribution function,
// so that for a design the search reports they agree with its figures.
#include <algorithm>
#include <cstdint>

#include "binomial_sums.h"
#include "parashar_expected_size.h"
#include "r_host.h"
#include "search_frame.h"
#include "tarnwick.h"

void Dparashar_oc(double* p0, double* p1, double* p2, int* n11, int* n21,
                  int* r11, int* r21, int* n12, int* n22, int* r1, int* r2,
                  int* n22s, int* r2s, double* typeI_error, double* power,
                  double* power1, double* power2, double* PET, double* EN,
                  double* prob_both, double* prob_alone) {
  tarnwick::SearchOutcome outcome;
  // The lambda's matrices are released before finish_call() may leave the
  // call by a jump.
  tarnwick::run_guarded(outcome, [&] {
    using tarnwick::binomial_cdf;
    const unsigned int u_n11 = static_cast<unsigned int>(*n11);
    const unsigned int u_n21 = static_cast<unsigned int>(*n21);
    const unsigned int u_r11 = static_cast<unsigned int>(*r11);
    const unsigned int u_r21 = static_cast<unsigned int>(*r21);
    const unsigned int u_n12 = static_cast<unsigned int>(*n12);
    const unsigned int u_r1 = static_cast<unsigned int>(*r1);
    const unsigned int u_r2 = static_cast<unsigned int>(*r2);
    const unsigned int u_n22s = static_cast<unsigned int>(*n22s);
    const unsigned int u_r2s = static_cast<unsigned int>(*r2s);
    // R2 takes subgroup 2's total over both stages; an R caller keeps it
    // within an int.
    const unsigned int u_N2 =
        static_cast<unsigned int>(std::int64_t{*n21} + *n22);

    const scythe::Matrix<double> R1 =
        R1_calc_parashar(u_n11, u_n12, u_r11, u_r1, *p0, *p1);
    const double EN1 = EN1_sum_calc_parashar(u_n11, u_r11, u_r1, *p0);
    const scythe::Matrix<double> R2 =
        R2_calc_parashar(u_n11, u_n12, u_N2, u_r11, u_r2, u_r1, *p0, *p2);
    const scythe::Matrix<double> R3 = R3_calc_parashar(
        u_n11, u_n21, u_n22s, u_r11, u_r21, u_r2s, *p0, *p2);
    const double EN2 = EN2_sum_calc_parashar(u_n21, u_r21, u_r2s, *p0);

    // Subgroup 1 stops for futility after stage 1.
    const double s1 = binomial_cdf(std::int64_t{*r11} - 1, u_n11, *p0);
    const double stage1_total =
        static_cast<double>(*n11) + static_cast<double>(*n21);
    const double v =
        (static_cast<double>(*n12) + static_cast<double>(*n22)) * EN1 +
        stage1_total;

    *typeI_error = R1(0) + R2(0) + R3(0);
    *power1 = R1(1);
    *power2 = R2(1) + R3(1);
    *power = std::min(R1(1), R2(1) + R3(1));
    *EN = s1 * static_cast<double>(*n22s) * EN2 + v;
    // The trial stops after stage 1 when subgroup 1 is decided at once, or
    // when it fails and subgroup 2 is decided at once either way.
    *PET = tarnwick::parashar_pet(binomial_cdf(std::int64_t{*r1} - 1, u_n11, *p0), s1,
                                  binomial_cdf(std::int64_t{*r2s} - 1, u_n21, *p0),
                                  binomial_cdf(std::int64_t{*r21} - 1, u_n21, *p0));
    *prob_both = EN1;
    *prob_alone = s1 * EN2;
  });
  tarnwick::finish_call(&outcome);
}
