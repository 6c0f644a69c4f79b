// The whole Jones search: the stage-1 integers searched too.
//
// Its outer index runs over n11 ascending, and below each the index's
// thread walks n21, r11 and r21 ascending and, for each stage 1, its search
// n2both ascending. A candidate's key is then (its n11's rank, its offer
// count within it): the order of the literal loop over (n11, n21, r11,
// r21) around the search of one stage 1, so the frame's tie rule keeps the
// design that loop keeps, on any thread count and in parts.
//
// A stage 1 is skipped, before anything of it is formed, when no candidate
// of it can win (see search_stage1()). Its PET, EN1 and EN2 come from sums
// tabulated once per call (StageSums), which are the calculators' doubles;
// what subgroup 1 alone decides (the least n2both of an (n11, r11), and
// the r1 that pass with their R1) is formed once and shared by every n21
// and r21, and the pass sums of subgroup 2 alone (R3 over g) of an n21 and
// r21 are shared by every r11.
#include <scythestat/distributions.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "binomial_sums.h"
#include "binomial_table.h"
#include "jones_search.h"
#include "tarnwick.h"

namespace tarnwick {
namespace {

// One (n11, n21) of the whole search with the ranges of its boundaries, and
// the outer index of its first stage 1.
struct SizePair {
  int n11, n21;
  BoundaryRange r11, r21;
  std::int64_t first_index;
};

// The stage-1 values a place may take: the given one, or the rule's range
// 0 .. last when searched; either cut to the caller's limits.
BoundaryRange stage1_range(int given, std::int64_t last, const DesignLimits& limits,
                           int place) {
  const BoundaryRange range =
      given == kSearched ? BoundaryRange{0, last} : BoundaryRange{given, given};
  return limits.clamp(place, range);
}

// Every (n11, n21) with a stage 1 to search, in the literal order.
std::vector<SizePair> size_pairs(const JonesSetting& s, const DesignLimits& limits,
                                 std::int64_t& count) {
  std::vector<SizePair> pairs;
  count = 0;
  const BoundaryRange n11s = stage1_range(s.n11, s.nmax, limits, n11_place);
  for (std::int64_t n11 = n11s.first; n11 <= n11s.last; ++n11) {
    const BoundaryRange n21s = stage1_range(s.n21, s.nmax - n11, limits, n21_place);
    for (std::int64_t n21 = n21s.first; n21 <= n21s.last; ++n21) {
      // A given n21 may exceed nmax - n11: such a stage 1 has no design.
      if (n11 + n21 > s.nmax) continue;
      const BoundaryRange r11 = stage1_range(s.r11, n11 + 1, limits, r11_place);
      const BoundaryRange r21 = stage1_range(s.r21, n21 + 1, limits, r21_place);
      if (r11.empty() || r21.empty()) continue;
      pairs.push_back({static_cast<int>(n11), static_cast<int>(n21), r11, r21, count});
      count += (r11.last - r11.first + 1) * (r21.last - r21.first + 1);
    }
  }
  return pairs;
}

// For every count n up to the largest stage-1 size and every boundary
// r = 0 .. n + 1, under one rate: below(n, r), the ascending sum of
// b(x; n) over x < r, and from(n, r), that over x = r .. n, each from 0 as
// mass_sum() forms it. The prefix sums of one ascending run are exactly the
// partial sums mass_sum() forms, and each from(n, r) is summed afresh in
// its own order: every value is the calculator's double.
class StageSums {
 public:
  StageSums(double p, int most_n)
      : offsets_(static_cast<std::size_t>(most_n) + 2, 0),
        mass_offsets_(static_cast<std::size_t>(most_n) + 2, 0) {
    for (int n = 0; n <= most_n; ++n) {
      offsets_[static_cast<std::size_t>(n) + 1] = offsets_[static_cast<std::size_t>(n)] + n + 2;
      mass_offsets_[static_cast<std::size_t>(n) + 1] =
          mass_offsets_[static_cast<std::size_t>(n)] + n + 1;
    }
    below_.resize(offsets_.back());
    from_.resize(offsets_.back());
    mass_.resize(mass_offsets_.back());
    for (int n = 0; n <= most_n; ++n) {
      double* mass = &mass_[mass_offsets_[static_cast<std::size_t>(n)]];
      for (int x = 0; x <= n; ++x)
        mass[x] = scythe::dbinom(static_cast<double>(x), static_cast<unsigned int>(n), p);
      double* below = &below_[offsets_[static_cast<std::size_t>(n)]];
      double* from = &from_[offsets_[static_cast<std::size_t>(n)]];
      double sum = 0;
      below[0] = 0;
      for (int r = 1; r <= n + 1; ++r) {
        sum += mass[static_cast<std::size_t>(r) - 1];
        below[r] = sum;
      }
      for (int r = 0; r <= n + 1; ++r) {
        double tail = 0;
        for (int x = r; x <= n; ++x) tail += mass[static_cast<std::size_t>(x)];
        from[r] = tail;
      }
      double least = below[0] + from[0];
      for (int r = 1; r <= n + 1; ++r) least = std::min(least, below[r] + from[r]);
      least_total_.push_back(least);
    }
  }
  double below(int n, std::int64_t r) const { return below_[offsets_[n] + r]; }
  // The least below(n, r) + from(n, r), rounded, over r = 0 .. n + 1.
  double least_total(int n) const { return least_total_[static_cast<std::size_t>(n)]; }
  // b(x; n) for x = 0 .. n, as dbinom returned it.
  const double* masses(int n) const { return &mass_[mass_offsets_[n]]; }
  double from(int n, std::int64_t r) const { return from_[offsets_[n] + r]; }

