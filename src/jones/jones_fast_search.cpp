// The Jones search from kernel values computed once.
//
// It forms every value that decides a candidate with the same operations on
// the same doubles as the literal search (jones_search.cpp), so every test it
// makes has the literal search's outcome, and it offers, of the candidates
// the literal search would accept, the one a one-thread literal run accepts
// last: the design it reports is the literal one, bit for bit.
//
// Where the speed comes from:
// - Kernel values are computed on first use and kept (LazyCdf, AloneBranch):
//   a search reads few of the binomial distribution values of the counts up
//   to nmax, and those few are what costs time.
// - R1 and R2 depend on n2both, r1 and r2 only and are formed once per
//   n2both; R3 depends on n22s and r2s only and is formed once per call
//   (in a whole search, from pass sums shared by the stage 1s of every r11).
// - For one n2both and n22s every candidate has the same E, so only the last
//   admissible one in the literal order can be the result: the search scans
//   (r1, r2, r2s) from the end and stops at the first that passes. Runs of
//   n22s with the same E (EN2 == 0) are scanned from their end in the same
//   way, as far as their candidates are rivals.
// - Bounds tell at once when no r2s, or no n22s at all, can pass with an
//   (r1, r2), and when no candidate of the call reaches the power.
// - A row of one n2both and n22s is first tested against a few points that
//   dominate every (r1, r2) of the n2both (BothBounds): in a whole search,
//   points read from subgroup 1 alone and points shared by every r21, so
//   that the (r1, r2) list is formed only for the rare row they let
//   through.
// - Skips, each argued where it is made, drop only candidates that fail a
//   test of the literal search or lose to a candidate that is offered.
//
// Rates outside [0, 1] or NaN, and sizes outside the ranges the search
// expects, take the literal search.
//
// This file holds the hot loop: the rows of one n2both and n22s and the
// scan that offers. The kernels and the shared record are in
// jones_fast_shared.h, the per-stage-1 bounds in jones_fast_bounds.cpp, the
// points that cut whole rows in jones_row_points.cpp, the entry in
// jones_fast_entry.cpp.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "binomial_sums.h"
#include "binomial_table.h"
#include "jones_fast_shared.h"
#include "jones_row_points.h"
#include "jones_search.h"
#include "jones_strong_error.h"
#include "search_arena.h"
#include "tarnwick.h"

