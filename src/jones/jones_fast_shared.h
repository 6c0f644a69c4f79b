// What the rooms of the fast Jones search share (the hot loop in
// jones_fast_search.cpp, its tables, its bounds and its entry): the kernels
// its sums read and the record every thread of one stage 1 reads. Callers
// of the search use jones_search.h.
#ifndef TARNWICK_JONES_FAST_SHARED_H
#define TARNWICK_JONES_FAST_SHARED_H

#include <scythestat/distributions.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "binomial_sums.h"
#include "jones_lazy_cdf.h"
#include "jones_search.h"
#include "search_arena.h"

namespace tarnwick {
namespace jones_fast {

// The kernels the sums of binomial_sums.h read: masses of the stage-1 counts
// n11 and n21 (the only rows whose masses a Jones sum reads, so n is one of
// them), tabulated, and F from a LazyCdf. mass() is what scythe::dbinom
// returns, 0 above n, as in BinomialTable.
class StageRate {
 public:
  // With `borrowed`, the masses of n11 and n21 are read from those rows
  // (what dbinom returns, tabulated by the caller) instead of formed here.
  StageRate(double p, int n11, int n21, const LazyCdf& cdf,
            const JonesStageMasses::Rows* borrowed = nullptr)
      : n11_(n11), cdf_(cdf) {
    if (borrowed != nullptr) {
      p11_ = borrowed->n11;
      p21_ = borrowed->n21;
      return;
    }
    m11_ = masses(p, n11);
    m21_ = masses(p, n21);
    p11_ = m11_.data();
    p21_ = m21_.data();
  }
  StageRate(const StageRate&) = delete;
  StageRate& operator=(const StageRate&) = delete;
  double mass(int n, std::int64_t x) const {
    if (x > n) return 0.0;
    return (n == n11_ ? p11_ : p21_)[static_cast<std::size_t>(x)];
  }
  double cdf(int n, std::int64_t x) const { return cdf_.cdf(n, x); }

 private:
  static std::vector<double> masses(double p, int n) {
    std::vector<double> m(static_cast<std::size_t>(n) + 1);
    for (int x = 0; x <= n; ++x)
      m[static_cast<std::size_t>(x)] =
          scythe::dbinom(static_cast<double>(x), static_cast<unsigned int>(n), p);
    return m;
  }
  int n11_;
  const LazyCdf& cdf_;
  std::vector<double> m11_, m21_;
  const double* p11_;
  const double* p21_;
};

struct Pair {
  double null_value;  // [0], under p0
  double alt_value;   // [1], under the alternative
};

// R3 of one n22s for every r2s of its range, and what tells at once whether
// any r2s of the row passes both final tests with a given (r1, r2):
// by_null lists the r2s (as offsets from r2s.first) in ascending order of
// R3[0], and most_alt[k] is the largest R3[1] among the first k + 1 of
// them; null_in_order[k] is the R3[0] of by_null[k], so that the binary
// search of some_r2s_passes() reads one array. ordered is false when an R3
// is not a number (no order to use). A branch lives in the search's arena.
struct AloneBranch {
  BoundaryRange r2s;
  ArenaArray<Pair> R3;  // R3[r2s - r2s.first]
  ArenaArray<std::uint32_t> by_null;
  ArenaArray<double> most_alt;
  ArenaArray<double> null_in_order;  // R3[0] of by_null[k], at k
  bool ordered;
};

// A few points that dominate every (r1, r2) of a list of both_branches(),
// for the test of a whole row before its (r1, r2) are tried one by one.
//
// Every listed (r1, r2) passed its R1 tests, so with an r2s it passes both
// final tests exactly when error_so_far + R3[0] <= alpha and R2[1] + R3[1]
// >= 1 - beta. A point (e, p) dominates an (r1, r2) when e is no larger
// than its error_so_far and p no smaller than its R2[1]: both sums with any
// r2s are then, rounded, no worse for the point (rounded addition is
// monotone), so whenever the (r1, r2) passes with some r2s, so does the
// point. The members are cut into kBands bands of error_so_far over
// [0, alpha] (a listed error_so_far is at most alpha); each band's point
// takes the least error_so_far and the largest R2[1] of its members. When
// no point passes with any r2s of a row, no member does. A NaN has no
// band: then the points are not used.
struct BothBounds {
  static constexpr int kBands = 32;
  double error[kBands], power[kBands];
  bool filled[kBands];
  bool usable = false;
  double scale = 0;
  // After finish(): the points no other point dominates, error and power
  // both rising. Bands rise with error, so a band's point is dominated
  // exactly when a band below it has a power no smaller.
  int count = 0;
  double front_error[kBands], front_power[kBands];

