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
TARNWICK_EXPORT double PET_calc_jones(const unsigned int& n11,
                                      const unsigned int& n21,
                                      const unsigned int& r11,
                                      const unsigned int& r21, const double& p);
TARNWICK_EXPORT double EN1_sum_calc_jones(const unsigned int& n11,
                                          const unsigned int& r11,
                                          const unsigned int& n21,
                                          const double& p);
TARNWICK_EXPORT double EN2_sum_calc_jones(const unsigned int& n21,
                                          const unsigned int& r21,
                                          const unsigned int& n11,
                                          const unsigned int& r11,
                                          const double& p);

// Jones design: rejection probabilities, [0] under pa, [1] under pb.
TARNWICK_EXPORT scythe::Matrix<double> R1_calc_jones(
    const unsigned int& n11, const unsigned int& n12, const unsigned int& r11,
    const unsigned int& r1, const double& pa, const double& pb);
TARNWICK_EXPORT scythe::Matrix<double> R2_calc_jones(
    const unsigned int& n11, const unsigned int& n21, const unsigned int& n12,
    const unsigned int& n22, const unsigned int& r11, const unsigned int& r2,
    const unsigned int& r1, const double& pa, const double& pb);
TARNWICK_EXPORT scythe::Matrix<double> R3_calc_jones(
    const unsigned int& n11, const unsigned int& n21, const unsigned int& n22s,
    const unsigned int& r11, const unsigned int& r21, const unsigned int& r2s,
    const double& pa, const double& pb);

// Parashar design: probability that a subgroup goes on to stage 2.
TARNWICK_EXPORT double EN1_sum_calc_parashar(const unsigned int& n11,
                                             const unsigned int& r11,
                                             const unsigned int& r1,
                                             const double& p);
TARNWICK_EXPORT double EN2_sum_calc_parashar(const unsigned int& n21,
                                             const unsigned int& r21,
                                             const unsigned int& r2s,
                                             const double& p);

// Parashar design: rejection probabilities, [0] under pa, [1] under pb.
TARNWICK_EXPORT scythe::Matrix<double> R1_calc_parashar(
    const unsigned int& n11, const unsigned int& n12, const unsigned int& r11,
    const unsigned int& r1, const double& pa, const double& pb);
TARNWICK_EXPORT scythe::Matrix<double> R2_calc_parashar(
    const unsigned int& n11, const unsigned int& n12, const unsigned int& N2,
    const unsigned int& r11, const unsigned int& r2, const unsigned int& r1,
    const double& pa, const double& pb);
TARNWICK_EXPORT scythe::Matrix<double> R3_calc_parashar(
    const unsigned int& n11, const unsigned int& n21, const unsigned int& n22s,
    const unsigned int& r11, const unsigned int& r21, const unsigned int& r2s,
    const double& pa, const double& pb);

#endif
