// The Jones design search, callable without R through the host seam.
#ifndef TARNWICK_JONES_SEARCH_H
#define TARNWICK_JONES_SEARCH_H

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "search_frame.h"

namespace tarnwick {

// What a Jones search is asked: the error limits, the rates, the share of
// subgroup 2 in stage 2, the largest total and the stage-1 sizes and
// boundaries, which the search of one stage 1 does not vary. In a whole
// search (run_jones_whole()) a stage-1 integer of kSearched is searched.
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

// A stage-1 integer of a JonesSetting that the whole search varies.
constexpr int kSearched = -1;

// Where a Jones design's integers sit in a DesignRecord: the stage-2 size
// and final boundaries in the order of Djones's outputs, then the stage-1
// sizes and boundaries; n12, n22, n22s and Nmax at the frame's own places.
enum JonesPlace : int {
  n2both_place = 0,
  r1_place = 1,
  r2_place = 2,
  n22s_place = 3,
  r2s_place = 4,
  n11_place = 5,
  n21_place = 6,
  r11_place = 7,
  r21_place = 8,
  n12_place = DesignLimits::n12_place,
  n22_place = DesignLimits::n22_place,
  alone_size_place = DesignLimits::n22s_place,
  nmax_place = DesignLimits::nmax_place
};

// The integers of a Jones design's row: the five a stage-2 search varies,
// and with the stage 1 nine.
constexpr int kJonesStage2Ints = 5, kJonesInts = 9;

// n12 = round(n2both (1 - prop2)), halves away from zero: subgroup 1's
// share of the stage-2 patients when both go on (n22 = n2both - n12).
inline std::int64_t jones_n12(std::int64_t n2both, double prop2) {
  return round_half_away(static_cast<double>(n2both) * (1 - prop2));
}

// The larger of a Jones design's two possible totals: S = n11 + n21 plus
// the larger stage 2.
inline std::int64_t jones_nmax(std::int64_t S, std::int64_t n2both, std::int64_t n22s) {
  return S + std::max(n2both, n22s);
}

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

// The integers of a Jones design in a DesignRecord at their JonesPlace,
// with its stage-2 sizes and PET.
inline void set_jones_design(DesignRecord& d, const JonesSearchShared& s, std::int64_t n2both,
                             std::int64_t r1, std::int64_t r2, std::int64_t n22s,
                             std::int64_t r2s) {
  const JonesSetting& g = s.setting;
  const std::int64_t values[kJonesInts] = {n2both, r1, r2, n22s, r2s,
                                           g.n11, g.n21, g.r11, g.r21};
  for (int k = 0; k < 10; ++k) d.ints[k] = k < kJonesInts ? static_cast<int>(values[k]) : 0;
  const std::int64_t n12 = jones_n12(n2both, g.prop2);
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

// The whole search: the stage-1 integers of kSearched run over every value
// the design allows within nmax (n11 from 0, n21 from 0 to nmax - n11, r11
// from 0 to n11 + 1 and r21 from 0 to n21 + 1, a boundary of n + 1 being
// one no count reaches), bounded by options.limits at their JonesPlace, in
// ascending order, outermost first, around the search of one stage 1. It
// reports what that literal loop reports, with the frame's tie rule: of
// equal EN the design it meets last.
JonesRun run_jones_whole(const JonesSetting& setting, const RunOptions& options, Host& host);

// The kernel tables of the fast search, shared by the searches of every
// stage 1 of a whole search (see jones_fast_shared.h).
struct JonesFastTables;
std::shared_ptr<const JonesFastTables> make_jones_fast_tables(const JonesSetting& setting,
                                                        int max_n);
// Searches every design of the stage 1 of `shared`, n2both ascending from
// first_n2both (below which no design may lie), as the fast search does,
// in the calling thread, its tables from `tables` (made for the rates of
// `shared` and a max_n of at least its nmax).
// `cache` holds what subgroup 1 alone decides for the n11 of `shared`; one
// thread uses it, for stage 1s of that n11 only.
// F(x; n, p0) from the tables, as the fast search reads it: 0 below 0, 1
// from n on.
double jones_null_cdf(const JonesFastTables& tables, int n, std::int64_t x);
// The masses b(x; n) of the stage-1 sizes n11 and n21 under p0, p1 and p2,
// as scythe::dbinom returns them, in rows x = 0 .. n the caller keeps.
struct JonesStageMasses {
  struct Rows {
    const double* n11;
    const double* n21;
  };
  Rows null_rate, alt1, alt2;
};
struct JonesSubgroup1Cache;
std::shared_ptr<JonesSubgroup1Cache> make_jones_subgroup1_cache();
void search_jones_stage1_fast(const JonesFastTables& tables, const JonesSearchShared& shared,
                              std::int64_t first_n2both, JonesSubgroup1Cache& cache,
                              const JonesStageMasses& masses, SearchControl& control);
// The least n2both of 0 .. last_n at which some r1 within the limits gives
// an R1 that passes both its tests (R1[0] <= alpha, R1[1] >= 1 - beta), for
// the n11, r11, rates and prop2 of `s`; last_n + 1 when none does (or the
// search must stop). It depends on subgroup 1's stage 1 alone.
std::int64_t least_n2both_of_subgroup1(const JonesFastTables& tables, const JonesSetting& s,
                                       std::int64_t last_n, SearchControl& control);

}  // namespace tarnwick

#endif
