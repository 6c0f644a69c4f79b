// The Jones design search, callable without R through the host seam.
#ifndef TARNWICK_JONES_SEARCH_H
#define TARNWICK_JONES_SEARCH_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "search_frame.h"

namespace tarnwick {

// What a Jones search is asked: the error limits, the rates, the share of
// subgroup 2 in stage 2, the largest total and the stage-1 sizes and
// boundaries, which the search does not vary.
struct JonesSetting {
  double alpha;
  double beta;
  double p0;
  double p1;
  double p2;
  double prop2;
  int nmax;
  int r11;
  int r21;
  int n11;
  int n21;
  // error = "strong": a candidate must also keep its strong familywise
  // error within alpha (jones_holds_strongly()).
  bool strong = false;
};

// What every thread of the search reads; nothing in it changes during the
// search: the setting and the stage quantities, which depend on stage 1
// alone.
struct JonesSearchShared {
  JonesSetting setting;
  double PET;  // P(stop after stage 1) under p0
  double EN1;  // P(both go on) under p0
  double EN2;  // P(subgroup 2 goes on alone) under p0
};

// A Jones run: the frame's outcome and slots, and PET, which every design
// of the call shares; `stage1_formed` is false when the call ended before
// it was formed.
struct JonesRun : SearchRun {
  bool stage1_formed = false;
  double PET = 0;
};

// The final boundaries tried over N patients after the stage-1 boundary r,
// pa the subgroup's alternative rate: from the larger of r + 1 and
// round(N p0) to round(N pa) + 1.
inline BoundaryRange final_boundaries(std::int64_t N, std::int64_t r, double p0,
                                      double pa) {
  return {std::max<std::int64_t>(r + 1, round_half_away(static_cast<double>(N) * p0)),
          round_half_away(static_cast<double>(N) * pa) + 1};
}

// The integers of a Jones design in a DesignRecord, in the order of Djones's
// outputs, with its stage-2 sizes and PET: n2both splits into n12 =
// round(n2both (1 - prop2)), halves away from zero, and n22 = n2both - n12.
inline void set_jones_design(DesignRecord& d, const JonesSearchShared& s, std::int64_t n2both,
                             std::int64_t r1, std::int64_t r2, std::int64_t n22s,
                             std::int64_t r2s) {
  const std::int64_t values[5] = {n2both, r1, r2, n22s, r2s};
  for (int k = 0; k < 10; ++k) d.ints[k] = k < 5 ? static_cast<int>(values[k]) : 0;
  const std::int64_t n12 =
      round_half_away(static_cast<double>(n2both) * (1 - s.setting.prop2));
  d.n12 = static_cast<int>(n12);
  d.n22 = static_cast<int>(n2both - n12);
  d.n22s = static_cast<int>(n22s);
  d.PET = s.PET;
}

// Everything Djones does before it reports to R: the fast search when the
// setting allows it, the literal search otherwise. With options.per_size
// the best design of every largest total is kept instead of one.
JonesRun run_jones(const JonesSetting& setting, const RunOptions& options, Host& host);

// False when a size or boundary is negative or prop2 lies outside [0, 1]
// (NaN included): such a setting describes no Jones design.
bool describes_jones_designs(const JonesSetting& setting);

// The reference search: every loop, test and kernel value of the design
// search, each computed afresh through the exported calculators.
JonesRun run_jones_literal(const JonesSetting& setting, const RunOptions& options, Host& host);

// The same search from tabulated kernel values. Needs p0, p1, p2 and prop2
// in [0, 1] and non-negative sizes and boundaries.
JonesRun run_jones_fast(const JonesSetting& setting, const RunOptions& options, Host& host);
bool jones_fast_applies(const JonesSetting& setting);

// Fills the shared record from the setting and computes the stage
// quantities. False, with the failure in `outcome`, when the dependency
// raised an error.
bool prepare_jones(const JonesSetting& setting, JonesSearchShared& shared,
                   SearchOutcome& outcome);

// Searches every design below one stage-2 size n2both of the both-continue
// branch.
void jones_search_worker(const JonesSearchShared& shared, std::int64_t n2both,
                         SearchControl& control);

}  // namespace tarnwick

#endif
