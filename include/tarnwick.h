// The exported surface of the tarnwick library: the probability calculators
// of both design families and SDtol. The .C entry points, which only the R
// seam (src/r/) defines, are declared in tarnwick_entries.h.
//
// The library is compiled with hidden visibility; everything declared here
// and there is marked visible and nothing else is.
#ifndef TARNWICK_H
#define TARNWICK_H

#include <scythestat/matrix.h>

#define TARNWICK_EXPORT __attribute__((visibility("default")))

extern "C" {
// Part of the exported surface only; the library itself does not read it.
TARNWICK_EXPORT extern const double SDtol;
}

// Jones design: probabilities of the stage-1 branches under one rate p.
TARNWICK_EXPORT double PET_calc_jones(const unsigned int& n11, const unsigned int& n21,
                                      const unsigned int& r11, const unsigned int& r21,
                                      const double& p);
TARNWICK_EXPORT double EN1_sum_calc_jones(const unsigned int& n11, const unsigned int& r11,
                                          const unsigned int& n21, const double& p);
TARNWICK_EXPORT double EN2_sum_calc_jones(const unsigned int& n21, const unsigned int& r21,
                                          const unsigned int& n11, const unsigned int& r11,
                                          const double& p);

// Parashar design: the probability P(r <= X <= s - 1) that a subgroup of
// stage-1 size n goes on to stage 2, under one rate p; subgroup 1 with
// (n11, r11, r1), subgroup 2 going on alone with (n21, r21, r2s).
using continue_calculator = double(const unsigned int& n, const unsigned int& r,
                                   const unsigned int& s, const double& p);
TARNWICK_EXPORT continue_calculator EN1_sum_calc_parashar;
TARNWICK_EXPORT continue_calculator EN2_sum_calc_parashar;

// Rejection probabilities, [0] under pa, [1] under pb. R1 (subgroup 1 is
// declared active) and R3 (subgroup 2 is, going on alone) take the same
// arguments in both families.
using R1_calculator = scythe::Matrix<double>(const unsigned int& n11, const unsigned int& n12,
                                             const unsigned int& r11, const unsigned int& r1,
                                             const double& pa, const double& pb);
using R3_calculator = scythe::Matrix<double>(const unsigned int& n11, const unsigned int& n21,
                                             const unsigned int& n22s, const unsigned int& r11,
                                             const unsigned int& r21, const unsigned int& r2s,
                                             const double& pa, const double& pb);
TARNWICK_EXPORT R1_calculator R1_calc_jones;
TARNWICK_EXPORT R3_calculator R3_calc_jones;
TARNWICK_EXPORT R1_calculator R1_calc_parashar;
TARNWICK_EXPORT R3_calculator R3_calc_parashar;

// R2, subgroup 2 declared active beside a subgroup 1 that goes on but is
// not: Jones takes subgroup 2's two stage sizes, Parashar their total N2.
TARNWICK_EXPORT scythe::Matrix<double> R2_calc_jones(
    const unsigned int& n11, const unsigned int& n21, const unsigned int& n12,
    const unsigned int& n22, const unsigned int& r11, const unsigned int& r2,
    const unsigned int& r1, const double& pa, const double& pb);
TARNWICK_EXPORT scythe::Matrix<double> R2_calc_parashar(
    const unsigned int& n11, const unsigned int& n12, const unsigned int& N2,
    const unsigned int& r11, const unsigned int& r2, const unsigned int& r1,
    const double& pa, const double& pb);

#endif
