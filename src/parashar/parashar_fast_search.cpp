// The Parashar search from tabulated kernel values.
//
// It visits the candidates of the literal search in the same order and
// evaluates every test that decides a candidate with the same operations on
// the same doubles, so it accepts the same candidates in the same order and
// writes bit-identical outputs. It is faster for these reasons:
//  - every b(x; n, p) and F(x; n, p) is computed once per call, in tables;
//  - values that depend on fewer loops than the one they sit in (R1, EN1,
//    s1 and the subgroup-1 factor A of R2 per level 4) are computed once;
//  - the alone branch of subgroup 2 (levels 9 and 10) depends on subgroup 1
//    only through s1 and on the both-continue choice not at all, so its
//    factors are summed once per (n21, r21) into a menu (AloneMenu);
//  - a menu keeps staircases of its options (those no other beats in both
//    factors) by cost, and one bisection in a staircase decides for most
//    branches that no affordable option passes both the type I and the
//    power test; only branches that it lets through are scanned row by row;
//  - subtrees are skipped where every candidate in them provably fails a
//    test of the literal search or loses to the incumbent. Each skip below
//    says why; all rest on rounding to nearest being monotone.
//
// Rates outside [0, 1] or NaN take the literal search, which reports them
// at the first kernel that uses them.
//
// The menus are built in parashar_menus.cpp, the bounds on the alone
// branch's power are formed in parashar_power_bounds.cpp, and what the parts
// share is declared in parashar_fast_shared.h.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "binomial_sums.h"
#include "binomial_table.h"
#include "parashar_cost_bounds.h"
#include "parashar_expected_size.h"
#include "parashar_fast_shared.h"
#include "parashar_menus.h"
#include "parashar_power_bounds.h"
#include "parashar_search.h"
#include "parashar_task_sample.h"

namespace tarnwick {
namespace parashar_fast {

ParasharFastShared::ParasharFastShared(const ParasharSetting& c)
    : call(c),
      null_rate(c.p0, c.nmax),
      alt1(c.p1, c.nmax),
      alt2(c.p2, c.nmax),
      power_floor(1 - c.beta),
      cap_stride(c.nmax + 3),
      alone_power_cap(static_cast<std::size_t>(c.nmax + 1) * cap_stride, 0.0),
      null_cdf_rises(static_cast<std::size_t>(c.nmax + 1), 0),
      alt2_cdf_rises(static_cast<std::size_t>(c.nmax + 1), 0),
      subgroup2_final(c.nmax, c.p0, c.p2),
      menus(null_rate, alt2, c.nmax, c.p0, c.p2),
      largest_N1(c.nmax) {}

namespace {

// The factor A of R2: subgroup 1 goes on to stage 2 and ends below r1.
double continues_below(const BinomialTable& t, int n11, int n12,
                       std::int64_t r11, std::int64_t r1) {
  return below_sum(t, n11, n12, r11, std::min<std::int64_t>(n11, r1 - 1), r1);
}

// P(lo <= X <= hi - 1), as EN1_sum_calc_parashar and EN2_sum_calc_parashar
// form it.
double continue_window(const BinomialTable& t, int n, std::int64_t lo,
                       std::int64_t hi) {
  if (lo >= hi) return 0;
  return ascending_mass_sum(t, n, lo, hi - 1);
}

// Whether F(x; n) never falls over x = 0 .. n in table t.
bool cdf_rises(const BinomialTable& t, int n) {
  for (int x = 1; x <= n; ++x)
    if (t.cdf(n, x) < t.cdf(n, x - 1)) return false;
  return true;
}

constexpr std::size_t kUnknownCount = static_cast<std::size_t>(-1);

// Whether some point of a staircase (fb0, fb1 of `points` points) passes
// both the type I and the power test of a branch; see test_staircase().
bool staircase_passes(const double* fb0, const double* fb1, std::size_t points,
                      double error_so_far, double alpha, double power_floor,
                      const Subgroup1& g1, double R2_1) {
  const std::size_t passing = passing_points(fb0, points, error_so_far, g1.s1, alpha);
  return passing > 0 && !(power_floor > std::min(g1.R1_1, R2_1 + fb1[passing - 1] * g1.s1));
}

// What the n21 loop fixes for every branch below it.
struct Subgroup2Stage1 {
  int n21;
  BoundaryRange r21_range;
  MenusOfN21* menus;  // the menus of n21, by r21 - r21_range.first
  // n22s beyond nmax - n11 - n21 fails the nmax test; N1 + N2 <= nmax holds
  // by the bounds of the loops above. Both ends are cut to the caller's
  // limits on n22s and N2s.
  int n22s_first;
  int n22s_last;
};

// What the loops below one (n21, n22) know of its N2.
struct Subgroup2Total {
  bool null_cdf_rises;  // F(.; N2, p0) never falls
  bool alt_cdf_rises;   // F(.; N2, p2) never falls
  // Where F(.; N2, p0) never falls, the first r2 that passes the type I
  // test with R1[0] (see first_passing_r2()); else 0.
  std::int64_t first_r2;
};

// The menu of one r21 as the r2 loop of a branch reads it, opened at the
// first r2 that needs it (see open_menu()): the staircase of its cost
// level, how many of its points passed the type I test at the last r2 that
// asked, and a bound on the alone branch's power at every r2 of this r21,
// infinity while there is none.
struct OpenMenu {
  const AloneMenu* menu = nullptr;
  const double* fb0 = nullptr;
  const double* fb1 = nullptr;
  std::size_t points = 0;
  std::size_t passing_before = kUnknownCount;
  double branch_power = std::numeric_limits<double>::infinity();
};

// What the staircase test of one r2 says of its alone branch: some
// affordable option may pass both tests; none does; none does at this r2
// or at any later r2 of the r21.
enum class StaircaseTest { passes, fails, fails_from_here };

// The search below one outer index (n11, n12), levels 3 to 10, with what
// its bounds keep from one subgroup-1 choice to the next: the alone
// branch's power bounds and the first passing r2 of every N2. Each function
// that runs a loop of subgroup 2 returns false when the search must stop.
class TaskSearch {
 public:
  TaskSearch(const ParasharFastShared& f, SearchControl& control, int n11, int n12);
  void run();

 private:
  void search_subgroup2();
  bool search_n21(const Subgroup2Stage1& stage1);
  std::int64_t first_passing_r2(int N2);
  bool search_n22(BothContinue& b, const Subgroup2Stage1& stage1, const Subgroup2Total& total);
  bool search_r21(BothContinue& b, const Subgroup2Stage1& stage1, const Subgroup2Total& total,
                  std::size_t k, std::int64_t r2_start, std::int64_t r2_last);
  bool open_menu(OpenMenu& open, const BothContinue& b, const Subgroup2Stage1& stage1,
                 const Subgroup2Total& total, std::size_t k, std::int64_t r2_last);
  StaircaseTest test_staircase(OpenMenu& open, const BothContinue& b,
                               const Subgroup2Total& total) const;
  void scan_blocks(const AloneMenu& menu, const BothContinue& b, int n22s_first,
                   int n22s_last);
  void scan_alone_rows(const BothContinue& b, const AloneMenu& menu, int first_row,
                       int last_row);
  void search_alone_branch(const BothContinue& b, int n22s_first, int n22s_last);
  int alone_first_row(const BothContinue& b, const Subgroup2Stage1& stage1) const;