namespace tarnwick {
namespace jones_fast {
namespace {

// The alone branch of n22s, formed as the literal search forms R3: g times
// the pass sum of subgroup 2 (R3_calc_jones). Null when the search must
// stop.
const AloneBranch* alone_branch(const JonesFastShared& f, std::int64_t n22s,
                                SearchControl& control) {
  std::atomic<const AloneBranch*>& slot = f.alone[n22s];
  const AloneBranch* kept = slot.load(std::memory_order_acquire);
  if (kept != nullptr) return kept;
  const JonesSetting& s = f.call;
  AloneBranch row{};
  row.r2s = final_boundaries(std::int64_t{s.n21} + n22s, s.r21, s.p0, s.p2);
  // The pass sums, from the cache of a whole search when it keeps them.
  bool formed = false;
  std::vector<Pair> fresh_sums;
  std::vector<Pair>* sums =
      f.cache != nullptr
          ? f.cache->alone_row(s.n21, s.r21, static_cast<std::size_t>(n22s), formed)
          : nullptr;
  if (sums == nullptr) sums = &fresh_sums;
  if (!formed) {
    // The F the pass sums read: of n22s at r2s - i - 1 for i = r21 .. n21.
    if (!row.r2s.empty())
      for (const LazyCdf* t : {&f.null_cdf, &f.alt2_cdf})
        if (!t->fill(static_cast<int>(n22s), row.r2s.first - s.n21 - 1,
                     row.r2s.last - s.r21 - 1, control))
          return nullptr;
    const int count = static_cast<int>(n22s);
    sums->clear();
    for (std::int64_t r2s = row.r2s.first; r2s <= row.r2s.last; ++r2s)
      sums->push_back({pass_sum(f.null_rate, s.n21, count, s.r21, s.n21, r2s),
                       pass_sum(f.alt2, s.n21, count, s.r21, s.n21, r2s)});
    if (sums != &fresh_sums) f.cache->alone_row_formed(s.r21, static_cast<std::size_t>(n22s));
  }
  row.ordered = true;
  std::vector<Pair> R3;
  R3.reserve(sums->size());
  for (const Pair& sum : *sums) {
    // R3_calc_jones: g times the pass sum, the same product.
    const Pair value{f.g * sum.null_value, f.g * sum.alt_value};
    R3.push_back(value);
    if (!(value.null_value == value.null_value && value.alt_value == value.alt_value))
      row.ordered = false;
  }
  std::vector<std::uint32_t> by_null;
  std::vector<double> most_alt, null_in_order;
  if (row.ordered) {
    by_null.resize(R3.size());
    for (std::size_t k = 0; k < R3.size(); ++k) by_null[k] = static_cast<std::uint32_t>(k);
    std::stable_sort(by_null.begin(), by_null.end(), [&](std::uint32_t a, std::uint32_t b) {
      return R3[a].null_value < R3[b].null_value;
    });
    null_in_order.resize(R3.size());
    for (std::size_t k = 0; k < R3.size(); ++k) null_in_order[k] = R3[by_null[k]].null_value;
    most_alt.resize(R3.size());
    double most = -std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < R3.size(); ++k) {
      most = std::max(most, R3[by_null[k]].alt_value);
      most_alt[k] = most;
    }
  }
  // Kept in the arena. Two threads may form the same row; both rows are
  // equal and one is kept, the other left unused.
  row.R3 = f.arena.copy(R3);
  row.by_null = f.arena.copy(by_null);
  row.most_alt = f.arena.copy(most_alt);
  row.null_in_order = f.arena.copy(null_in_order);
  AloneBranch* fresh = f.arena.array<AloneBranch>(1).data();
  *fresh = row;
  if (slot.compare_exchange_strong(kept, fresh, std::memory_order_acq_rel,
                                   std::memory_order_acquire))
    return fresh;
  return kept;
}

// The n2both-dependent part: every (r1, r2), in the literal order, that can
// still lead to an admissible design. False when the search must stop.
bool both_branches(const JonesFastShared& f, std::int64_t n2both, SearchControl& control,
                   std::vector<BothBranch>& both) {
  const JonesSetting& s = f.call;
  const int n12 = static_cast<int>(jones_n12(n2both, s.prop2));
  const int n22 = static_cast<int>(n2both) - n12;
  const int N2 = s.n21 + n22;
  // Only the r1 and r2 within the caller's limits are tried.
  const DesignLimits& limits = control.limits();
  const BoundaryRange r1_range =
      limits.clamp(r1_place, final_boundaries(s.n11 + n12, s.r11, s.p0, s.p1));
  const BoundaryRange r2_range = limits.clamp(r2_place, final_boundaries(N2, s.r21, s.p0, s.p2));
  // The F the sums below read: of n12 at r1 - i - 1 for i = r11 .. n11, of N2
  // at r2 - 1.
  if (!r1_range.empty()) {
    for (const LazyCdf* t : {&f.null_cdf, &f.alt2_cdf})
      if (!t->fill(N2, r2_range.first - 1, r2_range.last - 1, control)) return false;
  }
  std::vector<Subgroup1Pass> buffer;
  const std::vector<Subgroup1Pass>* passes =
      subgroup1_passes(f, n2both, r1_range, n12, buffer, control);
  if (passes == nullptr) return false;
  for (const Subgroup1Pass& pass : *passes) {
    const std::int64_t r1 = pass.r1;
    const Pair R1{pass.R1_null, pass.R1_alt};
    const double A = pass.A;
    for (std::int64_t r2 = r2_range.first; r2 <= r2_range.last; ++r2) {
      if (control.should_stop()) return false;
      const Pair R2{(1 - f.null_rate.cdf(N2, r2 - 1)) * A,
                    (1 - f.alt2.cdf(N2, r2 - 1)) * A};
      const double error_so_far = R1.null_value + R2.null_value;
      if (error_so_far > s.alpha) continue;
      // No n22s and r2s gives enough power: R2[1] + R3[1] <= R2[1] + U
      // (rounded addition is monotone and R3[1] <= U), so whenever
      // 1 - beta > R2[1] + U, also 1 - beta > min(R1[1], R2[1] + R3[1]),
      // the power, and every candidate of this (r1, r2) fails.
      if (f.power_floor > R2.alt_value + f.alone_power_bound) continue;
      both.push_back({r1, r2, error_so_far, R1.alt_value, R2.alt_value});
    }
  }
  return true;
}

// False only when no r2s of the row passes both final tests with the (r1,
// r2) of `b`; with an unordered row, always true.
//
// Rounded addition is monotone, so error_so_far + R3[0] > alpha holds, along
// by_null, from some position on and nowhere before: a binary search finds
// the first r2s (in that order) whose type I error fails, and the r2s before
// it are exactly those that pass. Of these, the one with the largest R3[1]
// has the largest R2[1] + R3[1]; R1[1] already passed, so min(R1[1],
// R2[1] + R3[1]) passes for some r2s exactly when it passes for that one.
// Comparisons with a NaN alpha or beta are false, as in the literal tests.
// The search takes at most log2 of the row's length plus one steps.
//
// Most calls are settled before it, by the two ends of the row. most_alt
// is a running maximum, so most_alt[passing - 1] <= most_alt[size - 1] and
// (rounded addition is monotone) 1 - beta > R2[1] + most_alt[size - 1]
// makes the power test fail for every passing count; and by_null[0] has
// the least R3[0], so when error_so_far + it exceeds alpha no r2s passes
// the type I error test (passing would be 0). Either answers false, as the
// binary search would; with a NaN the comparisons are false and the search
// below decides.
bool some_r2s_passes(const AloneBranch& row, const BothBranch& b, double alpha,
                     double power_floor) {
  if (!row.ordered) return true;
  const std::size_t size = row.by_null.size();
  if (size == 0) return false;
  if (power_floor > b.R2_alt + row.most_alt[size - 1]) return false;
  if (b.error_so_far + row.null_in_order[0] > alpha) return false;
  // The first r2s (along by_null) that fails, without branches: the
  // answer lies in lo .. lo + n throughout, and each step halves n by
  // testing the position that splits that range.
  const double* nulls = row.null_in_order.data();
  std::size_t lo = 0, n = size;
  while (n > 1) {
    const std::size_t half = n / 2;
    lo = b.error_so_far + nulls[lo + half - 1] > alpha ? lo : lo + half;
    n -= half;
  }
  const std::size_t passing = lo + (b.error_so_far + nulls[lo] > alpha ? 0 : 1);
  if (passing == 0) return false;
  return !(power_floor > b.R2_alt + row.most_alt[passing - 1]);
}

// The (r1, r2) list of one n2both, formed when a row first needs it, with
// its own dominating points.
struct BothList {
  std::vector<BothBranch> both;
  BothBounds bounds;
  bool formed = false;

