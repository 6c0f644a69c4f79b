/*
 * Searches stage 2 of a Jones design for one fixed stage 1, forming each rejection probability
 * afresh from the calculators. A setting that describes no design gets an empty run; otherwise
 * control goes to the fast or the literal search. The literal one first forms the stage quantities
 * in a shared record, then gives run_search a worker that takes one n2both per call. Workers only
 * read that record and report through their SearchControl.
 */
#include "jones_search.h"

#include <algorithm>

#include "design_figures.h"
#include "jones_strong_error.h"
#include "tarnwick.h"

namespace tarnwick {

void jones_search_worker(const JonesSearchShared& shared, std::int64_t n2both,
                         SearchControl& control) {
  const JonesSetting& s = shared.setting;
  const std::int64_t S = std::int64_t{s.n11} + s.n21;
  const double PET = shared.PET;

  // No choice of n22s makes E smaller than this part of it.
  const double both_part =
      static_cast<double>(S) * PET + static_cast<double>(S + n2both) * shared.EN1;
  // S + n2both is likewise the least total jones_nmax can give for this n2both, since n22s is
  // never negative.
  if (control.exceeds_incumbent(both_part, S + n2both)) return;

  // n22 is the remainder, so the two shares add up to n2both despite rounding: with n2both = 25
  // and prop2 = 0.5, 12.5 rounds to n12 = 13 and leaves n22 = 12.
  const std::int64_t n12 = jones_n12(n2both, s.prop2);
  const std::int64_t n22 = n2both - n12;
  const std::int64_t N1 = std::int64_t{s.n11} + n12;
  const std::int64_t N2 = std::int64_t{s.n21} + n22;
  // For N1 = 30, r11 = 2, p0 = 0.1 and p1 = 0.3 this is max(3, 3) = 3 to 9 + 1 = 10.
  const BoundaryRange r1_range = final_boundaries(N1, s.r11, s.p0, s.p1);

  for (std::int64_t n22s = 0; n22s <= s.nmax; ++n22s) {
    if (control.should_stop()) return;
    if (!(jones_nmax(S, n2both, n22s) <= s.nmax)) continue;

    for (std::int64_t r1 = r1_range.first; r1 <= r1_range.last; ++r1) {
      if (control.should_stop()) return;
      const scythe::Matrix<double> R1 =
          R1_calc_jones(u32(s.n11), u32(n12), u32(s.r11), u32(r1), s.p0, s.p1);
      // Final for this r1: R2 and R3 can only add to the error, and the power below is a minimum
      // that includes R1(1).
      if (R1(0) > s.alpha || 1 - s.beta > R1(1)) continue;

      const BoundaryRange r2_range = final_boundaries(N2, s.r21, s.p0, s.p2);

      for (std::int64_t r2 = r2_range.first; r2 <= r2_range.last; ++r2) {
        if (control.should_stop()) return;
        const scythe::Matrix<double> R2 =
            R2_calc_jones(u32(s.n11), u32(s.n21), u32(n12), u32(n22),
                          u32(s.r11), u32(r2), u32(r1), s.p0, s.p2);
        // Only the error is tested here. R2(1) alone cannot rule out a candidate, because R3(1) is
        // still to be added to it.
        if (R1(0) + R2(0) > s.alpha) continue;

        const double E = static_cast<double>(S) * PET +
                         static_cast<double>(S + n2both) * shared.EN1 +
                         static_cast<double>(S + n22s) * shared.EN2;
        // E and the total do not depend on r2s, so one test spares the whole r2s loop.
        if (control.exceeds_incumbent(E, jones_nmax(S, n2both, n22s))) continue;

        const BoundaryRange r2s_range =
            final_boundaries(std::int64_t{s.n21} + n22s, s.r21, s.p0, s.p2);

        for (std::int64_t r2s = r2s_range.first; r2s <= r2s_range.last;
             ++r2s) {
          if (control.should_stop()) return;
          const scythe::Matrix<double> R3 =
              R3_calc_jones(u32(s.n11), u32(s.n21), u32(n22s), u32(s.r11),
                            u32(s.r21), u32(r2s), s.p0, s.p2);
          const double typeI_error = R1(0) + R2(0) + R3(0);
          // Each subgroup must reach the power by itself: R1(1) = 0.85, R2(1) = 0.5 and R3(1) =
          // 0.28 give min(0.85, 0.78) = 0.78, which fails for beta = 0.2.
          const double power = std::min(R1(1), R2(1) + R3(1));
          if (typeI_error > s.alpha || 1 - s.beta > power) continue;
          // A candidate outside the caller's limits is passed over as if
          // the loops had never reached it.
          DesignRecord candidate{};
          set_jones_design(candidate, shared, n2both, r1, r2, n22s, r2s);
          // set_jones_design() does not write Nmax, which has a place of its own among the limits.
          candidate.Nmax = static_cast<int>(jones_nmax(S, n2both, n22s));
          if (!control.limits().admits(candidate)) continue;
          if (s.strong && !jones_holds_strongly(s, candidate)) continue;

          // The callback captures this iteration's locals by reference, so it is valid only during
          // the call.
          control.offer(E, jones_nmax(S, n2both, n22s), [&](DesignRecord& d) {
            set_jones_design(d, shared, n2both, r1, r2, n22s, r2s);
            d.typeI_error = typeI_error;
            d.power = power;
          });
        }
      }
    }
  }
}

bool prepare_jones(const JonesSetting& setting, JonesSearchShared& shared,
                   SearchOutcome& outcome) {
  shared = JonesSearchShared{};
  shared.setting = setting;
  // The stage quantities do not depend on the candidate: computed once,
  // before the threads start.
  const unsigned int n11 = u32(setting.n11), n21 = u32(setting.n21);
  const unsigned int r11 = u32(setting.r11), r21 = u32(setting.r21);
  return run_guarded(outcome, [&] {
    shared.PET = PET_calc_jones(n11, n21, r11, r21, setting.p0);
    shared.EN1 = EN1_sum_calc_jones(n11, r11, n21, setting.p0);
    shared.EN2 = EN2_sum_calc_jones(n21, r21, n11, r11, setting.p0);
  });
}

JonesRun run_jones_literal(const JonesSetting& setting, const RunOptions& options,
                           Host& host) {
  JonesSearchShared shared{};
  JonesRun run;
  if (!prepare_jones(setting, shared, run.outcome)) return run;
  SearchWork work;
  work.outer_bound = setting.nmax;
  work.nmax = setting.nmax;
  // The worker holds a reference to the local record, so `work` must not be used after this
  // function returns.
  work.search_one = [&shared](std::int64_t n2both, SearchControl& control) {
    jones_search_worker(shared, n2both, control);
  };
  // Replaces only the SearchRun part, including the outcome prepare_jones() wrote; stage1_formed
  // and PET belong to JonesRun and are set afterwards.
  static_cast<SearchRun&>(run) = run_search(work, options, host);
  run.stage1_formed = true;
  run.PET = shared.PET;
  return run;
}

bool describes_jones_designs(const JonesSetting& s) {
  // Comparisons with NaN are false, so the tests must keep this positive form to turn a NaN prop2
  // away. A stage-1 integer of kSearched (-1) fails here too.
  return s.n11 >= 0 && s.n21 >= 0 && s.r11 >= 0 && s.r21 >= 0 && s.prop2 >= 0 &&
         s.prop2 <= 1;
}

JonesRun run_jones(const JonesSetting& setting, const RunOptions& options, Host& host) {
  // A negative size or boundary would reach the calculators as a count near
  // 2^32, whose sums run for minutes before the search could poll for an
  // interrupt, and a share outside [0, 1] gives stage-2 sizes outside
  // 0 .. n2both. Neither describes a design: the call ends at once and
  // writes nothing.
  if (!describes_jones_designs(setting)) {
    JonesRun run;
    static_cast<SearchRun&>(run) = empty_run(options, setting.nmax);
    return run;
  }
  return jones_fast_applies(setting) ? run_jones_fast(setting, options, host)
                                     : run_jones_literal(setting, options, host);
}

}  // namespace tarnwick
