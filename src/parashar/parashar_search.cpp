/*
 * Enumerates Parashar designs by nested loops and offers each one that passes the error, power and
 * limit tests to the SearchControl. The worker fixes n11 and settles subgroup 1 first, then the
 * sizes and boundaries of subgroup 2, then the branch where subgroup 2 goes on alone. R1, v and R2
 * are thus tested before the inner loops start, and those skips hold because the later terms of
 * the error and of EN are never negative. run_parashar_literal() wraps the worker for
 * run_search(), and run_parashar() chooses between that and the fast search.
 */
#include "parashar_search.h"

#include <algorithm>

#include "binomial_sums.h"
#include "design_figures.h"
#include "parashar_expected_size.h"
#include "parashar_strong_error.h"
#include "tarnwick.h"

namespace tarnwick {

void parashar_search_worker(const ParasharSetting& s, std::int64_t n11,
                            SearchControl& control) {
  const double p0 = s.p0;
  const std::int64_t nmax = s.nmax;
  // With n11 = 20, p0 = 0.1 and p1 = 0.3 this is max(1, 2 - 1) = 1 to 6 + 1 = 7.
  const BoundaryRange r11_range = stage1_range(n11, p0, s.p1);

  // N1 may pass nmax here, since n12 alone runs up to it; the parashar_nmax() test in the n22s
  // loop drops such designs.
  for (std::int64_t n12 = 0; n12 <= nmax; ++n12) {
    if (control.should_stop()) return;
    if (r11_range.empty()) continue;
    const std::int64_t N1 = n11 + n12;

    for (std::int64_t r11 = r11_range.first; r11 <= r11_range.last; ++r11) {
      if (control.should_stop()) return;
      const BoundaryRange r1_range = final_range(N1, r11, p0, s.p1);
      if (r1_range.empty()) continue;

      for (std::int64_t r1 = r1_range.first; r1 <= r1_range.last; ++r1) {
        if (control.should_stop()) return;
        const scythe::Matrix<double> R1 =
            R1_calc_parashar(u32(n11), u32(n12), u32(r11), u32(r1), p0, s.p1);
        // R2(0) and R3(0) are only added to this, so no inner choice brings the error back within
        // alpha.
        if (R1(0) > s.alpha) continue;
        // The power is the smaller of R1(1) and R2(1) + R3(1), so R1(1) caps it.
        if (1 - s.beta > R1(1)) continue;
        // The calculators named EN1 and EN2 give probabilities: that both
        // subgroups go on, and that subgroup 2 goes on when subgroup 1 stops.
        const double both_go_on = EN1_sum_calc_parashar(u32(n11), u32(r11), u32(r1), p0);

        for (std::int64_t n21 = 0; n21 <= N1; ++n21) {
          if (control.should_stop()) return;
          const std::int64_t stage1_total = n11 + n21;
          if (stage1_total > nmax) continue;
          // Every design below has a largest total of at least N1 + n21.
          if (control.exceeds_incumbent(static_cast<double>(stage1_total),
                                        N1 + n21))
            continue;
          // For n21 = 0 the range is 1 to 1, so designs without stage-1 patients in subgroup 2 are
          // searched too.
          const BoundaryRange r21_range = stage1_range(n21, p0, s.p2);

          for (std::int64_t n22 = 0; n22 <= N1 - n21; ++n22) {
            if (control.should_stop()) return;
            const std::int64_t N2 = n21 + n22;
            // The part of EN that no choice of the alone branch can lower.
            const double v = static_cast<double>(n12 + n22) * both_go_on +
                             static_cast<double>(stage1_total);
            if (control.exceeds_incumbent(v, N1 + N2)) continue;
            if (r21_range.empty()) continue;

            for (std::int64_t r21 = r21_range.first; r21 <= r21_range.last;
                 ++r21) {
              if (control.should_stop()) return;
              const BoundaryRange r2_range = final_range(N2, r21, p0, s.p2);
              if (r2_range.empty()) continue;

              for (std::int64_t r2 = r2_range.first; r2 <= r2_range.last;
                   ++r2) {
                if (control.should_stop()) return;
                const scythe::Matrix<double> R2 =
                    R2_calc_parashar(u32(n11), u32(n12), u32(N2), u32(r11),
                                     u32(r2), u32(r1), p0, s.p2);
                // The same partial sum starts typeI_error below. Power cannot be tested yet, as
                // R3(1) may still raise it.
                if (R1(0) + R2(0) > s.alpha) continue;

                for (std::int64_t n22s = 0; n22s <= N1; ++n22s) {
                  if (control.should_stop()) return;
                  // Either path can be the larger: n11 = 10, N1 = 25, n21 = N2 = 8 and n22s = 25
                  // give max(33, 43) = 43.
                  if (parashar_nmax(n11, N1, n21, N2, n22s) > nmax) continue;
                  const std::int64_t N2s = n21 + n22s;
                  const BoundaryRange r2s_range =
                      final_range(N2s, r21, p0, s.p2);
                  if (r2s_range.empty()) continue;

                  for (std::int64_t r2s = r2s_range.first;
                       r2s <= r2s_range.last; ++r2s) {
                    if (control.should_stop()) return;
                    const scythe::Matrix<double> R3 = R3_calc_parashar(
                        u32(n11), u32(n21), u32(n22s), u32(r11), u32(r21),
                        u32(r2s), p0, s.p2);
                    // The three events exclude each other, as subgroup 1 is declared active, goes
                    // on but ends below r1, or stops for futility, so their probabilities add.
                    const double typeI_error = R1(0) + R2(0) + R3(0);
                    if (typeI_error > s.alpha) continue;
                    const double power = std::min(R1(1), R2(1) + R3(1));
                    if (1 - s.beta > power) continue;
                    const double alone_goes_on = EN2_sum_calc_parashar(
                        u32(n21), u32(r21), u32(r2s), p0);
                    const double s1 = binomial_cdf(r11 - 1, u32(n11), p0);
                    // With s1 = 0.5, n22s = 20, alone_goes_on = 0.3 and v = 28.8, EN is 3 + 28.8 =
                    // 31.8, all under p0.
                    const double EN = s1 * static_cast<double>(n22s) * alone_goes_on + v;

                    const std::int64_t design_nmax = parashar_nmax(n11, N1, n21, N2, n22s);
                    // A candidate outside the caller's limits is passed
                    // over as if the loops had never reached it.
                    DesignRecord candidate{};
                    set_parashar_ints(candidate, r11, r21, n11, n21, r2s, N2s, r1,
                                      r2, N1, N2);
                    candidate.Nmax = static_cast<int>(design_nmax);
                    if (!control.limits().admits(candidate)) continue;
                    if (s.strong && !parashar_holds_strongly(candidate, p0, s.alpha))
                      continue;
                    // The callback captures the loop's locals by reference, so it is valid only
                    // during this call.
                    control.offer(EN, design_nmax, [&](DesignRecord& d) {
                      // Subgroup 1's values come first, each final boundary before its stage-1
                      // boundary.
                      d.PET = parashar_pet(binomial_cdf(r1 - 1, u32(n11), p0), s1,
                                           binomial_cdf(r2s - 1, u32(n21), p0),
                                           binomial_cdf(r21 - 1, u32(n21), p0));
                      set_parashar_ints(d, r11, r21, n11, n21, r2s, N2s, r1,
                                        r2, N1, N2);
                      d.typeI_error = typeI_error;
                      d.power = power;
                    });
                  }
                }
              }
            }
          }
        }
      }
    }
  }
}

SearchRun run_parashar_literal(const ParasharSetting& setting, const RunOptions& options,
                               Host& host) {
  SearchWork work;
  work.outer_bound = setting.nmax;
  work.nmax = setting.nmax;
  // The setting is captured by reference and must outlive run_search().
  work.search_one = [&setting](std::int64_t n11, SearchControl& control) {
    parashar_search_worker(setting, n11, control);
  };
  return run_search(work, options, host);
}

SearchRun run_parashar(const ParasharSetting& setting, const RunOptions& options, Host& host) {
  return parashar_fast_applies(setting) ? run_parashar_fast(setting, options, host)
                                        : run_parashar_literal(setting, options, host);
}

}  // namespace tarnwick