  // False when the search must stop.
  bool form(const JonesFastShared& f, std::int64_t n2both, SearchControl& control) {
    if (formed) return true;
    if (!both_branches(f, n2both, control, both)) return false;
    bound_list(both, f.call.alpha, bounds);
    formed = true;
    return true;
  }
};

// What cuts the rows of one n2both before its (r1, r2) are tried: in a
// whole search the wide points, then the list's; in the search of one
// stage 1 the list's alone (wide null).
struct RowCuts {
  bool whole = false;  // in a whole search
  const BothBounds* wide = nullptr;
  BothList list;
  bool none = false;  // no row of the n2both has a candidate

  // Forms the wide points once; false when the search must stop.
  bool form_wide(const JonesFastShared& f, std::int64_t n2both, SearchControl& control) {
    if (wide != nullptr) return true;
    wide = wide_bounds(f, n2both, control);
    if (wide == nullptr) return false;
    // No (r1, r2) is listed (see jones_fast_worker()): no row of the
    // n2both has a candidate.
    none = wide->empty() ||
           (wide->usable && f.power_floor > wide->most_power() + f.alone_power_bound);
    return true;
  }
};

// The last candidate of n22s in the literal order (r1, r2 and r2s
// ascending) that passes the final tests, offered with expected size E.
// Returns true when one was offered; `stopped` is set when the search must
// stop.
//
// Every candidate of one n2both and n22s has the same E and the same largest
// total, and one thread offers them one after another. Whatever the frame
// holds before such a row of offers, it rejects either all of them (their
// EN loses, or ties with a design met later) or none, and once it has kept
// one it keeps each later one (a tie it wins): the last is kept exactly when
// any is, and the kept EN and bounds end the same. So offering the last one
// alone leaves the frame as the literal run leaves it.
bool offer_last_pass(const JonesFastShared& f, std::int64_t n2both, std::int64_t n22s,
                     double E, RowCuts& cuts, SearchControl& control, bool& stopped) {
  const JonesSetting& s = f.call;
  if (cuts.whole && cuts.wide == nullptr) {
    if (!cuts.form_wide(f, n2both, control)) {
      stopped = true;
      return false;
    }
  }
  if (cuts.none) return false;
  const AloneBranch* kept = alone_branch(f, n22s, control);
  if (kept == nullptr) {
    stopped = true;
    return false;
  }
  const AloneBranch& alone = *kept;
  // The test of one (r1, r2) below is a few reads and at most log2 of the
  // row's length steps: the stop is asked once per row, and again for each
  // (r1, r2) whose r2s are walked.
  if (control.should_stop()) {
    stopped = true;
    return false;
  }
  // No (r1, r2) of the list passes with any r2s of the row (see BothBounds):
  // by the points of every r21 first (in a whole search), then by the
  // list's own.
  if (cuts.wide != nullptr && !cuts.wide->some_pass(alone, s.alpha, f.power_floor)) return false;
  BothList& list = cuts.list;
  if (!list.form(f, n2both, control)) {
    stopped = true;
    return false;
  }
  if (!list.bounds.some_pass(alone, s.alpha, f.power_floor)) return false;
  const std::vector<BothBranch>& both = list.both;
  for (std::size_t k = both.size(); k-- > 0;) {
    const BothBranch& b = both[k];
    // Over the whole row: when no r2s of it passes, none within the limits
    // does.
    if (!some_r2s_passes(alone, b, s.alpha, f.power_floor)) continue;
    const BoundaryRange r2s_range = control.limits().clamp(r2s_place, alone.r2s);
    for (std::int64_t r2s = r2s_range.last; r2s >= r2s_range.first; --r2s) {
      if (control.should_stop()) {
        stopped = true;
        return false;
      }
      const Pair& R3 = alone.R3[static_cast<std::size_t>(r2s - alone.r2s.first)];
      const double typeI_error = b.error_so_far + R3.null_value;
      const double power = std::min(b.R1_alt, b.R2_alt + R3.alt_value);
      if (typeI_error > s.alpha || f.power_floor > power) continue;
      // Under error = "strong" the last that passes is the last that also
      // passes the strong test, the one a literal run with that test added
      // keeps; every skip before here drops only candidates that fail the
      // type I or power test, or that lose to an offered candidate, which
      // now passes both.
      if (s.strong) {
        DesignRecord candidate{};
        set_jones_design(candidate, f.stage, n2both, b.r1, b.r2, n22s, r2s);
        if (!jones_holds_strongly(s, candidate)) continue;
      }
      control.offer(E, jones_nmax(f.S, n2both, n22s), [&](DesignRecord& d) {
        set_jones_design(d, f.stage, n2both, b.r1, b.r2, n22s, r2s);
        d.typeI_error = typeI_error;
        d.power = power;
      });
      return true;
    }
  }
  return false;
}

}  // namespace

void jones_fast_worker(const JonesFastShared& f, std::int64_t n2both,
                       SearchControl& control) {
  const JonesSetting& s = f.call;
  const double PET = f.stage.PET;
  const std::int64_t S = f.S;

  // No choice of n22s makes E smaller than this part of it.
  const double both_part =
      static_cast<double>(S) * PET + static_cast<double>(S + n2both) * f.stage.EN1;
  if (control.exceeds_incumbent(both_part, S + n2both)) return;
  // Every n22s fails the nmax test when n2both exceeds nmax - S.
  if (n2both > f.last_n) return;
  // An n2both whose sizes lie outside the caller's limits has no candidate
  // to visit.
  const DesignLimits& limits = control.limits();
  {
    const std::int64_t n12 = jones_n12(n2both, s.prop2);
    if (!limits.holds(n2both_place, n2both) || !limits.holds(n12_place, n12) ||
        !limits.holds(n22_place, n2both - n12))
      return;
  }
  // The n22s within their limits, and, when S + n2both stays below the
  // least Nmax allowed, those that raise the largest total to it.
  BoundaryRange n22s_range =
      limits.clamp(alone_size_place, limits.clamp(n22s_place, {0, f.last_n}));
  if (S + n2both < limits.lo[nmax_place])
    n22s_range.first = std::max(n22s_range.first, limits.lo[nmax_place] - S);
  if (n22s_range.empty()) return;
  // No candidate of the call reaches the power (see power_is_reachable()).
  if (!f.power_reachable) return;

  // Every candidate needs an (r1, r2) of the list. In a whole search the
  // list is formed only when a row may pass with one (see wide_bounds()).
  RowCuts cuts;
  if (f.cache != nullptr) {
    // First by one point per passing r1 (see coarse_bounds()), which reads
    // no r2; both_branches() drops every (r1, r2) with 1 - beta > R2[1] +
    // U, and the largest p of the points is at least each member's R2[1],
    // so when it fails that test the list is empty (rounded addition is
    // monotone). Then by the points of every r21 alike, formed when the
    // first row is met.
    const BothBounds* coarse = coarse_bounds(f, n2both, control);
    if (coarse == nullptr || coarse->empty()) return;
    if (coarse->usable && f.power_floor > coarse->most_power() + f.alone_power_bound) return;
    cuts.whole = true;
  } else {
    if (!cuts.list.form(f, n2both, control) || cuts.list.both.empty()) return;
  }

  // Summed left to right, E begins with both_part. It never falls as n22s
  // rises: (S + n22s) EN2 does not (EN2 >= 0) and rounded addition is
  // monotone.
  const auto expected_size = [&](std::int64_t n22s) {
    return both_part + static_cast<double>(S + n22s) * f.stage.EN2;
  };
  const bool frontier = control.distinguishes_sizes();
  std::int64_t first = n22s_range.first;
  while (first <= n22s_range.last) {
    if (control.should_stop()) return;
    const double E = expected_size(first);
    // Every candidate from n22s = first on has an E of at least E and a
    // largest total of at least this one; the incumbent only falls.
    if (control.exceeds_incumbent(E, jones_nmax(S, n2both, first))) return;

    // The group first .. last: the following n22s with the same E (bit for
    // bit) whose candidates are rivals of these. In a frontier search only
    // candidates of one largest total are rivals: n22s up to n2both share
    // S + n2both, and every larger n22s has a largest total of its own.
    std::int64_t rivals_end = n22s_range.last;
    if (frontier) rivals_end = first <= n2both ? std::min(n2both, n22s_range.last) : first;
    std::int64_t last = first;
    while (last < rivals_end && expected_size(last + 1) == E) {
      if (control.should_stop()) return;
      ++last;
    }

    // All candidates of the group have the same E, are rivals, and come in
    // a row in the literal order, n22s ascending: as for one n22s, only the
    // last that passes can be kept, so the group is scanned from its end
    // and only the first found is offered.
    for (std::int64_t n22s = last; n22s >= first; --n22s) {
      bool stopped = false;
      if (offer_last_pass(f, n2both, n22s, E, cuts, control, stopped)) break;
      if (stopped || cuts.none) return;
    }
    first = last + 1;
  }
}

}  // namespace jones_fast

