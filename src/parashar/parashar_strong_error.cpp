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

}  // namespace tarnwick