  const ParasharFastShared& f_;
  SearchControl& control_;
  Subgroup1 g1_{};
  // first_passing_r2_[N2]: see first_passing_r2(); -1 until found.
  std::vector<std::int64_t> first_passing_r2_;
  AlonePowerBounds alone_power_;
  // The cell of the alone costs that every candidate below the subgroup-1
  // choice needs, with R1[0] and A (see search_subgroup2()).
  AloneNeed need_;
};

TaskSearch::TaskSearch(const ParasharFastShared& f, SearchControl& control, int n11, int n12)
    : f_(f),
      control_(control),
      // N2 <= min(N1, nmax - N1): the bounds of the n21 and n22 loops.
      first_passing_r2_(static_cast<std::size_t>(
          std::max(std::min(n11 + n12, f.call.nmax - (n11 + n12)), 0) + 1)),
      alone_power_(f, control, n11 + n12) {
  g1_.n11 = n11;
  g1_.n12 = n12;
  g1_.N1 = n11 + n12;
}

// Levels 3 and 4, and below each subgroup-1 choice the rest.
void TaskSearch::run() {
  const ParasharFastShared& f = f_;
  SearchControl& control = control_;
  Subgroup1& g1 = g1_;
  const ParasharSetting& s = f.call;
  const BinomialTable& t0 = f.null_rate;
  const BinomialTable& t1 = f.alt1;
  const int n11 = g1.n11;
  const int n12 = g1.n12;
  const DesignLimits& limits = control.limits();
  const BoundaryRange r11_range = limits.clamp(0, stage1_range(n11, s.p0, s.p1));

  // Every EN of the task is at least n11: EN = w + v with w >= 0 and v =
  // (n12 + n22) EN1 + (n11 + n21), a non-negative term added to an integer
  // of at least n11 (rounding is monotone); every largest total is at least
  // N1.
  if (f.exceeds_at(control, n11, g1.N1)) return;
  for (std::int64_t r11 = r11_range.first; r11 <= r11_range.last; ++r11) {
    if (control.should_stop()) return;
    const BoundaryRange r1_range = limits.clamp(6, final_range(g1.N1, r11, s.p0, s.p1));
    if (r1_range.empty()) continue;
    g1.r11 = r11;
    g1.s1 = t0.cdf(n11, r11 - 1);
    g1.inverse_s1 = 1 / g1.s1;

    for (std::int64_t r1 = r1_range.first; r1 <= r1_range.last; ++r1) {
      if (control.should_stop()) return;
      g1.r1 = r1;
      g1.EN1 = continue_window(t0, n11, r11, r1);
      // Every v below is (n12 + n22) EN1 + (n11 + n21) >= n12 EN1 + n11, and
      // every EN at least its v (rounding is monotone). EN1 is a running
      // sum that only grows with r1, so when this bound loses, it loses for
      // every later r1 too.
      if (f.exceeds_at(control, 
              static_cast<double>(n12) * g1.EN1 + static_cast<double>(n11), g1.N1))
        break;
      // The same with the least share of subgroup 2 added (see
      // AloneCostBounds::exceeds_with_stage1()), fixed for this r11.
      if (f.cost_bounds != nullptr &&
          f.cost_bounds->exceeds_with_stage1(n11, n12, r11, g1.EN1, f.best_at(control, g1.N1)))
        break;
      g1.R1_0 = decided_pass(t0, n11, n12, r11, r1);
      if (g1.R1_0 > s.alpha) continue;
      g1.R1_1 = decided_pass(t1, n11, n12, r11, r1);
      if (f.power_floor > g1.R1_1) continue;
      g1.A = continues_below(t0, n11, n12, r11, r1);
      std::fill(first_passing_r2_.begin(), first_passing_r2_.end(), -1);
      // Every candidate below has an R1[0] + R2[0] of at least R1[0] (R2[0]
      // >= 0) and an R2[1] of at most A (its first factor is at most 1).
      if (f.cost_bounds != nullptr) need_ = f.cost_bounds->need(g1.R1_0, g1.A, g1.s1);
      search_subgroup2();
    }
  }
}

// Levels 5 to 8 below one subgroup-1 choice: the n21 loop.
void TaskSearch::search_subgroup2() {
  const ParasharFastShared& f = f_;
  SearchControl& control = control_;
  const Subgroup1& g1 = g1_;
  const ParasharSetting& s = f.call;
  // A candidate needs N1 + N2 <= nmax, so n21 and n22 end where N2 reaches
  // nmax - N1; larger values fail the nmax test at level 9.
  // Only the n21 within the caller's limits, and none above a limit on N2
  // or N2s, which are at least n21.
  const DesignLimits& limits = control.limits();
  BoundaryRange n21_range = limits.clamp(3, {0, std::min(g1.N1, s.nmax - g1.N1)});
  n21_range.last = std::min({n21_range.last, limits.hi[9], limits.hi[5]});
  const int n21_first = static_cast<int>(n21_range.first);
  const int n21_last = static_cast<int>(n21_range.last);

  for (int n21 = n21_first; n21 <= n21_last; ++n21) {
    if (control.should_stop()) return;
    const int stage1_total = g1.n11 + n21;
    // n11 + n21 only grows with n21 and the incumbent only falls.
    if (f.exceeds_at(control, stage1_total, g1.N1 + n21)) return;
    const BoundaryRange r21_range = stage1_range(n21, s.p0, s.p2);
    if (r21_range.empty()) continue;
    // Every candidate below has a v of at least (n12 EN1) + (n11 + n21) and
    // an alone option of this n21 in the cell need_: when even the least
    // cost of that cell loses, every candidate does.
    if (f.cost_bounds != nullptr && !need_.free &&
        AloneCostBounds::exceeds(
            static_cast<double>(g1.n12) * g1.EN1 + static_cast<double>(stage1_total), g1.s1,
            f.cost_bounds->least_cost(n21, need_), f.best_at(control, g1.N1 + n21)))
      continue;
    Subgroup2Stage1 stage1;
    stage1.n21 = n21;
    stage1.r21_range = r21_range;
    stage1.menus = &f.menus.of_n21(n21, r21_range);
    {
      const BoundaryRange n22s_range = limits.clamp(
          5, limits.clamp(DesignLimits::n22s_place, {0, std::min(g1.N1, s.nmax - g1.n11 - n21)}),
          n21);
      if (n22s_range.empty()) continue;  // every candidate needs an n22s
      stage1.n22s_first = static_cast<int>(n22s_range.first);
      stage1.n22s_last = static_cast<int>(n22s_range.last);
    }
    alone_power_.set_n21(g1, n21, r21_range, *stage1.menus, stage1.n22s_last);
    // Every R2[1] = fl(fl(1 - F(r2 - 1; N2, p2)) A) is at most A, the first
    // factor being at most 1, and the power bound of every branch below is
    // fl(R2[1] + alone power) (rounding is monotone).
    if (f.power_floor > g1.A + alone_power_.most()) continue;
    if (!search_n21(stage1)) return;
  }
}

// Levels 6 to 8 below one n21: the n22 loop.
bool TaskSearch::search_n21(const Subgroup2Stage1& stage1) {
  const ParasharFastShared& f = f_;
  SearchControl& control = control_;
  const Subgroup1& g1 = g1_;
  const ParasharSetting& s = f.call;
  const BinomialTable& t2 = f.alt2;
  const int n21 = stage1.n21;
  const int stage1_total = g1.n11 + n21;
  const DesignLimits& limits = control.limits();
  const BoundaryRange n22_range = limits.clamp(
      9, limits.clamp(DesignLimits::n22_place, {0, std::min(g1.N1 - n21, s.nmax - g1.N1 - n21)}),
      n21);
  const int n22_first = static_cast<int>(n22_range.first);
  const int n22_last = static_cast<int>(n22_range.last);

  for (int n22 = n22_first; n22 <= n22_last; ++n22) {
    if (control.should_stop()) return false;
    BothContinue b{};
    b.n21 = n21;
    b.n22 = n22;
    b.N2 = n21 + n22;
    b.v = static_cast<double>(g1.n12 + n22) * g1.EN1 +
          static_cast<double>(stage1_total);
    // v never falls as n22 rises (EN1 >= 0).
    if (f.exceeds_at(control, b.v, g1.N1 + b.N2)) break;
    Subgroup2Total total;
    total.alt_cdf_rises = f.alt2_cdf_rises[b.N2] != 0;
    total.null_cdf_rises = f.null_cdf_rises[b.N2] != 0;
    total.first_r2 = total.null_cdf_rises ? first_passing_r2(b.N2) : 0;
    // Every r2 below is at least the smallest start of the r2 ranges
    // (that of the first r21) and at least first_r2; where F(.; N2, p2)
    // never falls, R2[1] is largest there, and when even it with the
    // largest alone power fails the power bound, every candidate of this
    // n22 fails it.
    {
      const std::int64_t r2_least = std::max(
          f.subgroup2_final(b.N2, stage1.r21_range.first).first, total.first_r2);
      if (r2_least > f.subgroup2_final.high(b.N2)) continue;
      // The largest R2[1] of any candidate of this n22.
      const double most_R2_1 = total.alt_cdf_rises ? (1 - t2.cdf(b.N2, r2_least - 1)) * g1.A : g1.A;
      if (f.power_floor > most_R2_1 + alone_power_.most()) continue;
      // The least cost of an alone option that adds what most_R2_1 lacks,
      // as in search_subgroup2() with this n22's v.
      if (f.cost_bounds != nullptr && !need_.free &&
          AloneCostBounds::exceeds(
              b.v, g1.s1,
              f.cost_bounds->least_cost(n21, f.cost_bounds->with_power(need_, most_R2_1, g1.s1)),
              f.best_at(control, g1.N1 + b.N2)))
        continue;
    }
    if (!search_n22(b, stage1, total)) return false;
  }
  return true;
}

// The first row n22s of the alone branch below branch b: that of its n21,
// raised, where N1 + N2 stays below the least Nmax the caller allows, to
// the n22s that lifts n11 + n21 + n22s to it.
int TaskSearch::alone_first_row(const BothContinue& b, const Subgroup2Stage1& stage1) const {
  const std::int64_t least = control_.limits().lo[DesignLimits::nmax_place];
  std::int64_t first = stage1.n22s_first;
  if (g1_.N1 + b.N2 < least) first = std::max<std::int64_t>(first, least - g1_.n11 - b.n21);
  return static_cast<int>(std::min<std::int64_t>(first, std::numeric_limits<int>::max()));
}

// R1[0] + R2[0], R2[0] = (1 - F(r2 - 1; N2, p0)) A, never rises with r2
// where F never falls (rounding is monotone): the r2 that fail its test
// come first. The first that passes depends on N2 alone for this
// subgroup-1 choice; it is found once by bisection, and every loop over r2
// below starts there. Only where F(.; N2, p0) never falls.
std::int64_t TaskSearch::first_passing_r2(int N2) {
  const ParasharFastShared& f = f_;
  const Subgroup1& g1 = g1_;
  const ParasharSetting& s = f.call;
  const BinomialTable& t0 = f.null_rate;
  std::int64_t& known = first_passing_r2_[static_cast<std::size_t>(N2)];
  if (known < 0) {
    std::int64_t failing = -1, passing = f.subgroup2_final.high(N2) + 1;
    while (passing - failing > 1) {
      const std::int64_t mid = failing + (passing - failing) / 2;
      if (g1.R1_0 + (1 - t0.cdf(N2, mid - 1)) * g1.A > s.alpha)
        failing = mid;
      else
        passing = mid;
    }
    known = passing;
  }
  return known;
}

// Levels 7 and 8 below one (n21, n22): the r21 loop.
bool TaskSearch::search_n22(BothContinue& b, const Subgroup2Stage1& stage1,
                            const Subgroup2Total& total) {
  const ParasharFastShared& f = f_;
  SearchControl& control = control_;
  const Subgroup1& g1 = g1_;
  const BinomialTable& t2 = f.alt2;
  const BoundaryRange& r21_range = stage1.r21_range;
  const DesignLimits& limits = control.limits();
  const BoundaryRange r21_tried = limits.clamp(1, r21_range);

  for (std::int64_t r21 = r21_tried.first; r21 <= r21_tried.last; ++r21) {
    if (control.should_stop()) return false;
    const BoundaryRange r2_range = limits.clamp(7, f.subgroup2_final(b.N2, r21));
    const std::int64_t r2_start = std::max(r2_range.first, total.first_r2);
    if (r2_start > r2_range.last) continue;
    b.r21 = r21;
    const std::size_t k = static_cast<std::size_t>(r21 - r21_range.first);
    // The first r2 of every later r21 is no smaller, and where F(.; N2,
    // p2) never falls its R2[1] no larger: when even this R2[1] with the
    // largest bound of the r21 from here on fails the power bound, so
    // does every branch of them.
    if (total.alt_cdf_rises &&
        f.power_floor > (1 - t2.cdf(b.N2, r2_start - 1)) * g1.A + alone_power_.from(k))
      break;
    if (!search_r21(b, stage1, total, k, r2_start, r2_range.last)) return false;
  }
  return true;
}

// Level 8 below one (n21, n22, r21), r21 = first + k: the r2 loop, with
// the menu of r21 once a branch needs it.
bool TaskSearch::search_r21(BothContinue& b, const Subgroup2Stage1& stage1,
                            const Subgroup2Total& total, std::size_t k, std::int64_t r2_start,
                            std::int64_t r2_last) {
  const ParasharFastShared& f = f_;
  SearchControl& control = control_;
  const Subgroup1& g1 = g1_;
  const ParasharSetting& s = f.call;
  const BinomialTable& t0 = f.null_rate;
  const BinomialTable& t2 = f.alt2;

  OpenMenu open;
  for (std::int64_t r2 = r2_start; r2 <= r2_last; ++r2) {
    if (control.should_stop()) return false;
    b.r2 = r2;
    b.R2_0 = (1 - t0.cdf(b.N2, r2 - 1)) * g1.A;
    if (g1.R1_0 + b.R2_0 > s.alpha) continue;
    b.R2_1 = (1 - t2.cdf(b.N2, r2 - 1)) * g1.A;
    // When no power of this branch reaches 1 - beta, none of a later
    // r2 does either: where F(.; N2, p2) never falls, R2[1] =
    // (1 - F(r2 - 1)) A never rises with r2 (rounding is monotone),
    // and the bound rises with R2[1] alone.
    if (f.power_floor > b.R2_1 + alone_power_.of(k)) {
      if (total.alt_cdf_rises) break;
      continue;
    }
    if (open.menu == nullptr && !open_menu(open, b, stage1, total, k, r2_last)) break;
    if (!covers(*open.menu, stage1.n22s_last)) {
      search_alone_branch(b, alone_first_row(b, stage1), stage1.n22s_last);
      continue;
    }
    // The same test with the menu's own bound, as above.
    if (f.power_floor > b.R2_1 + alone_power_.of(k)) {
      if (total.alt_cdf_rises) break;
      continue;
    }
    const StaircaseTest test = test_staircase(open, b, total);
    if (test == StaircaseTest::fails_from_here) break;
    if (test == StaircaseTest::passes)
      scan_blocks(*open.menu, b, alone_first_row(b, stage1), stage1.n22s_last);
  }
  return true;
}

// Opens the menu of r21 = first + k for the r2 loop of branch b, at the
// first r2 that needs it: false when no r2 of this r21 from here on can
// give a candidate.
bool TaskSearch::open_menu(OpenMenu& open, const BothContinue& b,
                           const Subgroup2Stage1& stage1, const Subgroup2Total& total,
                           std::size_t k, std::int64_t r2_last) {
  const ParasharFastShared& f = f_;
  SearchControl& control = control_;
  const Subgroup1& g1 = g1_;
  const BinomialTable& t0 = f.null_rate;

  open.menu = &f.menus.built(stage1.menus->by_r21[k], b.n21, b.r21, control);
  const AloneMenu& menu = *open.menu;
  if (!covers(menu, stage1.n22s_last)) return true;
  // The level is the same for every r2 of this r21: it reads v and the
  // incumbent, which only falls (a level found earlier is never too low).
  // With no affordable option here, there is none at a later r2 either.
  const int level = cost_level(menu.all, f.best_at(control, g1.N1 + b.N2), b.v, g1.inverse_s1);
  alone_power_.tighten(k, menu, level, g1, b, stage1.n22s_last);
  if (level < 0) return false;
  const KeptStaircases& st = menu.all.stairs;
  const std::size_t at = static_cast<std::size_t>(level);
  open.fb0 = st.b0.data() + st.offset[at];
  open.fb1 = st.b1.data() + st.offset[at];
  open.points = st.offset[at + 1] - st.offset[at];
  // Where F(.; N2, p0) never falls, R2[0] is smallest at the last r2 of the
  // range, so no r2 of this r21 gives a smaller R1[0] + R2[0], and the
  // branch's affordable power with it bounds the alone branch's power of
  // every r2 here. Where F(.; N2, p2) never falls, no later r2 has a larger
  // R2[1] either: when even this R2[1] with that bound fails the power
  // test, every r2 from here on fails the staircase test, and the blocks'
  // tests (each holds options of the menu) with it.
  if (total.null_cdf_rises) {
    const double least_error = g1.R1_0 + (1 - t0.cdf(b.N2, r2_last - 1)) * g1.A;
    open.branch_power = alone_power_.branch(menu, level, g1, b, stage1.n22s_last, least_error);
    if (total.alt_cdf_rises &&
        f.power_floor > std::min(g1.R1_1, b.R2_1 + open.branch_power))
      return false;
  }
  return true;
}

// The type I test of an option, fl(fl(R1[0] + R2[0]) + fl(b0 s1)) <= alpha,
// and its power test, min(R1[1], fl(R2[1] + fl(b1 s1))) >= 1 - beta, are
// monotone in b0 and in b1 (rounding is monotone, s1 >= 0). Take the
// staircase point of the cost level with the largest b0 that passes the
// type I test: every affordable option (all are in the level) that passes
// it has b0 no larger than that point's (a point at or below it in b0 and
// at or above it in b1 passes too), so its b1 is no larger than the
// point's b1. When the point fails the power test, every affordable option
// fails one of the two tests.
StaircaseTest TaskSearch::test_staircase(OpenMenu& open, const BothContinue& b,
                                         const Subgroup2Total& total) const {
  const ParasharFastShared& f = f_;
  const Subgroup1& g1 = g1_;
  const ParasharSetting& s = f.call;
  const double error_so_far = g1.R1_0 + b.R2_0;
  std::size_t passing = 0;  // points 0 .. passing - 1 pass the type I test
  if (open.passing_before != kUnknownCount && total.null_cdf_rises) {
    // The earlier query of this staircase had an R1[0] + R2[0] no
    // smaller (it never rises with r2 where F(.; N2, p0) never
    // falls), so the points that passed then pass now; the next
    // ones are tried in turn up to the first that fails.
    passing = open.passing_before;
    while (passing < open.points &&
           !(error_so_far + open.fb0[passing] * g1.s1 > s.alpha))
      ++passing;
  } else {
    passing = passing_points(open.fb0, open.points, error_so_far, g1.s1, s.alpha);
  }
  open.passing_before = passing;
  if (passing == 0) return StaircaseTest::fails;
  if (f.power_floor > std::min(g1.R1_1, b.R2_1 + open.fb1[passing - 1] * g1.s1)) {
    // As in open_menu(), with this r2's R2[1]: no later r2 passes either.
    if (total.alt_cdf_rises &&
        f.power_floor > std::min(g1.R1_1, b.R2_1 + open.branch_power))
      return StaircaseTest::fails_from_here;
    return StaircaseTest::fails;
  }
  return StaircaseTest::passes;
}

// The staircase test took all options of the menu with the loosest
// incumbent of the branch. Each block of rows up to n22s_last (beyond it
// the nmax test fails; N1 + N2 <= nmax holds by the bounds of the loops
// above) now takes the same test with its own options and the incumbent of
// its own smallest largest total, max(N1 + N2, n11 + n21 + its first n22s)
// (those of larger totals are no larger), and only blocks that pass it are
// scanned.
void TaskSearch::scan_blocks(const AloneMenu& menu, const BothContinue& b, int n22s_first,
                             int n22s_last) {
  const ParasharFastShared& f = f_;
  SearchControl& control = control_;
  const Subgroup1& g1 = g1_;
  const ParasharSetting& s = f.call;
  const double error_so_far = g1.R1_0 + b.R2_0;
  for (int row = 0; row <= n22s_last; row += kRowBlock) {
    if (row + kRowBlock - 1 < n22s_first) continue;
    const KeptLevels& block = menu.blocks[static_cast<std::size_t>(row / kRowBlock)];
    const int block_level = cost_level(
        block,
        f.best_at(control, std::max<std::int64_t>(g1.N1 + b.N2, g1.n11 + b.n21 + row)),
        b.v, g1.inverse_s1);
    if (block_level < 0) continue;
    const KeptStaircases& st = block.stairs;
    const std::size_t at = static_cast<std::size_t>(block_level);
    if (staircase_passes(st.b0.data() + st.offset[at], st.b1.data() + st.offset[at],
                         st.offset[at + 1] - st.offset[at], error_so_far, s.alpha,
                         f.power_floor, g1, b.R2_1))
      scan_alone_rows(b, menu, std::max(row, n22s_first),
                      std::min(row + kRowBlock - 1, n22s_last));
  }
}

// Levels 9 and 10 from the menu: rows first_row .. last_row of the alone
// branch of subgroup 2 below one both-continue choice, in the literal order,
// once the staircase tests of test_staircase() and scan_blocks() have let
// them through.
void TaskSearch::scan_alone_rows(const BothContinue& b, const AloneMenu& menu, int first_row,
                                 int last_row) {
  const ParasharFastShared& f = f_;
  SearchControl& control = control_;
  const Subgroup1& g1 = g1_;
  const ParasharSetting& s = f.call;
  const double error_so_far = g1.R1_0 + b.R2_0;
  const double* const en2 = menu.en2.data() - b.r21;  // en2[r2s]
  const BoundaryRange r2s_limit = control.limits().clamp(4, {0, DesignLimits::kOpenHigh});

  // within: for every row from here on, each r2s above it has an EN above
  // the incumbent (see below).
  int within = std::numeric_limits<int>::max();
  for (int n22s = first_row; n22s <= last_row; ++n22s) {
    if (control.should_stop()) return;
    // The row's r2s within the caller's limits. Its first never falls from
    // row to row (nor does the row's own first), which the return below
    // needs.
    const int r2s_first = static_cast<int>(std::max<std::int64_t>(menu.first[n22s], r2s_limit.first));
    const int r2s_last = static_cast<int>(std::min<std::int64_t>(menu.last[n22s], r2s_limit.last));
    if (r2s_first > r2s_last) continue;
    const double alone_weight = g1.s1 * static_cast<double>(n22s);
    const double* const b0 = menu.b0.data() + menu.offset[n22s] - menu.first[n22s];
    const double* const b1 = menu.b1.data() + menu.offset[n22s] - menu.first[n22s];
    const std::int64_t nmax_here = design_nmax(g1, b, n22s);
    // The incumbent of this row, read once: it only falls, so a value read
    // earlier prunes less, never more.
    double best = f.best_at(control, nmax_here);

    // EN = fl(fl(s1 n22s) en2[r2s]) + v never falls as r2s rises (en2 is a
    // running sum of non-negative terms, and rounding is monotone), nor as
    // n22s rises at the same r2s (the weight grows), and the incumbent
    // only falls as time goes on and, in a frontier search, as the largest
    // total grows with n22s. So walking down from the top of the row to the
    // last r2s whose EN does not exceed the incumbent, every r2s above it
    // fails the final test in this row and in every later one.
    int top = std::min(r2s_last, within);
    if (top < r2s_first) return;  // and every later row starts higher
    if (SearchControl::exceeds(alone_weight * en2[top] + b.v, best)) {
      do --top;
      while (top >= r2s_first &&
             SearchControl::exceeds(alone_weight * en2[top] + b.v, best));
      within = top;
      if (top < r2s_first) return;
    }

    int r2s = r2s_first;
    if (menu.row_falls[n22s]) {
      // In this row b0 and b1 never rise with r2s (checked when the menu
      // was built), so the options that pass the type I test are a
      // suffix of the row, and those that pass the power test a prefix.
      // When b0 at top fails, every r2s up to top fails; otherwise the
      // first that passes is found by bisection.
      if (error_so_far + b0[top] * g1.s1 > s.alpha) continue;
      // And every b1 of the row is at most its first.
      if (f.power_floor > b.R2_1 + b1[r2s_first] * g1.s1) continue;
      int failing = r2s_first - 1;  // fails the type I test, or before the row
      int passing = top;            // passes it
      while (passing - failing > 1) {
        const int mid = failing + (passing - failing) / 2;
        if (error_so_far + b0[mid] * g1.s1 > s.alpha)
          failing = mid;
        else
          passing = mid;
      }
      r2s = passing;
    }

    for (; r2s <= top; ++r2s) {
      const double EN = alone_weight * en2[r2s] + b.v;
      if (SearchControl::exceeds(EN, best)) break;
      const double R3_0 = b0[r2s] * g1.s1;
      const double typeI_error = error_so_far + R3_0;
      if (typeI_error > s.alpha) continue;
      const double R3_1 = b1[r2s] * g1.s1;
      const double power = std::min(g1.R1_1, b.R2_1 + R3_1);
      if (f.power_floor > power) {
        // b1 never rises with r2s here: every later r2s fails the same way.
        if (menu.row_falls[n22s]) break;
        continue;
      }

      const int N2s = b.n21 + n22s;
      if (control.offer(EN, nmax_here, [&](DesignRecord& d) {
        const BinomialTable& t0 = f.null_rate;
        d.PET = parashar_pet(t0.cdf(g1.n11, g1.r1 - 1), g1.s1, t0.cdf(b.n21, r2s - 1),
                             t0.cdf(b.n21, b.r21 - 1));
        set_parashar_ints(d, g1.r11, b.r21, g1.n11, b.n21, r2s, N2s, g1.r1, b.r2,
                          g1.N1, b.N2);
        d.typeI_error = typeI_error;
        d.power = power;
      }))
        best = f.best_at(control, nmax_here);
    }
  }
}

// Levels 9 and 10 summed as they are met, for a menu over the memory
// budget: the alone branch of subgroup 2 below one both-continue choice,
// rows 0 .. n22s_last.
void TaskSearch::search_alone_branch(const BothContinue& b, int n22s_first, int n22s_last) {
  const ParasharFastShared& f = f_;
  SearchControl& control = control_;
  const Subgroup1& g1 = g1_;
  const ParasharSetting& s = f.call;
  const BinomialTable& t0 = f.null_rate;
  const BinomialTable& t2 = f.alt2;
  const double error_so_far = g1.R1_0 + b.R2_0;
  // Every power of this branch is at most R2[1] + cap g: when that fails the
  // power test, so does every candidate below.
  if (f.power_floor > b.R2_1 + alone_power_.capped(b.n21, b.r21, g1)) return;

  const DesignLimits& limits = control.limits();
  for (int n22s = n22s_first; n22s <= n22s_last; ++n22s) {
    if (control.should_stop()) return;
    const int N2s = b.n21 + n22s;
    const BoundaryRange r2s_range = final_range(N2s, b.r21, s.p0, s.p2);
    if (r2s_range.empty()) continue;
    const double alone_weight = g1.s1 * static_cast<double>(n22s);

    // EN2 for the current r2s, grown term by term in the order in which
    // continue_window sums it.
    // alt_masses is the same running sum of masses under p2, for the
    // power bound below.
    double EN2 = continue_window(t0, b.n21, b.r21, r2s_range.first);
    double alt_masses = continue_window(t2, b.n21, b.r21, r2s_range.first);
    // Beyond the limit on r2s nothing is visited; below it the running
    // sums still grow, and the pruning tests still end the row, but no
    // candidate is offered.
    const std::int64_t r2s_last = std::min(r2s_range.last, limits.hi[4]);
    for (std::int64_t r2s = r2s_range.first; r2s <= r2s_last; ++r2s) {
      if (control.should_stop()) return;
      if (r2s > r2s_range.first && r2s - 1 >= b.r21) {
        EN2 += t0.mass(b.n21, r2s - 1);
        alt_masses += t2.mass(b.n21, r2s - 1);
      }
      const double EN = alone_weight * EN2 + b.v;
      // EN never falls as r2s rises (EN2 is a running sum of non-negative
      // terms, and rounding is monotone), nor as n22s rises at the same r2s
      // (the weight s1 n22s grows) while the first r2s of a range never
      // falls. So once EN exceeds a positive incumbent, which itself only
      // falls, the rest of this range fails the final test, and if this was
      // the first r2s of its range, so does every later n22s.
      if (f.exceeds_at(control, EN, design_nmax(g1, b, n22s))) {
        if (r2s == r2s_range.first) return;
        break;
      }
      if (r2s < limits.lo[4]) continue;

      // R3 = ((1 - F(r2s - 1; n21)) + sum) g under each rate. Its first
      // term, formed once, gives two bounds that may already decide the
      // candidate: R3[0] is at least (1 - F(r2s - 1; n21, p0)) g, the sum
      // being >= 0; R3[1] at most ((1 - F(r2s - 1; n21, p2)) + alt_masses) g,
      // as in alone_pass_cap().
      const double decided_null = 1 - t0.cdf(b.n21, r2s - 1);
      const double decided_alt = 1 - t2.cdf(b.n21, r2s - 1);
      if (error_so_far + decided_null * g1.s1 > s.alpha) continue;
      if (f.power_floor > b.R2_1 + (decided_alt + alt_masses) * g1.s1) continue;
      const std::int64_t last_undecided = std::min<std::int64_t>(b.n21, r2s - 1);
      const double R3_0 =
          (decided_null + pass_sum(t0, b.n21, n22s, b.r21, last_undecided, r2s)) *
          g1.s1;
      const double typeI_error = error_so_far + R3_0;
      if (typeI_error > s.alpha) continue;
      const double R3_1 =
          (decided_alt + pass_sum(t2, b.n21, n22s, b.r21, last_undecided, r2s)) *
          g1.s1;
      const double power = std::min(g1.R1_1, b.R2_1 + R3_1);
      if (f.power_floor > power) continue;

      control.offer(EN, design_nmax(g1, b, n22s), [&](DesignRecord& d) {
        d.PET = parashar_pet(t0.cdf(g1.n11, g1.r1 - 1), g1.s1, t0.cdf(b.n21, r2s - 1),
                             t0.cdf(b.n21, b.r21 - 1));
        set_parashar_ints(d, g1.r11, b.r21, g1.n11, b.n21, r2s, N2s, g1.r1, b.r2,
                          g1.N1, b.N2);
        d.typeI_error = typeI_error;
        d.power = power;
      });
    }
  }
}

// The outer index of the fast search is a pair (n11, n12), taken in the
// order in which the literal search visits them, so that a one-thread run
// visits every candidate in the literal order. The work below one pair is
// far more even than below one n11, so the threads share it evenly.
void parashar_fast_worker(const ParasharFastShared& f, std::int64_t task,
                          SearchControl& control) {
  const ParasharFastShared::Task& pair = f.tasks[static_cast<std::size_t>(task)];
  // No candidate beyond the largest N1 could be reported, and the tables
  // hold no rows for it.
  if (pair.n11 + pair.n12 > f.largest_N1) return;
  TaskSearch(f, control, pair.n11, pair.n12).run();
}

bool is_rate(double p) { return p >= 0 && p <= 1; }

// Index 3n + k fills row n of the table of rate k (p0, p1, p2); with the
// row of p2 go the power caps of that n21, which read only that row.
void prepare_table_row(ParasharFastShared& f, std::int64_t index) {
  const int n = static_cast<int>(index / 3);
  switch (index % 3) {
    case 0:
      f.null_rate.fill_row(n);
      f.null_cdf_rises[n] = cdf_rises(f.null_rate, n);
      break;
    case 1:
      f.alt1.fill_row(n);
      break;
    default:
      f.alt2.fill_row(n);
      f.alt2_cdf_rises[n] = cdf_rises(f.alt2, n);
      {
        // Only the r21 that the search tries with this n21 are read.
        const BoundaryRange r21_range = stage1_range(n, f.call.p0, f.call.p2);
        for (std::int64_t r21 = std::max<std::int64_t>(r21_range.first, 0);
             r21 <= r21_range.last && r21 < f.cap_stride; ++r21)
          f.alone_power_cap[static_cast<std::size_t>(n) * f.cap_stride +
                            static_cast<std::size_t>(r21)] = alone_pass_cap(f.alt2, n, r21);
      }
  }
}

// An estimate of the work below one (n11, n12), for the progress share and
// for cutting parts: the boundary pairs of subgroup 1 times the (n21, n22,
// r21) choices below each, whose three ranges all grow with the room
// min(N1, nmax - N1) left to subgroup 2, over 1 + n11: the bounds on the
// alone branch's power end most of a task's subgroup-2 loops at once, and
// the more surely the larger n11 (a larger stage 1 of subgroup 1 leaves
// less of the error to spend), so that the work falls with n11. Measured
// against the time of each task of a one-thread search, the share of this
// weight done at half the time is 0.51 for alpha .05, beta .1, p0 .2, p1 =
// p2 = .4 at nmax 120 and 0.43 at nmax 150. Where a small incumbent found
// early ends most later tasks at once (0.11 for the textbook setting at
// nmax 300) no estimate made before the search can know it, and the share
// runs behind the time.
//
// `r11` is stage1_range(n11, p0, p1); `subgroup1_final` is final_range(.,
// ., p0, p1), its ends found once per N1 instead of once per task.
double task_weight(const ParasharSetting& s, int n11, int n12, const BoundaryRange& r11,
                   const FinalRanges& subgroup1_final) {
  const int N1 = n11 + n12;
  const BoundaryRange r1 = subgroup1_final(N1, r11.first);
  const double boundaries =
      static_cast<double>(std::max<std::int64_t>(r11.last - r11.first + 1, 1)) *
      static_cast<double>(std::max<std::int64_t>(r1.last - r1.first + 1, 1));
  const double room = std::max(0, std::min(N1, s.nmax - N1) + 1);
  return boundaries * (1 + room * room * room) / (1 + n11);
}

}  // namespace
}  // namespace parashar_fast

bool parashar_fast_applies(const ParasharSetting& s) {
  using parashar_fast::is_rate;
  return is_rate(s.p0) && is_rate(s.p1) && is_rate(s.p2) && s.nmax >= 0 &&
         s.nmax <= kLargestTabulatedN;
}

namespace parashar_fast {
namespace {

// Searches of a larger nmax first search this one (see run_parashar_fast()).
std::atomic<int> smaller_nmax_setting{150};

// The host of one step of a search run in several: the progress of the step
// is shown as the span [from, to] of the whole.
class StepHost final : public Host {
 public:
  StepHost(Host& whole, double from, double to) : whole_(whole), from_(from), to_(to) {}
  StopRequest stop_requested() override { return whole_.stop_requested(); }
  int polls_per_check() const override { return whole_.polls_per_check(); }
  void report_progress(double done) override {
    whole_.report_progress(from_ + (to_ - from_) * done);
  }