 private:
  std::vector<std::size_t> offsets_, mass_offsets_;
  std::vector<double> below_, from_, mass_, least_total_;
};

// What every thread of a whole search reads.
struct WholeShared {
  JonesSetting call;
  std::vector<SizePair> pairs;
  bool fast;
  std::shared_ptr<const JonesFastTables> tables;
  std::unique_ptr<StageSums> null_sums, alt1_sums, alt2_sums;
  // The least n2both of each (n11, r11), r11 = 0 .. n11 + 1, at
  // least_offset[n11] + r11 (see least_n2both()); kUnknown until formed.
  std::vector<std::size_t> least_offset;
  std::unique_ptr<std::atomic<std::int64_t>[]> least;
};

constexpr std::int64_t kUnknown = -1;

// least_n2both_of_subgroup1() of the stage 1 of `s` over every n2both
// 0 .. nmax - n11 that any n21 leaves, formed once per (n11, r11) by the
// first thread that needs it (two threads that race form the same value).
// It holds for every n21: the R1 tests read n11, r11 and n2both alone, and
// the n2both of a stage 1 with n21 patients end at nmax - n11 - n21.
std::int64_t least_n2both(const WholeShared& w, const JonesSetting& s, SearchControl& control) {
  std::atomic<std::int64_t>& slot =
      w.least[w.least_offset[static_cast<std::size_t>(s.n11)] + static_cast<std::size_t>(s.r11)];
  std::int64_t value = slot.load(std::memory_order_acquire);
  if (value != kUnknown) return value;
  value = least_n2both_of_subgroup1(*w.tables, s, std::int64_t{s.nmax} - s.n11, control);
  // A value cut short by a stop is never read: the search ends.
  slot.store(value, std::memory_order_release);
  return value;
}


// Searches the stage 1 of `s` unless no candidate of it can win; `cache`
// holds what subgroup 1 decides for its n11.
void search_stage1(const WholeShared& w, const JonesSetting& s, JonesSubgroup1Cache& cache,
                   SearchControl& control) {
  if (!w.fast) {
    // Rates the fast search does not take: the calculators, which raise
    // the dependency's error, and the literal search.
    JonesSearchShared shared{};
    SearchOutcome outcome;
    shared.setting = s;
    shared.PET = PET_calc_jones(s.n11, s.n21, s.r11, s.r21, s.p0);
    shared.EN1 = EN1_sum_calc_jones(s.n11, s.r11, s.n21, s.p0);
    shared.EN2 = EN2_sum_calc_jones(s.n21, s.r21, s.n11, s.r11, s.p0);
    for (std::int64_t n2both = 0; n2both <= s.nmax; ++n2both) {
      if (control.should_stop()) return;
      jones_search_worker(shared, n2both, control);
    }
    return;
  }
  const StageSums& null = *w.null_sums;
  // PET_calc_jones, EN1_sum_calc_jones and EN2_sum_calc_jones, term for
  // term (see StageSums).
  JonesSearchShared shared{};
  shared.setting = s;
  shared.PET = null.below(s.n11, s.r11) * null.below(s.n21, s.r21);
  shared.EN1 = null.from(s.n11, s.r11) * null.from(s.n21, 0);
  shared.EN2 = null.below(s.n11, s.r11) * null.from(s.n21, s.r21);
  const std::int64_t S = std::int64_t{s.n11} + s.n21;
  const double Sd = static_cast<double>(S);
  // Every candidate's E = S PET + (S + n2both) EN1 + (S + n22s) EN2, summed
  // left to right, is at least S PET + S EN1 + S EN2: each product is no
  // smaller (the factors are at least 0 and rounding is monotone), and
  // neither is the rounded sum; every largest total is at least S. When
  // that bound exceeds the incumbent every candidate of the stage 1 loses.
  const double least_E = Sd * shared.PET + Sd * shared.EN1 + Sd * shared.EN2;
  if (control.exceeds_incumbent(least_E, S)) return;
  // As power_is_reachable() of the fast search, from the same sums: when
  // 1 - beta exceeds P1 (subgroup 1's stage-1 pass mass under p1) or P0 + U
  // (under p0, and U = g times subgroup 2's pass mass under p2), every
  // candidate of the stage 1 fails its power test.
  const double power_floor = 1 - s.beta;
  const double g = jones_null_cdf(*w.tables, s.n11, std::int64_t{s.r11} - 1);
  const double U = g * w.alt2_sums->from(s.n21, s.r21);
  if (power_floor > w.alt1_sums->from(s.n11, s.r11) || power_floor > null.from(s.n11, s.r11) + U)
    return;
  // No candidate has an n2both below the least of its (n11, r11), so
  // S PET + (S + least) EN1 + S EN2 bounds E from below as above, and its
  // largest total is at least S + least.
  const std::int64_t first_n2both = least_n2both(w, s, control);
  if (first_n2both > std::int64_t{s.nmax} - S) return;
  const double least_both = Sd * shared.PET +
                            static_cast<double>(S + first_n2both) * shared.EN1 +
                            Sd * shared.EN2;
  if (control.exceeds_incumbent(least_both, S + first_n2both)) return;
  const JonesStageMasses masses{{null.masses(s.n11), null.masses(s.n21)},
                                {w.alt1_sums->masses(s.n11), w.alt1_sums->masses(s.n21)},
                                {w.alt2_sums->masses(s.n11), w.alt2_sums->masses(s.n21)}};
  search_jones_stage1_fast(*w.tables, shared, first_n2both, cache, masses, control);
}

// Whether every stage 1 of (n11, n21) loses, whatever its boundaries: a
// bound on least_E of search_stage1() over every r11 and r21, so that the
// stage 1s of a pair need not be visited one by one (there are some nmax^4
// / 24 of them, most with S far above the optimum's EN).
//
// With a = below(n11, r11), f = from(n11, r11), b = below(n21, r21),
// c = from(n21, r21) and t = from(n21, 0), all doubles >= 0, least_E is
// fl(fl(fl(S fl(a b)) + fl(S fl(f t))) + fl(S fl(a c))). Each of its terms
// passes through at most four roundings of non-negative values, each of
// which loses at most a factor 1 + 2^-53 (without underflow), so least_E is
// at least R / (1 + 2^-53)^4 with R = S (a b + f t + a c), in real numbers,
// = S (f t + a (b + c)) >= S m (a + f), m = min(t, b + c). The real b + c
// and a + f are at least least_total() of n21 and of n11 over (1 + 2^-53).
// So least_E >= S min(t, L21) L11 / (1 + 2^-53)^6, with L the least
// totals; the bound below is that product, computed in three roundings,
// times 1 - 2^-40, far below it. Only a bound above 2^-900 is used, where
// no term could have underflowed. When it exceeds the incumbent so does
// least_E of every stage 1 of the pair, whose largest totals are at least S.
bool pair_loses(const WholeShared& w, const SizePair& p, SearchControl& control) {
  if (!w.fast) return false;
  const StageSums& null = *w.null_sums;
  const std::int64_t S = std::int64_t{p.n11} + p.n21;
  const double m = std::min(null.from(p.n21, 0), null.least_total(p.n21));
  const double bound =
      static_cast<double>(S) * m * null.least_total(p.n11) * (1 - std::ldexp(1.0, -40));
  return bound > std::ldexp(1.0, -900) && control.exceeds_incumbent(bound, S);
}

}  // namespace

JonesRun run_jones_whole(const JonesSetting& given, const RunOptions& options, Host& host) {
  JonesRun run;
  const int stage1[4] = {given.n11, given.n21, given.r11, given.r21};
  for (int v : stage1) {
    // A negative integer other than kSearched describes no design.
    if (v < 0 && v != kSearched) {
      static_cast<SearchRun&>(run) = empty_run(options, given.nmax);
      return run;
    }
  }
  if (!(given.prop2 >= 0 && given.prop2 <= 1) || given.nmax < 0) {
    static_cast<SearchRun&>(run) = empty_run(options, given.nmax);
    return run;
  }
  // As in the fast search: a bound on Nmax below nmax is searched as that
  // smaller nmax.
  WholeShared w;
  w.call = given;
  const std::int64_t most_nmax = options.limits.hi[nmax_place];
  if (most_nmax < w.call.nmax) w.call.nmax = static_cast<int>(std::max<std::int64_t>(most_nmax, -1));
  std::int64_t count = 0;
  w.pairs = size_pairs(w.call, options.limits, count);
  w.fast = binomial::is_rate(given.p0) && binomial::is_rate(given.p1) &&
           binomial::is_rate(given.p2) &&
           w.call.nmax <= kLargestTabulatedN;
  int most_n = 0;
  for (const SizePair& p : w.pairs) most_n = std::max({most_n, p.n11, p.n21});
  if (w.fast && !w.pairs.empty()) {
    if (!run_guarded(run.outcome, [&] {
          w.null_sums.reset(new StageSums(given.p0, most_n));
          w.alt1_sums.reset(new StageSums(given.p1, most_n));
          w.alt2_sums.reset(new StageSums(given.p2, most_n));
          w.tables = make_jones_fast_tables(w.call, w.call.nmax);
          w.least_offset.assign(static_cast<std::size_t>(most_n) + 2, 0);
          for (int n = 0; n <= most_n; ++n)
            w.least_offset[static_cast<std::size_t>(n) + 1] =
                w.least_offset[static_cast<std::size_t>(n)] + static_cast<std::size_t>(n) + 2;
          const std::size_t cells = w.least_offset.back();
          w.least.reset(new std::atomic<std::int64_t>[cells]);
          for (std::size_t k = 0; k < cells; ++k) w.least[k].store(kUnknown, std::memory_order_relaxed);
        })) {
      static_cast<SearchRun&>(run).slots = empty_run(options, given.nmax).slots;
      return run;
    }
  }
  SearchWork work;
  // The outer index is the rank of n11 among those with a stage 1 to
  // search; below it the thread walks n21, r11 and r21 in the literal
  // order, so the keys (index, offer count) come in that order. One thread
  // has all the stage 1s of an n11, which share what subgroup 1 alone
  // decides (JonesSubgroup1Cache).
  std::vector<std::size_t> n11_first;  // the first pair of each n11
  for (std::size_t k = 0; k < w.pairs.size(); ++k)
    if (k == 0 || w.pairs[k].n11 != w.pairs[k - 1].n11) n11_first.push_back(k);
  n11_first.push_back(w.pairs.size());
  work.outer_bound = static_cast<std::int64_t>(n11_first.size()) - 2;
  work.nmax = w.call.nmax;
  // The work of an n11 grows with its stage 1s.
  for (std::size_t g = 0; g + 1 < n11_first.size(); ++g) {
    const std::size_t last = n11_first[g + 1] - 1;
    const SizePair& p = w.pairs[last];
    const std::int64_t end = p.first_index + (p.r11.last - p.r11.first + 1) * (p.r21.last - p.r21.first + 1);
    work.weights.push_back(static_cast<double>(end - w.pairs[n11_first[g]].first_index));
  }
  const WholeShared& record = w;
  work.search_one = [&record, &n11_first](std::int64_t index, SearchControl& control) {
    const std::shared_ptr<JonesSubgroup1Cache> cache = make_jones_subgroup1_cache();
    for (std::size_t k = n11_first[static_cast<std::size_t>(index)];
         k < n11_first[static_cast<std::size_t>(index) + 1]; ++k) {
      const SizePair& p = record.pairs[k];
      if (pair_loses(record, p, control)) continue;
      for (std::int64_t r11 = p.r11.first; r11 <= p.r11.last; ++r11) {
        for (std::int64_t r21 = p.r21.first; r21 <= p.r21.last; ++r21) {
          if (control.should_stop()) return;
          JonesSetting s = record.call;
          s.n11 = p.n11;
          s.n21 = p.n21;
          s.r11 = static_cast<int>(r11);
          s.r21 = static_cast<int>(r21);
          search_stage1(record, s, *cache, control);
        }
      }
    }
  };
  static_cast<SearchRun&>(run) = run_search(work, options, host);
  if (options.per_size && w.call.nmax < given.nmax)
    run.slots.resize(static_cast<std::size_t>(given.nmax) + 1);
  return run;
}

}  // namespace tarnwick