  void clear(double alpha) {
    usable = alpha == alpha;
    scale = alpha > 0 ? kBands / alpha : 0;
    count = 0;
    for (bool& f : filled) f = false;
  }
  void add(double e, double p) {
    if (e != e || p != p) usable = false;
    if (!usable) return;
    // Any band serves; bands rising with e make the points tight.
    const double at = e * scale;
    const int k = at >= kBands - 1 ? kBands - 1 : at > 0 ? static_cast<int>(at) : 0;
    if (!filled[k]) {
      filled[k] = true;
      error[k] = e;
      power[k] = p;
    } else {
      error[k] = std::min(error[k], e);
      power[k] = std::max(power[k], p);
    }
  }
  // Called once every member was added, before the reads below.
  void finish() {
    count = 0;
    for (int k = 0; k < kBands; ++k) {
      if (!filled[k] || (count > 0 && !(power[k] > front_power[count - 1]))) continue;
      front_error[count] = error[k];
      front_power[count] = power[k];
      ++count;
    }
  }
  // Whether no member was added (and the points are usable).
  bool empty() const { return usable && count == 0; }
  // The largest p of a member; meaningful only when usable and not empty.
  double most_power() const { return front_power[count - 1]; }

  // False only when no member passes both final tests with any r2s of the
  // row: for each point, the test some_r2s_passes() makes of an (r1, r2).
  // The r2s (along by_null) whose type I error passes with a point form a
  // prefix (rounded addition is monotone), whose last most_alt is the
  // largest R3[1] the point can pair with. Going down the front, error
  // falls, so the prefix only grows and its length is carried from one
  // point to the next; power falls too, so once a point fails the power
  // test with the whole row's most_alt, every lower one does. With a NaN
  // alpha or beta the comparisons are false, as in some_r2s_passes().
  // With an unordered row, always true.
  bool some_pass(const AloneBranch& row, double alpha, double power_floor) const {
    if (!usable || !row.ordered) return true;
    const std::size_t size = row.null_in_order.size();
    if (size == 0 || count == 0) return false;
    const double* nulls = row.null_in_order.data();
    const double* most_alt = row.most_alt.data();
    std::size_t passing = 0;
    for (int k = count - 1; k >= 0; --k) {
      if (power_floor > front_power[k] + most_alt[size - 1]) return false;
      while (passing < size && !(front_error[k] + nulls[passing] > alpha)) ++passing;
      if (passing > 0 && !(power_floor > front_power[k] + most_alt[passing - 1])) return true;
    }
    return false;
  }
};

}  // namespace jones_fast

// F under p0, p1 and p2 of every count up to max_n, formed on first use:
// they depend on the rates alone, so one set serves the search of every
// stage 1 of a whole search.
struct JonesFastTables {
  mutable SearchArena arena;
  jones_fast::LazyCdf null_cdf, alt1_cdf, alt2_cdf;
  JonesFastTables(const JonesSetting& s, int max_n)
      : null_cdf(s.p0, max_n, arena), alt1_cdf(s.p1, max_n, arena), alt2_cdf(s.p2, max_n, arena) {}
};

// An r1 of one (n11, r11, n2both) whose R1 passes both its tests, with R1
// and A (the factor of R2): all three read n11, r11 and n2both alone.
struct Subgroup1Pass {
  std::int64_t r1;
  double R1_null, R1_alt, A;
};

// The passing r1 of every (r11, n2both) of one n11, formed on first use by
// the one thread that searches that n11 in a whole search, so that the
// stage 1s of every n21 and r21 share them.
constexpr char kCoarseFormed = 1, kWideFormed = 2;

struct JonesSubgroup1Cache {
  std::vector<std::vector<std::vector<Subgroup1Pass>>> passes;  // [r11][n2both]
  std::vector<std::vector<char>> formed;
  // The points of every r21 of the stage 1s of one (n21, r11) and each
  // n2both (see coarse_bounds() and wide_bounds()), for the (n21, r11) last
  // visited; bounds_formed[n2both] holds kCoarseFormed and kWideFormed.
  struct Points {
    jones_fast::BothBounds coarse, wide;
  };
  int bounds_n21 = -1, bounds_r11 = -1;
  std::vector<Points> bounds;  // [n2both]
  std::vector<char> bounds_formed;
  // The points of n2both for (n21, r11): those of another (n21, r11) are
  // dropped first.
  Points& points_of(int n21, int r11, std::size_t n2both) {
    if (bounds_n21 != n21 || bounds_r11 != r11) {
      bounds_n21 = n21;
      bounds_r11 = r11;
      bounds_formed.assign(bounds_formed.size(), 0);
    }
    if (bounds.size() <= n2both) {
      bounds.resize(n2both + 1);
      bounds_formed.resize(n2both + 1, 0);
    }
    return bounds[n2both];
  }
  // Over the r2 of every r21 of a total N2 (see coarse_bounds()): the least
  // 1 - F(r2 - 1; N2) under p0 and the largest under p2, [N2]; +infinity
  // and -infinity when there is no r2.
  std::vector<double> r2_least_null, r2_most_alt;
  std::vector<char> r2_formed;
  // The pass sums of subgroup 2 alone (R3 over g, under p0 and p2) of
  // every r2s of each (r21, n22s), for the n21 last visited: they read n21,
  // r21, n22s and r2s alone, so the stage 1s of every r11 share them. Rows
  // stop being kept once kAloneBudget pairs are (they are then formed
  // afresh), which bounds the memory of large nmax.
  static constexpr std::size_t kAloneBudget = std::size_t{1} << 22;
  int alone_n21 = -1;
  std::size_t alone_kept = 0;
  std::vector<std::vector<std::vector<jones_fast::Pair>>> alone_sums;  // [r21][n22s]
  std::vector<std::vector<char>> alone_formed;
  // The row of (n21, r21, n22s) and whether it is formed; null when the
  // budget is spent and the row is not kept.
  std::vector<jones_fast::Pair>* alone_row(int n21, int r21, std::size_t n22s, bool& formed) {
    if (alone_n21 != n21) {
      alone_n21 = n21;
      alone_kept = 0;
      alone_sums.clear();
      alone_formed.clear();
    }
    const std::size_t r = static_cast<std::size_t>(r21);
    if (alone_sums.size() <= r) {
      alone_sums.resize(r + 1);
      alone_formed.resize(r + 1);
    }
    if (alone_sums[r].size() <= n22s) {
      alone_sums[r].resize(n22s + 1);
      alone_formed[r].resize(n22s + 1, 0);
    }
    formed = alone_formed[r][n22s] != 0;
    if (!formed && alone_kept >= kAloneBudget) return nullptr;
    return &alone_sums[r][n22s];
  }
  void alone_row_formed(int r21, std::size_t n22s) {
    alone_formed[static_cast<std::size_t>(r21)][n22s] = 1;
    alone_kept += alone_sums[static_cast<std::size_t>(r21)][n22s].size();
  }
};

namespace jones_fast {

struct JonesFastShared {
  JonesSearchShared stage;  // the setting and the stage quantities
  JonesSetting call;        // stage.setting
  // What the threads form on first use: the alone branches (the rows of F
  // are the tables').
  mutable SearchArena arena;
  std::int64_t S;       // n11 + n21
  std::int64_t last_n;  // nmax - S: the largest n2both or n22s that can pass
  double power_floor;   // 1 - beta
  const LazyCdf &null_cdf, &alt1_cdf, &alt2_cdf;
  StageRate null_rate, alt1, alt2;
  double g;  // P(X11 < r11) under p0, the factor of R3
  // No R3[1] exceeds this, for any n22s and r2s (see alone_power_bound()).
  double alone_power_bound;
  // False when no candidate of the call reaches the power 1 - beta (see
  // power_is_reachable()).
  bool power_reachable;
  // The alone branch of n22s = 0 .. last_n, formed on first use.
  std::unique_ptr<std::atomic<const AloneBranch*>[]> alone;
  // In a whole search, the subgroup-1 passes of this n11 (null: formed
  // afresh for each n2both).
  JonesSubgroup1Cache* cache = nullptr;

