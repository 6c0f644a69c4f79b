// What the rooms of the fast Parashar search share (its strategy in
// parashar_fast_search.cpp, its tasks, the search below one task, its
// menus, its power and cost bounds): the record that every thread reads,
// and the choices that each loop depth fixes for the depths below it.
// Callers of the search use parashar_search.h.
#ifndef TARNWICK_PARASHAR_FAST_SHARED_H
#define TARNWICK_PARASHAR_FAST_SHARED_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "binomial_table.h"
#include "parashar_alone_sums.h"
#include "parashar_menus.h"
#include "parashar_search.h"

namespace tarnwick {
namespace parashar_fast {

class AloneCostBounds;

// final_range(N, r, p0, pa) for N = 0 .. nmax, its two ends formed once
// per N as final_range() forms them: {max(r, low(N)), high(N)}.
class FinalRanges {
 public:
  FinalRanges() = default;
  FinalRanges(int nmax, double p0, double pa) {
    for (int N = 0; N <= nmax; ++N)
      ends_.push_back(final_range(N, std::numeric_limits<std::int64_t>::min(), p0, pa));
  }
  BoundaryRange operator()(int N, std::int64_t r) const {
    const BoundaryRange& e = ends_[static_cast<std::size_t>(N)];
    return {std::max(r, e.first), e.last};
  }
  std::int64_t high(int N) const { return ends_[static_cast<std::size_t>(N)].last; }

 private:
  std::vector<BoundaryRange> ends_;
};

struct ParasharFastShared {
  // Tables and ranges of the call, not yet filled: the search's
  // preparation fills them.
  explicit ParasharFastShared(const ParasharSetting& call);

  ParasharSetting call;
  BinomialTable null_rate;  // p0
  BinomialTable alt1;       // p1, subgroup 1
  BinomialTable alt2;       // p2, subgroup 2
  double power_floor;       // 1 - beta, as the literal tests form it
  // The (n11, n12) of each outer index: every pair with N1 <= nmax (a
  // larger N1 fails the nmax test) and a non-empty r11 range, in the
  // literal order.
  struct Task {
    int n11, n12;
  };
  std::vector<Task> tasks;
  // alone_power_cap[n21][r21]: no R3 under p2 of a design with these
  // subgroup-2 stage-1 choices exceeds cap * g (see alone_pass_cap()).
  int cap_stride;
  std::vector<double> alone_power_cap;

  double power_cap(int n21, std::int64_t r21) const {
    return alone_power_cap[static_cast<std::size_t>(n21) * cap_stride +
                           static_cast<std::size_t>(r21)];
  }
  // null_cdf_rises[n], alt2_cdf_rises[n]: F(x; n) never falls as x rises in
  // the table of p0 and of p2 (the distribution function is computed from
  // the incomplete beta function, so this is checked, not assumed).
  std::vector<char> null_cdf_rises, alt2_cdf_rises;
  // final_range(N, r, p0, p2), the final boundaries of subgroup 2.
  FinalRanges subgroup2_final;
  // The one part of the record that the threads change: each menu is built
  // once, by the first thread that needs it.
  mutable AloneMenus menus;
  // The AloneSums no task holds now, at most one per thread at work: a task
  // takes one when it first needs it and gives it back when it ends (see
  // TaskSearch::alone_sums()), so its arena is filled once per thread.
  mutable std::mutex alone_sums_lock;
  mutable std::vector<std::unique_ptr<AloneSums>> idle_alone_sums;

  // Set for a search that starts from a smaller search's result (see
  // run_fast() in parashar_fast_search.cpp); empty, null and nmax
  // otherwise.
  // floors[m], in a frontier search: the best EN of the smaller search's
  // designs of largest total at most m, 0 for none. Each is the EN of a
  // design that this search meets too, of a largest total no larger than m:
  // a design of largest total m or more with a larger EN is the best of no
  // nmax, so the floors prune as the incumbents do.
  std::vector<double> floors;
  // The bounds from the alone branch's least costs.
  const AloneCostBounds* cost_bounds = nullptr;
  // No task with a larger N1 holds a candidate that could be reported (see
  // AloneCostBounds::largest_N1()); no binomial row beyond it is filled.
  int largest_N1;

  // What a subtree whose designs have largest totals of at least m must not
  // exceed: the incumbent of m, or the floor of m where that is smaller (0
  // or less: none).
  double best_at(const SearchControl& control, std::int64_t m) const {
    const double held = control.incumbent(m);
    if (floors.empty()) return held;
    const double floor =
        floors[static_cast<std::size_t>(std::min<std::int64_t>(std::max<std::int64_t>(m, 0),
                                                               call.nmax))];
    return floor > 0 && !(held > 0 && held <= floor) ? floor : held;
  }
  // SearchControl::exceeds_incumbent() with the floors.
  bool exceeds_at(const SearchControl& control, double value, std::int64_t m) const {
    if (control.distinguishes_sizes() && m > call.nmax) return true;
    return SearchControl::exceeds(value, best_at(control, m));
  }
};

// What the depth-4 loop fixes for every candidate below it.
struct Subgroup1 {
  int n11, n12, N1;
  std::int64_t r11, r1;
  double R1_0, R1_1;  // R1 under p0 and p1
  double both_go_on;  // P(r11 <= X11 <= r1 - 1) under p0: both subgroups go on
  double A;           // subgroup 1 goes on and ends below r1, under p0
  double s1;          // P(X11 <= r11 - 1) under p0, also R3's factor g
  double inverse_s1;  // fl(1 / s1), for bounds only
};

// What the depth-8 loop adds.
struct BothContinue {
  int n21, n22, N2;
  std::int64_t r21, r2;
  double R2_0, R2_1;
  double v;  // (n12 + n22) both_go_on + (n11 + n21)
};

// The largest total of the design with alone-branch size n22s below b.
inline std::int64_t design_nmax(const Subgroup1& g1, const BothContinue& b, int n22s) {
  return parashar_nmax(g1.n11, g1.N1, b.n21, b.N2, n22s);
}

}  // namespace parashar_fast
}  // namespace tarnwick

#endif