 private:
  Host& whole_;
  double from_, to_;
};

// The order in which a search visits its tasks: the literal one, or by
// ascending N1 = n11 + n12 (the literal order among equal N1), each task
// keeping its literal place and key. Small trials are cheap to search and
// hold designs whose EN prunes the large ones; a search of one thread in
// the literal order may spend long in an early task of large N1 before any
// design is found.
enum class TaskOrder { literal, by_N1 };

// The record of a fast search of `call` within `limits`, its tables not yet
// filled, with its outer indices and their weights in `work`.
std::unique_ptr<ParasharFastShared> make_record(const ParasharSetting& call,
                                                const DesignLimits& limits, SearchWork& work,
                                                TaskOrder order = TaskOrder::literal) {
  // Held on the heap: the tables are large and the record outlives nothing.
  std::unique_ptr<ParasharFastShared> f(new ParasharFastShared(call));
  const FinalRanges subgroup1_final(call.nmax, call.p0, call.p1);
  const std::size_t pairs =
      static_cast<std::size_t>(call.nmax + 1) * static_cast<std::size_t>(call.nmax + 2) / 2;
  f->tasks.reserve(pairs);
  work.weights.reserve(pairs);
  // Only the (n11, n12) within the caller's limits on n11, n12 and N1.
  const BoundaryRange n11_range = limits.clamp(2, {0, call.nmax});
  for (int n11 = static_cast<int>(std::max<std::int64_t>(n11_range.first, 0));
       n11 <= n11_range.last; ++n11) {
    const BoundaryRange r11 = stage1_range(n11, call.p0, call.p1);
    if (r11.empty()) continue;
    const BoundaryRange n12_range =
        limits.clamp(8, limits.clamp(DesignLimits::n12_place, {0, call.nmax - n11}), n11);
    for (int n12 = static_cast<int>(n12_range.first); n12 <= n12_range.last; ++n12) {
      // n21, n22 <= N1 - n21 and n22s <= N1 hold for every candidate, so no
      // largest total of the task exceeds n11 + 2 N1.
      if (n11 + 2 * std::int64_t{n11 + n12} < limits.lo[DesignLimits::nmax_place]) continue;
      f->tasks.push_back({n11, n12});
      work.weights.push_back(task_weight(call, n11, n12, r11, subgroup1_final));
    }
  }
  if (order == TaskOrder::by_N1) {
    work.visit_rank.resize(f->tasks.size());
    for (std::size_t k = 0; k < f->tasks.size(); ++k)
      work.visit_rank[k] = f->tasks[k].n11 + f->tasks[k].n12;
  }
  // Neighbouring tasks (n11, n12), (n11, n12 + 1) are alike: every part of
  // a split search gets small and large trials alike.
  work.interleaved_parts = true;
  ParasharFastShared& record = *f;
  work.outer_bound = static_cast<std::int64_t>(f->tasks.size()) - 1;
  work.nmax = call.nmax;
  work.search_one = [&record](std::int64_t task, SearchControl& control) {
    parashar_fast_worker(record, task, control);
  };
  return f;
}

// The fast search of the call alone, every binomial row filled first.
SearchRun search_whole(const ParasharSetting& call, const RunOptions& options, Host& host,
                       TaskOrder order = TaskOrder::literal) {
  SearchWork work;
  std::unique_ptr<ParasharFastShared> f = make_record(call, options.limits, work, order);
  ParasharFastShared& record = *f;
  work.prepare_last = 3 * static_cast<std::int64_t>(call.nmax + 1) - 1;
  work.prepare = [&record](std::int64_t index) { prepare_table_row(record, index); };
  return run_search(work, options, host);
}

// Shares out prepare(index) for index = 0 .. last on the call's threads,
// and searches nothing.
SearchOutcome prepare_only(const RunOptions& options, Host& host, std::int64_t last,
                           std::function<void(std::int64_t)> prepare) {
  SearchWork work;
  work.prepare_last = last;
  work.prepare = std::move(prepare);
  RunOptions none;
  none.nthreads = options.nthreads;
  return run_search(work, none, host).outcome;
}

// Rows first .. last of every binomial table of a record.
SearchOutcome fill_rows(const RunOptions& options, Host& host, ParasharFastShared& f, int first,
                        int last) {
  if (last < first) return SearchOutcome();
  const std::int64_t offset = 3 * static_cast<std::int64_t>(first);
  return prepare_only(options, host, 3 * static_cast<std::int64_t>(last - first + 1) - 1,
                      [&f, offset](std::int64_t index) { prepare_table_row(f, index + offset); });
}

// What a smaller search of the same setting found: every design of it is a
// design of the call. In a search for one design, the EN of its best; in a
// frontier search, floors[m] for m = 0 .. nmax: the best EN among its
// designs of largest total at most m (0 for none).
struct SmallerResult {
  bool found = false;
  int nmax = 0;
  double best = 0;
  std::vector<double> floors;
};

// The ranges of N1 = n11 + n12 that a smaller search of nmax m takes one
// after another, ending at m times these tenths (60, 90 and 135 for m =
// 150), the last range open: small trials first, which are cheap to search
// and often hold a design whose EN is close to the optimum's.
constexpr int kStageEndTenths[] = {4, 6, 9};
constexpr std::size_t kStages = sizeof kStageEndTenths / sizeof kStageEndTenths[0] + 1;

// Searches the setting of the call at nmax = smaller, 2 smaller, 4 smaller, ...
// and last at the call's own nmax, until one of them finds a design, with the
// call's own starting bound, rule and limits, each visiting its tasks by
// ascending N1. A search for one design searches each nmax in stages of N1
// (kStageEndTenths), each stage a whole search of those N1 alone, and stops at
// the first stage that finds a design. A frontier search takes every N1 of the
// first nmax in one whole search, since the floors of the totals whose designs
// only later stages would hold would otherwise be missing, leaving the call's
// search of those totals without a bound; where that nmax holds no design,
// every design of the call is larger and dearer to find, and a search without
// floors has no least-cost bounds to prune it, so the later nmax are taken in
// stages too, the first stage that finds a design giving the floors (at nmax
// 300 of .05/.1/.2/.35/.35, the frontier's designs all have N1 of 106 to 148,
// and one whole search by N1 took 57 s where a stage of N1 <= 120 and the
// call's search with its floors took 22 s). A design of any stage is a design
// of the call, and only the EN of what they find is used, which is the same in
// every order (the best EN of a slot is the least EN of the designs it may
// hold, whichever of equal EN is kept; a slot of a frontier search that holds
// a beaten design still holds a design). The stages of one nmax are disjoint,
// so where none finds a design that nmax has none, at the cost of about one
// search of it; where one does, the larger N1 are left to the call's own
// search, which the bound holds. When no nmax has a design, the call has none:
// the last is the call's own search.
SearchOutcome search_smaller(const ParasharSetting& call, const RunOptions& options, Host& host,
                             SmallerResult& result) {
  const int nmax = call.nmax;
  constexpr int N1_place = 8;  // N1 is the ninth integer of a design
  const std::int64_t N1_lo = options.limits.lo[N1_place], N1_hi = options.limits.hi[N1_place];
  const int first = smaller_nmax_setting.load();
  for (int p = first; p > 0; p = p < nmax / 2 ? 2 * p : nmax) {
    ParasharSetting smaller = call;
    smaller.nmax = std::min(p, nmax);
    result.nmax = smaller.nmax;
    if (options.per_size) result.floors.assign(static_cast<std::size_t>(nmax) + 1, 0.0);
    // Where the smaller search of `first` found nothing, a sample of this
    // nmax's outer indices in the literal order first: its designs bound
    // the call as a stage's would (see sample_tasks()).
    if (p > first) {
      // One record for every sample: its tables are filled by the first,
      // and the menus one sample builds serve the next (a menu depends on
      // the setting alone).
      SearchWork work;
      std::unique_ptr<ParasharFastShared> record = make_record(smaller, options.limits, work);
      ParasharFastShared& sampled = *record;
      work.prepare_last = 3 * static_cast<std::int64_t>(smaller.nmax + 1) - 1;
      work.prepare = [&sampled](std::int64_t index) { prepare_table_row(sampled, index); };
      StepHost sample_host(host, 0, 0);
      const SearchRun run = sample_tasks(options, [&](const RunOptions& o) {
        const SearchRun one = run_search(work, o, sample_host);
        work.prepare_last = -1;
        return one;
      });
      if (run.outcome.status != SearchOutcome::completed) return run.outcome;
      if (options.per_size) {
        result.floors = floors_of(run.slots, smaller.nmax, nmax, result.found);
      } else {
        result.found = !run.slots.empty() && run.slots[0].found;
        if (result.found) result.best = run.slots[0].design.EN;
      }
      if (result.found) return SearchOutcome();
    }
    // A part of a split search searches only its own share of each smaller
    // search (every parts-th task, see SearchWork::interleaved_parts): any
    // design is a design of the call, whichever part finds it. A frontier
    // search takes every N1 of the first nmax in one stage.
    const bool one_stage = options.per_size && p == first;
    std::int64_t stage_first = 0;
    for (std::size_t stage = one_stage ? kStages - 1 : 0; stage < kStages; ++stage) {
      const std::int64_t stage_last =
          stage + 1 < kStages ? std::int64_t{smaller.nmax} * kStageEndTenths[stage] / 10
                              : std::int64_t{smaller.nmax};
      // The call's own threads, rule, bound, limits and part, with N1 in
      // this stage's range.
      RunOptions whole = options;
      whole.limits.lo[N1_place] = std::max(N1_lo, stage_first);
      whole.limits.hi[N1_place] = std::min(N1_hi, stage_last);
      const bool last_stage = stage_last >= smaller.nmax;
      stage_first = stage_last + 1;
      if (whole.limits.lo[N1_place] > whole.limits.hi[N1_place]) {
        if (last_stage) break;
        continue;
      }
      // Stage k is shown as [1 - 2^-k, 1 - 2^-(k + 1)] of the host's span,
      // one stage as all of it.
      const int k = static_cast<int>(stage);
      StepHost stage_host(host, one_stage ? 0 : 1 - std::ldexp(1.0, -k),
                          one_stage ? 1 : 1 - std::ldexp(1.0, -k - 1));
      const SearchRun run = search_whole(smaller, whole, stage_host, TaskOrder::by_N1);
      if (run.outcome.status != SearchOutcome::completed) return run.outcome;
      if (!options.per_size) {
        result.found = run.slots[0].found;
        result.best = run.slots[0].design.EN;
      } else {
        // floors[m], the least EN of any design of largest total at most m.
        double lowest = 0;
        for (int m = 0; m <= nmax; ++m) {
          if (m <= smaller.nmax && run.slots[static_cast<std::size_t>(m)].found) {
            const double en = run.slots[static_cast<std::size_t>(m)].design.EN;
            if (!result.found || en < lowest) lowest = en;
            result.found = true;
          }
          result.floors[static_cast<std::size_t>(m)] = lowest;
        }
      }
      if (result.found || last_stage) break;
    }
    if (result.found || smaller.nmax == nmax) return SearchOutcome();
  }
  return SearchOutcome();
}

}  // namespace
}  // namespace parashar_fast

int set_parashar_smaller_nmax(int nmax) { return parashar_fast::smaller_nmax_setting.exchange(nmax); }

// A search of a large nmax spends most of its time in large sizes that
// cannot win, and a bound on EN is what rules them out: the best design of
// a smaller nmax is a design of this one, and its EN (in a frontier search,
// the best EN of every largest total up to each m) bounds what can be
// reported; so is the best design of its small trials alone, found for a
// fraction of that search's cost and most often close to its EN. So a
// smaller search runs first, stage by stage of N1 until a stage finds a
// design (see search_smaller()); the sizes it shows cannot hold
// a candidate within its bound (see AloneCostBounds) are never searched,
// and the binomial rows and menu rows only they would read never formed.
// Where no smaller nmax has a design, the call's own nmax is searched
// first in stages of N1, each in the order of ascending N1, which meets a
// design early, and then again in the literal order with the EN (the
// floors) of the first stage that found one as the bound, which leaves
// little to search; where no stage finds a design, the call has none. Every
// bound is exact, and designs of equal EN still replace one another as in
// the literal order, so the result is the call's as a whole search gives it.
//
// Every design has EN >= n11 >= 1 when 1 - beta > 0 (with n11 = 0 no r1
// passes the power test, R1[1] being 0): a positive bound is a bound.
//
// A search in parts runs in each part its own share of every smaller
// search, and takes its bound (in a frontier search, its floors) from the
// designs of its share. A design of the call with a largest total no larger
// and an EN below a candidate's beats that candidate: it is never the best
// design of the call, nor of its own largest total once the parts are
// merged (the merged slot of the beating design's total, or of a smaller
// one, holds an EN no larger, so the candidate's slot is cleared as
// beaten), whichever part holds either. So what each part prunes changes
// nothing of the merge, which is the whole search's result.
namespace parashar_fast {
namespace {
SearchRun run_fast(const ParasharSetting& call, const RunOptions& options, Host& host);
}  // namespace
}  // namespace parashar_fast

SearchRun run_parashar_fast(const ParasharSetting& given, const RunOptions& options,
                            Host& host) {
  using namespace parashar_fast;
  // The candidates of Nmax at most m are exactly those of the search with
  // nmax = m, met in the same order: a bound on Nmax below nmax is searched
  // as that smaller nmax, and the slots of the larger totals stay empty.
  const DesignLimits& limits = options.limits;
  if (limits.hi[DesignLimits::nmax_place] < 0) return empty_run(options, given.nmax);
  ParasharSetting call = given;
  if (limits.hi[DesignLimits::nmax_place] < call.nmax)
    call.nmax = static_cast<int>(limits.hi[DesignLimits::nmax_place]);
  SearchRun run = run_fast(call, options, host);
  if (options.per_size && call.nmax < given.nmax)
    run.slots.resize(static_cast<std::size_t>(given.nmax) + 1);
  return run;
}

namespace parashar_fast {
namespace {

// The search of run_parashar_fast() once a limit on Nmax is taken into
// nmax. The smaller searches are searched within the same limits: their
// designs are designs of the call.
SearchRun run_fast(const ParasharSetting& call, const RunOptions& options, Host& host) {
  if (!(1 - call.beta > 0) || call.nmax <= smaller_nmax_setting.load())
    return search_whole(call, options, host);
  // The smaller search takes about as long as the rest, and its share of
  // the progress is shown first.
  constexpr double kSmallerShare = 0.4;
  SmallerResult smaller;
  {
    StepHost step(host, 0, kSmallerShare);
    const SearchOutcome outcome = search_smaller(call, options, step, smaller);
    if (outcome.status != SearchOutcome::completed) {
      SearchRun run = empty_run(options, call.nmax);
      run.outcome = outcome;
      return run;
    }
  }
  StepHost step(host, kSmallerShare, 1);
  // The call's own stages found nothing: there is nothing to find. A part
  // of a split search has searched only its share of the call's stages,
  // which are not its share of the call: it searches that share whole,
  // without a bound.
  if (!smaller.found) {
    if (options.parts > 1) return search_whole(call, options, step);
    return empty_run(options, call.nmax);
  }

  SearchWork work;
  std::unique_ptr<ParasharFastShared> f = make_record(call, options.limits, work);
  // The largest bound any subtree is held to, and the bound of a subtree of
  // largest totals at least m, which the search never exceeds there.
  const double user_bound = options.bound;
  double bound = smaller.best;
  if (options.per_size)
    for (double floor : smaller.floors) bound = std::max(bound, floor);
  const auto bound_at = [&](int m) {
    if (!options.per_size) return smaller.best;
    const double floor = smaller.floors[static_cast<std::size_t>(m)];
    return floor > 0 ? floor : user_bound;
  };

  SearchRun failed = empty_run(options, call.nmax);
  // The rows the least costs of the alone branch read, then those tables,
  // then the rows up to the largest N1 of a task that may still hold a
  // candidate.
  const int first_rows =
      std::min(call.nmax, std::max(smaller.nmax, static_cast<int>(std::ceil(3 * bound))));
  failed.outcome = fill_rows(options, step, *f, 0, first_rows);
  if (failed.outcome.status != SearchOutcome::completed) return failed;
  AloneCostBounds cost_bounds(*f, bound, first_rows);
  failed.outcome = prepare_only(options, step, cost_bounds.last_n21(), [&cost_bounds](std::int64_t n21) {
    cost_bounds.build(static_cast<int>(n21));
  });
  if (failed.outcome.status != SearchOutcome::completed) return failed;
  if (!run_guarded(failed.outcome, [&] { cost_bounds.finish(bound_at); })) return failed;
  const int largest_N1 = cost_bounds.largest_N1();
  failed.outcome = fill_rows(options, step, *f, first_rows + 1, largest_N1);
  if (failed.outcome.status != SearchOutcome::completed) return failed;
  f->cost_bounds = &cost_bounds;
  f->largest_N1 = largest_N1;
  f->menus.set_last_row(std::max(largest_N1, 0));
  if (options.per_size) f->floors = smaller.floors;
  for (std::size_t k = 0; k < f->tasks.size(); ++k)
    if (f->tasks[k].n11 + f->tasks[k].n12 > largest_N1) work.weights[k] = 0;

  // In a search for one design the smaller search's EN is the starting
  // bound; a frontier search holds each largest total to its floor instead.
  RunOptions held = options;
  held.bound = options.per_size ? user_bound : smaller.best;
  return run_search(work, held, step);
}

}  // namespace
}  // namespace parashar_fast
}  // namespace tarnwick
