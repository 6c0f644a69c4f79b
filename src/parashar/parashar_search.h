// The Parashar design search, callable without R through the host seam.
#ifndef TARNWICK_PARASHAR_SEARCH_H
#define TARNWICK_PARASHAR_SEARCH_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "design_record.h"
#include "search_frame.h"

namespace tarnwick {

// What a Parashar search is asked: the error limits, the rates and the
// largest total. Every thread of a search reads it; nothing in it changes
// during the search.
struct ParasharSetting {
  double alpha;
  double beta;
  double p0;
  double p1;
  double p2;
  int nmax;
  // error = "strong": a candidate must also keep its strong familywise
  // error within alpha (parashar_holds_strongly()).
  bool strong = false;
};

// A stage-1 boundary over n patients, pa the subgroup's alternative rate.
inline BoundaryRange stage1_range(std::int64_t n, double p0, double pa) {
  return {std::max<std::int64_t>(
              1, round_half_away(static_cast<double>(n) * p0) - 1),
          round_half_away(static_cast<double>(n) * pa) + 1};
}

// A final boundary over N patients that follows the stage-1 boundary r.
inline BoundaryRange final_range(std::int64_t N, std::int64_t r, double p0,
                          double pa) {
  return {std::max<std::int64_t>(
              r, round_half_away(static_cast<double>(N) * p0) - 1),
          round_half_away(static_cast<double>(N) * pa) + 1};
}

// The place of each integer of a Parashar design in DesignRecord::ints, in
// the order of Dparashar's outputs, and in DesignLimits, where the stage-2
// sizes and the largest total follow.
struct ParasharPlace {
  enum : int {
    r11 = 0, r21, n11, n21, r2s, N2s, r1, r2, N1, N2,
    n12 = DesignLimits::n12_place,
    n22 = DesignLimits::n22_place,
    n22s = DesignLimits::n22s_place,
    Nmax = DesignLimits::Nmax_place
  };
};
static_assert(ParasharPlace::N2 + 1 == DesignLimits::n12_place,
              "the ten integers of a Parashar design fill DesignRecord::ints");

// The largest total of a Parashar design: N1 + N2 where both subgroups go
// on, n11 + N2s (N2s = n21 + n22s) where only subgroup 2 does.
inline std::int64_t parashar_nmax(std::int64_t n11, std::int64_t N1, std::int64_t n21,
                                  std::int64_t N2, std::int64_t n22s) {
  return std::max<std::int64_t>(N1 + N2, n11 + n21 + n22s);
}

// The integers of a Parashar design in a DesignRecord, with its stage-2
// sizes N1 - n11, N2 - n21 and N2s - n21.
inline void set_parashar_ints(DesignRecord& d, std::int64_t r11, std::int64_t r21,
                              std::int64_t n11, std::int64_t n21, std::int64_t r2s,
                              std::int64_t N2s, std::int64_t r1, std::int64_t r2,
                              std::int64_t N1, std::int64_t N2) {
  d.ints[ParasharPlace::r11] = static_cast<int>(r11);
  d.ints[ParasharPlace::r21] = static_cast<int>(r21);
  d.ints[ParasharPlace::n11] = static_cast<int>(n11);
  d.ints[ParasharPlace::n21] = static_cast<int>(n21);
  d.ints[ParasharPlace::r2s] = static_cast<int>(r2s);
  d.ints[ParasharPlace::N2s] = static_cast<int>(N2s);
  d.ints[ParasharPlace::r1] = static_cast<int>(r1);
  d.ints[ParasharPlace::r2] = static_cast<int>(r2);
  d.ints[ParasharPlace::N1] = static_cast<int>(N1);
  d.ints[ParasharPlace::N2] = static_cast<int>(N2);
  d.n12 = static_cast<int>(N1 - n11);
  d.n22 = static_cast<int>(N2 - n21);
  d.n22s = static_cast<int>(N2s - n21);
}

// Everything Dparashar does before it reports to R: the fast search when
// the rates allow it, the literal search otherwise. With options.per_size
// the best design of every largest total is kept instead of one.
SearchRun run_parashar(const ParasharSetting& setting, const RunOptions& options, Host& host);

// The reference search: every loop, test and kernel value of the design
// search, each computed afresh through the exported calculators.
SearchRun run_parashar_literal(const ParasharSetting& setting, const RunOptions& options,
                               Host& host);

// The same search from tabulated kernel values, with skips that provably
// change no result. Needs p0, p1, p2 in [0, 1].
SearchRun run_parashar_fast(const ParasharSetting& setting, const RunOptions& options,
                            Host& host);
bool parashar_fast_applies(const ParasharSetting& setting);

// The memory the fast search's menus may take, in bytes, for the searches
// that start after the call; returns the budget it replaces (160 MB unless
// set). Beyond it a branch is summed per candidate, with the same results.
std::size_t set_parashar_menu_budget(std::size_t bytes);

// How many cost levels each menu of the fast search keeps staircases for,
// over all its options and over each block of its rows, for the searches
// that start after the call (at least 1 each); returns the levels it
// replaces (32 and 8 unless set). A menu of more than `many_rows` rows, or
// one whose staircases would take the memory budget over, keeps them at
// fewer levels (at most 16 and 2). Each level keeps the whole staircase of
// its prefix, so fewer levels take less memory and fit more menus within
// the budget, while each staircase test is looser. The results are the
// same either way.
struct MenuLevels {
  int all, block;
  int many_rows = 160;
};
MenuLevels set_parashar_menu_levels(MenuLevels levels);

// How many doubles each thread of a fast search may keep of the alone
// branch's sums of one n21 where its menus are over the budget, for the
// searches that start after the call; returns the cap it replaces (2^21,
// 16 MiB, unless set). Beyond it a branch is summed per candidate, with the
// same results.
std::size_t set_parashar_alone_sums_cap(std::size_t doubles);

// The nmax of the smaller search that a fast search of a larger nmax runs
// first, for the bound its designs give; returns the one it replaces (150
// unless set). 0: none. The results are the same either way.
int set_parashar_smaller_nmax(int nmax);

// Whether a smaller search of a later nmax first takes samples of its outer
// indices (true unless set); returns the setting it replaces. The results
// are the same either way.
bool set_parashar_sampling(bool on);

// Searches every design with subgroup 1's stage-1 size n11.
void parashar_search_worker(const ParasharSetting& setting, std::int64_t n11,
                            SearchControl& control);

}  // namespace tarnwick

#endif
