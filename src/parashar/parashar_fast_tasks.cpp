// The record of a fast Parashar search, its tasks, their order and
// weights, and the filling of the binomial rows they read.
#include "parashar_fast_tasks.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "binomial_table.h"
#include "parashar_power_bounds.h"
#include "parashar_task_search.h"
#include "search_steps.h"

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

// Whether F(x; n) never falls over x = 0 .. n in table t.
bool cdf_rises(const BinomialTable& t, int n) {
  for (int x = 1; x <= n; ++x)
    if (t.cdf(n, x) < t.cdf(n, x - 1)) return false;
  return true;
}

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
// less of the error to spend), so that the work falls with n11. Where a
// small incumbent found early ends most later tasks at once, no estimate
// made before the search can know it, and the share runs behind the time
// (bench/search_bench.cpp prints how evenly it moves).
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

std::unique_ptr<ParasharFastShared> make_record(const ParasharSetting& call,
                                                const DesignLimits& limits, SearchWork& work,
                                                TaskOrder order) {
  // Held on the heap: the tables are large and the record outlives nothing.
  std::unique_ptr<ParasharFastShared> f(new ParasharFastShared(call));
  const FinalRanges subgroup1_final(call.nmax, call.p0, call.p1);
  const std::size_t pairs =
      static_cast<std::size_t>(call.nmax + 1) * static_cast<std::size_t>(call.nmax + 2) / 2;
  f->tasks.reserve(pairs);
  work.weights.reserve(pairs);
  // Only the (n11, n12) within the caller's limits on n11, n12 and N1.
  const BoundaryRange n11_range = limits.clamp(ParasharPlace::n11, {0, call.nmax});
  for (int n11 = static_cast<int>(std::max<std::int64_t>(n11_range.first, 0));
       n11 <= n11_range.last; ++n11) {
    const BoundaryRange r11 = stage1_range(n11, call.p0, call.p1);
    if (r11.empty()) continue;
    const BoundaryRange n12_range =
        limits.clamp(ParasharPlace::N1,
                     limits.clamp(ParasharPlace::n12, {0, call.nmax - n11}), n11);
    for (int n12 = static_cast<int>(n12_range.first); n12 <= n12_range.last; ++n12) {
      // n21, n22 <= N1 - n21 and n22s <= N1 hold for every candidate, so no
      // largest total of the task exceeds n11 + 2 N1.
      if (n11 + 2 * std::int64_t{n11 + n12} < limits.lo[ParasharPlace::Nmax]) continue;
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

SearchRun search_whole(const ParasharSetting& call, const RunOptions& options, Host& host,
                       TaskOrder order) {
  SearchWork work;
  std::unique_ptr<ParasharFastShared> f = make_record(call, options.limits, work, order);
  ParasharFastShared& record = *f;
  work.prepare_last = 3 * static_cast<std::int64_t>(call.nmax + 1) - 1;
  work.prepare = [&record](std::int64_t index) { prepare_table_row(record, index); };
  return run_search(work, options, host);
}

SearchOutcome fill_rows(const RunOptions& options, Host& host, ParasharFastShared& f, int first,
                        int last) {
  if (last < first) return SearchOutcome();
  const std::int64_t offset = 3 * static_cast<std::int64_t>(first);
  return prepare_only(options, host, 3 * static_cast<std::int64_t>(last - first + 1) - 1,
                      [&f, offset](std::int64_t index) { prepare_table_row(f, index + offset); });
}

}  // namespace parashar_fast
}  // namespace tarnwick
