// A Parashar design's subgroup 1 stops as active at stage 1 from r1 on;
// subgroup 2's claims at p0 are formed as R2_calc_parashar and
// R3_calc_parashar form them, so that the error at the global null is the
// type I error to the last bit.
#include "parashar_strong_error.h"

#include <algorithm>
#include <cstdint>

#include "binomial_sums.h"

namespace tarnwick {

StrongError parashar_strong_error(const StageDesign& d, double p0) {
  const BinomialKernels k(p0);
  // Subgroup 2's total over both stages; an R caller keeps it within an int.
  const unsigned int N2 = static_cast<unsigned int>(std::int64_t{d.n21} + d.n22);
  const unsigned int n21 = static_cast<unsigned int>(d.n21);
  const std::int64_t r2s = static_cast<unsigned int>(d.r2s);
  const double claim_both = 1 - binomial_cdf(std::int64_t{d.r2} - 1, N2, p0);
  const std::int64_t hi = std::min<std::int64_t>(n21, r2s - 1);
  const double claim_alone =
      (1 - binomial_cdf(r2s - 1, n21, p0)) +
      pass_sum(k, n21, static_cast<unsigned int>(d.n22s), std::int64_t{d.r21}, hi, r2s);
  const Subgroup1Rules rules{static_cast<unsigned int>(d.n11), static_cast<unsigned int>(d.n12),
                             static_cast<unsigned int>(d.r11), static_cast<unsigned int>(d.r1),
                             static_cast<unsigned int>(d.r1)};
  return strong_error(rules, claim_both, claim_alone, p0);
}

bool parashar_holds_strongly(const DesignRecord& d, double p0, double alpha) {
  // Dparashar's order: r11, r21, n11, n21, r2s, N2s, r1, r2, N1, N2.
  const StageDesign stage{d.ints[2], d.ints[3], d.ints[0], d.ints[1], d.n12,
                          d.n22,     d.ints[6], d.ints[7], d.n22s,    d.ints[4]};
  return parashar_strong_error(stage, p0).value <= alpha;
}

}  // namespace tarnwick
