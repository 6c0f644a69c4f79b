// The rejection probabilities R1-R3 as both families' calculators return
// them, and the one that both families form alike.
#ifndef TARNWICK_REJECTION_PAIR_H
#define TARNWICK_REJECTION_PAIR_H

#include <scythestat/matrix.h>

#include <cstdint>

#include "binomial_sums.h"

namespace tarnwick {

// A 1 x 2 matrix: [0] under the null rate pa, [1] under the alternative pb.
inline scythe::Matrix<double> rejection_pair(double under_pa, double under_pb) {
  scythe::Matrix<double> result(1, 2, true, 0.0);
  result(0) = under_pa;
  result(1) = under_pb;
  return result;
}

// R2 of either family: subgroup 1 goes on and ends below r1 (sub1_below,
// under pa only, as the calculators have it), and subgroup 2 reaches r2
// among its N2 patients, under pa ([0]) and under pb ([1]).
inline scythe::Matrix<double> subgroup2_beside_pair(double sub1_below, unsigned int N2,
                                                    unsigned int r2, double pa, double pb) {
  const double under_pa = at_least(BinomialKernels(pa), N2, r2) * sub1_below;
  const double under_pb = at_least(BinomialKernels(pb), N2, r2) * sub1_below;
  return rejection_pair(under_pa, under_pb);
}

}  // namespace tarnwick

#endif