using jones_fast::JonesFastShared;

void search_jones_stage1_fast(const JonesFastTables& tables, const JonesSearchShared& shared,
                              std::int64_t first_n2both, JonesSubgroup1Cache& cache,
                              const JonesStageMasses& masses, SearchControl& control) {
  const JonesSetting& s = shared.setting;
  const std::int64_t S = std::int64_t{s.n11} + s.n21;
  const std::int64_t last_n = std::int64_t{s.nmax} - S;
  if (last_n < 0) return;
  JonesFastShared f(shared, S, last_n, tables, &masses);
  f.cache = &cache;
  f.alone_power_bound = alone_power_bound(f);
  f.power_reachable = power_is_reachable(f);
  if (!f.power_reachable) return;
  for (std::int64_t n2both = first_n2both; n2both <= last_n; ++n2both) {
    if (control.should_stop()) return;
    // both_part, the least E of n2both (see jones_fast_worker()), never
    // falls as n2both rises ((S + n2both) EN1 does not, EN1 >= 0, and
    // rounded addition is monotone), and its largest total rises with it;
    // the incumbent of a larger total is no larger. So once it exceeds the
    // incumbent it does for every larger n2both, and the loop ends.
    const double both_part = static_cast<double>(S) * shared.PET +
                             static_cast<double>(S + n2both) * shared.EN1;
    if (control.exceeds_incumbent(both_part, S + n2both)) return;
    jones_fast_worker(f, n2both, control);
  }
}

}  // namespace tarnwick
