// Depths 3 to 6 of the search below one task: subgroup 1, then the
// stage-1 choice and the both-continue choices of subgroup 2, each loop
// ending where a bound shows that no candidate below it can be reported.
#include "parashar_task_search.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <utility>

#include "parashar_expected_size.h"

namespace tarnwick {
namespace parashar_fast {

std::atomic<std::size_t> alone_sums_cap_setting{std::size_t{1} << 21};

namespace {

// The factor A of R2: subgroup 1 goes on to stage 2 and ends below r1.
double continues_below(const BinomialTable& t, int n11, int n12,
                       std::int64_t r11, std::int64_t r1) {
  return below_sum(t, n11, n12, r11, std::min<std::int64_t>(n11, r1 - 1), r1);
}

}  // namespace

TaskSearch::TaskSearch(const ParasharFastShared& shared, SearchControl& search_control,
                       int n11, int n12)
    : f(shared),
      control(search_control),
      // N2 <= min(N1, nmax - N1): the bounds of the n21 and n22 loops.
      first_passing_r2_(static_cast<std::size_t>(
          std::max(std::min(n11 + n12, shared.call.nmax - (n11 + n12)), 0) + 1)),
      alone_power_(shared, search_control, n11 + n12) {
  g1.n11 = n11;
  g1.n12 = n12;
  g1.N1 = n11 + n12;
}

TaskSearch::~TaskSearch() {
  if (alone_sums_ == nullptr) return;
  try {
    std::lock_guard<std::mutex> hold(f.alone_sums_lock);
    f.idle_alone_sums.push_back(std::move(alone_sums_));
  } catch (...) {
    // Out of memory for the list: the sums are dropped, and the next task
    // starts new ones.
  }
}

AloneSums& TaskSearch::alone_sums() {
  if (alone_sums_ == nullptr) {
    {
      std::lock_guard<std::mutex> hold(f.alone_sums_lock);
      if (!f.idle_alone_sums.empty()) {
        alone_sums_ = std::move(f.idle_alone_sums.back());
        f.idle_alone_sums.pop_back();
      }
    }
    if (alone_sums_ == nullptr) alone_sums_.reset(new AloneSums());
  }
  return *alone_sums_;
}

// Depths 3 and 4, and below each subgroup-1 choice the rest.
void TaskSearch::run() {
  const ParasharSetting& s = f.call;
  const BinomialTable& t0 = f.null_rate;
  const BinomialTable& t1 = f.alt1;
  const int n11 = g1.n11;
  const int n12 = g1.n12;
  const DesignLimits& limits = control.limits();
  const BoundaryRange r11_range = limits.clamp(ParasharPlace::r11, stage1_range(n11, s.p0, s.p1));

  // Every EN of the task is at least n11: EN = w + v with w >= 0 and v =
  // (n12 + n22) both_go_on + (n11 + n21), a non-negative term added to an integer
  // of at least n11 (rounding is monotone); every largest total is at least
  // N1.
  if (f.exceeds_at(control, n11, g1.N1)) return;
  for (std::int64_t r11 = r11_range.first; r11 <= r11_range.last; ++r11) {
    if (control.should_stop()) return;
    const BoundaryRange r1_range =
        limits.clamp(ParasharPlace::r1, final_range(g1.N1, r11, s.p0, s.p1));
    if (r1_range.empty()) continue;
    g1.r11 = r11;
    g1.s1 = t0.cdf(n11, r11 - 1);
    g1.inverse_s1 = 1 / g1.s1;

    for (std::int64_t r1 = r1_range.first; r1 <= r1_range.last; ++r1) {
      if (control.should_stop()) return;
      g1.r1 = r1;
      g1.both_go_on = continue_window(t0, n11, r11, r1);
      // Every v below is (n12 + n22) both_go_on + (n11 + n21) >= n12
      // both_go_on + n11, and every EN at least its v (rounding is
      // monotone). both_go_on is a running sum that only grows with r1, so
      // when this bound loses, it loses for every later r1 too.
      if (f.exceeds_at(control, 
              static_cast<double>(n12) * g1.both_go_on + static_cast<double>(n11), g1.N1))
        break;
      // The same with the least share of subgroup 2 added (see
      // AloneCostBounds::exceeds_with_stage1()), fixed for this r11.
      if (f.cost_bounds != nullptr &&
          f.cost_bounds->exceeds_with_stage1(n11, n12, r11, g1.both_go_on,
                                             f.best_at(control, g1.N1)))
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

// Depths 5 to 8 below one subgroup-1 choice: the n21 loop.
void TaskSearch::search_subgroup2() {
  const ParasharSetting& s = f.call;
  // A candidate needs N1 + N2 <= nmax, so n21 and n22 end where N2 reaches
  // nmax - N1; larger values fail the nmax test at depth 9.
  // Only the n21 within the caller's limits, and none above a limit on N2
  // or N2s, which are at least n21.
  const DesignLimits& limits = control.limits();
  BoundaryRange n21_range = limits.clamp(ParasharPlace::n21, {0, std::min(g1.N1, s.nmax - g1.N1)});
  n21_range.last =
      std::min({n21_range.last, limits.hi[ParasharPlace::N2], limits.hi[ParasharPlace::N2s]});
  const int n21_first = static_cast<int>(n21_range.first);
  const int n21_last = static_cast<int>(n21_range.last);

  for (int n21 = n21_first; n21 <= n21_last; ++n21) {
    if (control.should_stop()) return;
    const int stage1_total = g1.n11 + n21;
    // n11 + n21 only grows with n21 and the incumbent only falls.
    if (f.exceeds_at(control, stage1_total, g1.N1 + n21)) return;
    const BoundaryRange r21_range = stage1_range(n21, s.p0, s.p2);
    if (r21_range.empty()) continue;
    // Every candidate below has a v of at least (n12 both_go_on) + (n11 + n21) and
    // an alone option of this n21 in the cell need_: when even the least
    // cost of that cell loses, every candidate does.
    if (f.cost_bounds != nullptr && !need_.free &&
        AloneCostBounds::exceeds(
            static_cast<double>(g1.n12) * g1.both_go_on + static_cast<double>(stage1_total), g1.s1,
            f.cost_bounds->least_cost(n21, need_), f.best_at(control, g1.N1 + n21)))
      continue;
    Subgroup2Stage1 stage1;
    stage1.n21 = n21;
    stage1.r21_range = r21_range;
    stage1.menus = &f.menus.of_n21(n21, r21_range);
    {
      const BoundaryRange n22s_range = limits.clamp(
          ParasharPlace::N2s,
          limits.clamp(ParasharPlace::n22s, {0, std::min(g1.N1, s.nmax - g1.n11 - n21)}),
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

// Depths 6 to 8 below one n21: the n22 loop.
bool TaskSearch::search_n21(const Subgroup2Stage1& stage1) {
  const ParasharSetting& s = f.call;
  const BinomialTable& t2 = f.alt2;
  const int n21 = stage1.n21;
  const int stage1_total = g1.n11 + n21;
  const DesignLimits& limits = control.limits();
  const BoundaryRange n22_range = limits.clamp(
      ParasharPlace::N2,
      limits.clamp(ParasharPlace::n22, {0, std::min(g1.N1 - n21, s.nmax - g1.N1 - n21)}),
      n21);
  const int n22_first = static_cast<int>(n22_range.first);
  const int n22_last = static_cast<int>(n22_range.last);

  for (int n22 = n22_first; n22 <= n22_last; ++n22) {
    if (control.should_stop()) return false;
    BothContinue b{};
    b.n21 = n21;
    b.n22 = n22;
    b.N2 = n21 + n22;
    b.v = static_cast<double>(g1.n12 + n22) * g1.both_go_on +
          static_cast<double>(stage1_total);
    // v never falls as n22 rises (both_go_on >= 0).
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

// R1[0] + R2[0], R2[0] = (1 - F(r2 - 1; N2, p0)) A, never rises with r2
// where F never falls (rounding is monotone): the r2 that fail its test
// come first. The first that passes depends on N2 alone for this
// subgroup-1 choice; it is found once by bisection, and every loop over r2
// below starts there. Only where F(.; N2, p0) never falls.
std::int64_t TaskSearch::first_passing_r2(int N2) {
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

}  // namespace parashar_fast

std::size_t set_parashar_alone_sums_cap(std::size_t doubles) {
  return parashar_fast::alone_sums_cap_setting.exchange(doubles);
}

}  // namespace tarnwick
