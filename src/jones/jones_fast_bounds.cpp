// The bounds of the fast Jones search that are formed once per stage 1,
// outside its hot loop: the power no candidate can exceed, and the least
// n2both at which subgroup 1 alone lets a candidate pass.
#include <cstdint>

#include "jones_fast_shared.h"

namespace tarnwick {
namespace jones_fast {

// The bound U on every R3[1]. R3[1] = g * P with P the ascending sum over
// i = r21 .. n21 of b(i; n21) * (1 - F(r2s - i - 1; n22s)) under p2.
//
// Each F lies in [0, 1]: pbinom returns 0, 1 or Scythe's pbeta(1 - p, a, b),
// and pbeta returns 0, 1, a value it clamps into [0, 1], or, in its far-tail
// branch (y (a + b) / (a + 1) below 2^-53, a and b at least 1), 0, a tail
// value that this condition keeps below 2^-51, or 1 less that value. Each
// mass b is at least 0 (dbinom gives 0, 1 or an exponential).
//
// So 1 - F rounds to at most 1, and every term b * (1 - F) to at most b
// (rounding is monotone). Adding terms that are no larger, in the same
// order, gives no larger sums, since rounded addition is monotone in both
// operands: P <= the ascending sum of the masses b(i; n21), and
// g * P <= g * that sum (g >= 0).
double alone_power_bound(const JonesFastShared& f) {
  const JonesSetting& s = f.call;
  double sum = 0;
  for (std::int64_t i = s.r21; i <= s.n21; ++i) sum += f.alt2.mass(s.n21, i);
  return f.g * sum;
}

// The ascending sum of the masses b(i; n11), i = r11 .. n11, under a rate.
double stage1_pass_mass(const JonesFastShared& f, const StageRate& rate) {
  const JonesSetting& s = f.call;
  double sum = 0;
  for (std::int64_t i = s.r11; i <= s.n11; ++i) sum += rate.mass(s.n11, i);
  return sum;
}

// Whether some candidate could reach the power 1 - beta. As for
// alone_power_bound(): every F lies in [0, 1], every mass is at least 0, and
// rounding is monotone, so
// - R1[1], the ascending sum of b(i; n11) (1 - F) under p1, is at most P1,
//   the ascending sum of those masses;
// - R2[1] = (1 - F) A is at most A, and A, the ascending sum of
//   b(i; n11) F under p0, is at most P0, the sum of those masses; with
//   R3[1] <= U, R2[1] + R3[1] <= P0 + U.
// When 1 - beta > P1 or 1 - beta > P0 + U, 1 - beta exceeds every power
// min(R1[1], R2[1] + R3[1]) and every candidate fails.
bool power_is_reachable(const JonesFastShared& f) {
  return !(f.power_floor > stage1_pass_mass(f, f.alt1)) &&
         !(f.power_floor > stage1_pass_mass(f, f.null_rate) + f.alone_power_bound);
}

}  // namespace jones_fast

using jones_fast::Pair;
using jones_fast::StageRate;

std::int64_t least_n2both_of_subgroup1(const JonesFastTables& tables, const JonesSetting& s,
                                       std::int64_t last_n, SearchControl& control) {
  // Exactly the R1 of both_branches(): the same sums of the same doubles,
  // the same tests, the same r1 range within the limits. An n2both at which
  // no r1 passes leaves both_branches() an empty list: nothing to offer.
  const StageRate null_rate(s.p0, s.n11, s.n11, tables.null_cdf);
  const StageRate alt1(s.p1, s.n11, s.n11, tables.alt1_cdf);
  const double power_floor = 1 - s.beta;
  const DesignLimits& limits = control.limits();
  for (std::int64_t n2both = 0; n2both <= last_n; ++n2both) {
    if (control.should_stop()) return last_n + 1;
    const int n12 = static_cast<int>(jones_n12(n2both, s.prop2));
    const BoundaryRange r1_range =
        limits.clamp(r1_place, final_boundaries(s.n11 + n12, s.r11, s.p0, s.p1));
    for (std::int64_t r1 = r1_range.first; r1 <= r1_range.last; ++r1) {
      const Pair R1{pass_sum(null_rate, s.n11, n12, s.r11, s.n11, r1),
                    pass_sum(alt1, s.n11, n12, s.r11, s.n11, r1)};
      if (!(R1.null_value > s.alpha || power_floor > R1.alt_value)) return n2both;
    }
  }
  return last_n + 1;
}

}  // namespace tarnwick