  JonesFastShared(const JonesSearchShared& shared, std::int64_t S_, std::int64_t last_n_,
                  const JonesFastTables& tables, const JonesStageMasses* masses = nullptr)
      : stage(shared),
        call(shared.setting),
        S(S_),
        last_n(last_n_),
        power_floor(1 - shared.setting.beta),
        null_cdf(tables.null_cdf),
        alt1_cdf(tables.alt1_cdf),
        alt2_cdf(tables.alt2_cdf),
        null_rate(shared.setting.p0, shared.setting.n11, shared.setting.n21, null_cdf,
                  masses ? &masses->null_rate : nullptr),
        alt1(shared.setting.p1, shared.setting.n11, shared.setting.n21, alt1_cdf,
             masses ? &masses->alt1 : nullptr),
        alt2(shared.setting.p2, shared.setting.n11, shared.setting.n21, alt2_cdf,
             masses ? &masses->alt2 : nullptr),
        g(null_rate.cdf(shared.setting.n11, std::int64_t{shared.setting.r11} - 1)),
        alone_power_bound(0),
        power_reachable(true),
        alone(new std::atomic<const AloneBranch*>[std::max<std::int64_t>(last_n_ + 1, 0)]) {
    for (std::int64_t n22s = 0; n22s <= last_n; ++n22s)
      alone[n22s].store(nullptr, std::memory_order_relaxed);
  }
};

// The bounds of one stage 1 (jones_fast_bounds.cpp).
double alone_power_bound(const JonesFastShared& f);
bool power_is_reachable(const JonesFastShared& f);

// The search of one n2both of the stage 1 of `f` (jones_fast_search.cpp).
void jones_fast_worker(const JonesFastShared& f, std::int64_t n2both, SearchControl& control);

}  // namespace jones_fast
}  // namespace tarnwick

#endif
