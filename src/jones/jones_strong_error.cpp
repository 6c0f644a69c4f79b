// A Jones design has no stop for efficacy after stage 1: subgroup 1's stop
// lies past its stage-1 size. Subgroup 2's claims at p0 are formed as
// R2_calc_jones and R3_calc_jones form them, so that the error at the
// global null is the type I error to the last bit.
#include "jones_strong_error.h"

#include <cstdint>

#include "binomial_sums.h"

namespace tarnwick {

StrongError jones_strong_error(const StageDesign& d, double p0) {
  const BinomialKernels k(p0);
  const unsigned int n21 = static_cast<unsigned int>(d.n21);
  // The total wraps as an unsigned 32-bit sum, as R2_calc_jones forms it.
  const unsigned int N2 = n21 + static_cast<unsigned int>(d.n22);
  const double claim_both = 1 - binomial_cdf(std::int64_t{d.r2} - 1, N2, p0);
  const double claim_alone = pass_sum(k, n21, static_cast<unsigned int>(d.n22s),
                                      std::int64_t{d.r21}, std::int64_t{n21},
                                      std::int64_t{d.r2s});
  const unsigned int n11 = static_cast<unsigned int>(d.n11);
  const Subgroup1Rules rules{n11, static_cast<unsigned int>(d.n12),
                             static_cast<unsigned int>(d.r11), static_cast<unsigned int>(d.r1),
                             n11 + 1};
  return strong_error(rules, claim_both, claim_alone, p0);
}

bool jones_holds_strongly(const JonesSetting& s, const DesignRecord& d) {
  const StageDesign stage{s.n11, s.n21, s.r11, s.r21, d.n12,
                          d.n22, d.ints[1], d.ints[2], d.n22s, d.ints[4]};
  return jones_strong_error(stage, s.p0).value <= s.alpha;
}

}  // namespace tarnwick
