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
// - M1 and M2 depend on n2both, r1 and r2 only and are formed once per
//   n2both; M3 depends on n22s and r2s only and is formed once per call.
// - For one n2both and n22s every candidate has the same E, so only the last
//   admissible one in the literal order can be the result: the search scans
//   (r1, r2, r2s) from the end and stops at the first that passes. Runs of
//   n22s with the same E (EN2 == 0) are scanned from their end in the same
//   way, as far as their candidates are rivals.
// - Bounds tell at once when no r2s, or no n22s at all, can pass with an
//   (r1, r2), and when no candidate of the call reaches the power.
// - Skips, each argued where it is made, drop only candidates that fail a
//   test of the literal search or lose to a candidate that is offered.
//
// Rates outside [0, 1] or NaN, and sizes outside the ranges the search
// expects, take the literal search.
#include <scythestat/distributions.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "binomial_sums.h"
#include "binomial_table.h"
#include "jones_search.h"
#include "jones_strong_error.h"
#include "search_arena.h"
#include "tarnwick.h"

namespace tarnwick {
namespace {

// The states of a LazyCdf entry: empty, being computed, or a value's bits
// plus kShift.
constexpr std::uint64_t kEmpty = 0, kBusy = 1, kShift = 2;

// F(x; n, p) for one rate, computed by scythe::pbinom the first time it is
// needed and kept: exactly the double the kernel returns, read by any thread.
//
// Rows are allocated when first needed. An entry is 0 while empty, 1 while a
// thread computes it, and else the bits of its value plus 2. The thread that
// turns an entry from 0 to 1 computes it; one that finds it at 1 waits the
// moment one kernel call takes. A value whose bits plus 2 would wrap (no
// value in [0, 1] does) is not kept: its entry goes back to 0 and every
// reader computes it afresh. fill() lets threads that need the same entries
// share them out instead of computing each one twice.
class LazyCdf {
 public:
  // Rows are taken from `arena`, which outlives the table.
  LazyCdf(double p, int max_n, SearchArena& arena)
      : p_(p),
        max_n_(std::max(max_n, -1)),
        arena_(arena),
        rows_(new std::atomic<std::atomic<std::uint64_t>*>[max_n_ + 1]) {
    for (int n = 0; n <= max_n_; ++n) rows_[n].store(nullptr, std::memory_order_relaxed);
  }
  LazyCdf(const LazyCdf&) = delete;
  LazyCdf& operator=(const LazyCdf&) = delete;

  // As BinomialTable::cdf: 0 below 0 and 1 from n on.
  double cdf(int n, std::int64_t x) const {
    if (x < 0) return 0.0;
    if (x >= n) return 1.0;
    std::atomic<std::uint64_t>& entry = row(n)[x];
    for (int waits = 0;; ++waits) {
      std::uint64_t stored = entry.load(std::memory_order_acquire);
      if (stored > kBusy) return decode(stored);
      if (stored == kEmpty) {
        if (entry.compare_exchange_strong(stored, kBusy, std::memory_order_acq_rel))
          return compute(entry, n, x);
        continue;
      }
      if (waits > 64) std::this_thread::yield();
    }
  }

  // Computes the entries x = first .. last of row n (clipped to 0 .. n - 1)
  // that no thread has taken yet. False when the search must stop.
  bool fill(int n, std::int64_t first, std::int64_t last, SearchControl& control) const {
    first = std::max<std::int64_t>(first, 0);
    last = std::min<std::int64_t>(last, std::int64_t{n} - 1);
    if (first > last) return true;
    std::atomic<std::uint64_t>* r = row(n);
    for (std::int64_t x = first; x <= last; ++x) {
      if (control.should_stop()) return false;
      std::uint64_t stored = r[x].load(std::memory_order_relaxed);
      if (stored == kEmpty &&
          r[x].compare_exchange_strong(stored, kBusy, std::memory_order_acq_rel))
        compute(r[x], n, x);
    }
    return true;
  }

 private:
  static double decode(std::uint64_t stored) {
    stored -= kShift;
    double value;
    std::memcpy(&value, &stored, sizeof value);
    return value;
  }

  // The entry is this thread's (it holds kBusy).
  double compute(std::atomic<std::uint64_t>& entry, int n, std::int64_t x) const {
    double value;
    try {
      value = scythe::pbinom(static_cast<double>(x), static_cast<unsigned int>(n), p_);
    } catch (...) {
      entry.store(kEmpty, std::memory_order_release);
      throw;
    }
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof value);
    const bool keeps = bits <= std::numeric_limits<std::uint64_t>::max() - kShift;
    entry.store(keeps ? bits + kShift : kEmpty, std::memory_order_release);
    return value;
  }

  std::atomic<std::uint64_t>* row(int n) const {
    std::atomic<std::uint64_t>* r = rows_[n].load(std::memory_order_acquire);
    if (r != nullptr) return r;
    std::atomic<std::uint64_t>* fresh =
        arena_.array<std::atomic<std::uint64_t>>(static_cast<std::size_t>(n)).data();
    // The arena value-initialises the entries: each is 0, kEmpty.
    static_assert(kEmpty == 0, "an empty entry is a value-initialised one");
    // When another thread's row wins, r holds it and this one stays unused.
    if (rows_[n].compare_exchange_strong(r, fresh, std::memory_order_acq_rel,
                                         std::memory_order_acquire))
      return fresh;
    return r;
  }

  double p_;
  int max_n_;
  SearchArena& arena_;
  std::unique_ptr<std::atomic<std::atomic<std::uint64_t>*>[]> rows_;
};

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

// M3 of one n22s for every r2s of its range, and what tells at once whether
// any r2s of the row passes both final tests with a given (r1, r2):
// by_null lists the r2s (as offsets from r2s.first) in ascending order of
// M3[0], and most_alt[k] is the largest M3[1] among the first k + 1 of
// them. ordered is false when an M3 is not a number (no order to use).
// A branch lives in the search's arena.
struct AloneBranch {
  BoundaryRange r2s;
  ArenaArray<Pair> M3;  // M3[r2s - r2s.first]
  ArenaArray<std::uint32_t> by_null;
  ArenaArray<double> most_alt;
  bool ordered;
};

}  // namespace

// F under p0, p1 and p2 of every count up to max_n, formed on first use:
// they depend on the rates alone, so one set serves the search of every
// stage 1 of a whole search.
struct JonesFastTables {
  mutable SearchArena arena;
  LazyCdf null_cdf, alt1_cdf, alt2_cdf;
  JonesFastTables(const JonesSetting& s, int max_n)
      : null_cdf(s.p0, max_n, arena), alt1_cdf(s.p1, max_n, arena), alt2_cdf(s.p2, max_n, arena) {}
};

std::shared_ptr<const JonesFastTables> make_jones_fast_tables(const JonesSetting& setting,
                                                              int max_n) {
  return std::make_shared<const JonesFastTables>(setting, max_n);
}

// An r1 of one (n11, r11, n2both) whose M1 passes both its tests, with M1
// and A (the factor of M2): all three read n11, r11 and n2both alone.
struct Subgroup1Pass {
  std::int64_t r1;
  double M1_null, M1_alt, A;
};

// The passing r1 of every (r11, n2both) of one n11, formed on first use by
// the one thread that searches that n11 in a whole search, so that the
// stage 1s of every n21 and r21 share them.
struct JonesSubgroup1Cache {
  std::vector<std::vector<std::vector<Subgroup1Pass>>> passes;  // [r11][n2both]
  std::vector<std::vector<char>> formed;
};

double jones_null_cdf(const JonesFastTables& tables, int n, std::int64_t x) {
  return tables.null_cdf.cdf(n, x);
}

std::shared_ptr<JonesSubgroup1Cache> make_jones_subgroup1_cache() {
  return std::make_shared<JonesSubgroup1Cache>();
}

namespace {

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
  double g;  // P(X11 < r11) under p0, the factor of M3
  // No M3[1] exceeds this, for any n22s and r2s (see alone_power_bound()).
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

// The bound U on every M3[1]. M3[1] = g * P with P the ascending sum over
// i = r21 .. n21 of b(i; n21) * (1 - F(r2s - i - 1; n22s)) under p2.
//
// Each F lies in [0, 1]: pbinom returns 0, 1 or Scythe's pbeta(1 - p, a, b),
// and pbeta returns 0, 1, a value it clamps into [0, 1], or, in its far-tail
// branch (y (a + b) / (a + 1) below 2^-53, a and b at least 1), 0, a tail
// value that this condition keeps below 2^-51, or 1 less that value. Each
// mass b is at least 0 (dbinom gives 0, 1 or an exponential).
//
// So 1 - F rounds to at most 1, and every term b * (1 - F) to at most b
// (rounding is monotone). Adding terms that are no larger, in the same
// order, gives no larger sums, since rounded addition is monotone in both
// operands: P <= the ascending sum of the masses b(i; n21), and
// g * P <= g * that sum (g >= 0).
double alone_power_bound(const JonesFastShared& f) {
  const JonesSetting& s = f.call;
  double sum = 0;
  for (std::int64_t i = s.r21; i <= s.n21; ++i) sum += f.alt2.mass(s.n21, i);
  return f.g * sum;
}

// The ascending sum of the masses b(i; n11), i = r11 .. n11, under a rate.
double stage1_pass_mass(const JonesFastShared& f, const StageRate& rate) {
  const JonesSetting& s = f.call;
  double sum = 0;
  for (std::int64_t i = s.r11; i <= s.n11; ++i) sum += rate.mass(s.n11, i);
  return sum;
}

// Whether some candidate could reach the power 1 - beta. As for
// alone_power_bound(): every F lies in [0, 1], every mass is at least 0, and
// rounding is monotone, so
// - M1[1], the ascending sum of b(i; n11) (1 - F) under p1, is at most P1,
//   the ascending sum of those masses;
// - M2[1] = (1 - F) A is at most A, and A, the ascending sum of
//   b(i; n11) F under p0, is at most P0, the sum of those masses; with
//   M3[1] <= U, M2[1] + M3[1] <= P0 + U.
// When 1 - beta > P1 or 1 - beta > P0 + U, 1 - beta exceeds every power
// min(M1[1], M2[1] + M3[1]) and every candidate fails.
bool power_is_reachable(const JonesFastShared& f) {
  return !(f.power_floor > stage1_pass_mass(f, f.alt1)) &&
         !(f.power_floor > stage1_pass_mass(f, f.null_rate) + f.alone_power_bound);
}

// The alone branch of n22s, formed as the literal search forms M3: g times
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
  // The F the pass sums read: of n22s at r2s - i - 1 for i = r21 .. n21.
  if (!row.r2s.empty())
    for (const LazyCdf* t : {&f.null_cdf, &f.alt2_cdf})
      if (!t->fill(static_cast<int>(n22s), row.r2s.first - s.n21 - 1,
                   row.r2s.last - s.r21 - 1, control))
        return nullptr;
  const int count = static_cast<int>(n22s);
  row.ordered = true;
  std::vector<Pair> M3;
  for (std::int64_t r2s = row.r2s.first; r2s <= row.r2s.last; ++r2s) {
    const Pair value{f.g * pass_sum(f.null_rate, s.n21, count, s.r21, s.n21, r2s),
                     f.g * pass_sum(f.alt2, s.n21, count, s.r21, s.n21, r2s)};
    M3.push_back(value);
    if (!(value.null_value == value.null_value && value.alt_value == value.alt_value))
      row.ordered = false;
  }
  std::vector<std::uint32_t> by_null;
  std::vector<double> most_alt;
  if (row.ordered) {
    by_null.resize(M3.size());
    for (std::size_t k = 0; k < M3.size(); ++k) by_null[k] = static_cast<std::uint32_t>(k);
    std::stable_sort(by_null.begin(), by_null.end(), [&](std::uint32_t a, std::uint32_t b) {
      return M3[a].null_value < M3[b].null_value;
    });
    most_alt.resize(M3.size());
    double most = -std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < M3.size(); ++k) {
      most = std::max(most, M3[by_null[k]].alt_value);
      most_alt[k] = most;
    }
  }
  // Kept in the arena. Two threads may form the same row; both rows are
  // equal and one is kept, the other left unused.
  row.M3 = f.arena.copy(M3);
  row.by_null = f.arena.copy(by_null);
  row.most_alt = f.arena.copy(most_alt);
  AloneBranch* fresh = f.arena.array<AloneBranch>(1).data();
  *fresh = row;
  if (slot.compare_exchange_strong(kept, fresh, std::memory_order_acq_rel,
                                   std::memory_order_acquire))
    return fresh;
  return kept;
}

// An (r1, r2) that passes the tests of the literal search before its r2s
// loop, with the parts of the final tests they give.
struct BothBranch {
  std::int64_t r1, r2;
  double error_so_far;  // M1[0] + M2[0]
  double M1_alt;
  double M2_alt;
};

// The r1 of r1_range, ascending, whose M1 passes both its tests, with M1
// and A: from the cache when there is one (formed there once), else into
// `buffer`. Null when the search must stop.
const std::vector<Subgroup1Pass>* subgroup1_passes(const JonesFastShared& f, std::int64_t n2both,
                                                   BoundaryRange r1_range, int n12,
                                                   std::vector<Subgroup1Pass>& buffer,
                                                   SearchControl& control) {
  const JonesSetting& s = f.call;
  std::vector<Subgroup1Pass>* out = &buffer;
  if (f.cache != nullptr) {
    JonesSubgroup1Cache& c = *f.cache;
    const std::size_t r11 = static_cast<std::size_t>(s.r11);
    if (c.passes.size() <= r11) {
      c.passes.resize(r11 + 1);
      c.formed.resize(r11 + 1);
    }
    const std::size_t n = static_cast<std::size_t>(n2both);
    if (c.passes[r11].size() <= n) {
      c.passes[r11].resize(n + 1);
      c.formed[r11].resize(n + 1, 0);
    }
    out = &c.passes[r11][n];
    if (c.formed[r11][n]) return out;
  }
  out->clear();
  // The F the sums read: of n12 at r1 - i - 1 for i = r11 .. n11.
  if (!r1_range.empty())
    for (const LazyCdf* t : {&f.null_cdf, &f.alt1_cdf})
      if (!t->fill(n12, r1_range.first - s.n11 - 1, r1_range.last - s.r11 - 1, control))
        return nullptr;
  for (std::int64_t r1 = r1_range.first; r1 <= r1_range.last; ++r1) {
    if (control.should_stop()) return nullptr;
    const Pair M1{pass_sum(f.null_rate, s.n11, n12, s.r11, s.n11, r1),
                  pass_sum(f.alt1, s.n11, n12, s.r11, s.n11, r1)};
    if (M1.null_value > s.alpha || f.power_floor > M1.alt_value) continue;
    const double A = below_sum(f.null_rate, s.n11, n12, s.r11, s.n11, r1);
    out->push_back({r1, M1.null_value, M1.alt_value, A});
  }
  if (f.cache != nullptr) f.cache->formed[static_cast<std::size_t>(s.r11)][static_cast<std::size_t>(n2both)] = 1;
  return out;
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
    const Pair M1{pass.M1_null, pass.M1_alt};
    const double A = pass.A;
    for (std::int64_t r2 = r2_range.first; r2 <= r2_range.last; ++r2) {
      if (control.should_stop()) return false;
      const Pair M2{(1 - f.null_rate.cdf(N2, r2 - 1)) * A,
                    (1 - f.alt2.cdf(N2, r2 - 1)) * A};
      const double error_so_far = M1.null_value + M2.null_value;
      if (error_so_far > s.alpha) continue;
      // No n22s and r2s gives enough power: M2[1] + M3[1] <= M2[1] + U
      // (rounded addition is monotone and M3[1] <= U), so whenever
      // 1 - beta > M2[1] + U, also 1 - beta > min(M1[1], M2[1] + M3[1]),
      // the power, and every candidate of this (r1, r2) fails.
      if (f.power_floor > M2.alt_value + f.alone_power_bound) continue;
      both.push_back({r1, r2, error_so_far, M1.alt_value, M2.alt_value});
    }
  }
  return true;
}

// False only when no r2s of the row passes both final tests with the (r1,
// r2) of `b`; with an unordered row, always true.
//
// Rounded addition is monotone, so error_so_far + M3[0] > alpha holds, along
// by_null, from some position on and nowhere before: a binary search finds
// the first r2s (in that order) whose type I error fails, and the r2s before
// it are exactly those that pass. Of these, the one with the largest M3[1]
// has the largest M2[1] + M3[1]; M1[1] already passed, so min(M1[1],
// M2[1] + M3[1]) passes for some r2s exactly when it passes for that one.
// Comparisons with a NaN alpha or beta are false, as in the literal tests.
// The search takes at most log2 of the row's length plus one steps.
bool some_r2s_passes(const AloneBranch& row, const BothBranch& b, double alpha,
                     double power_floor) {
  if (!row.ordered) return true;
  std::size_t passing = 0, failing = row.by_null.size();
  while (passing < failing) {
    const std::size_t mid = passing + (failing - passing) / 2;
    if (b.error_so_far + row.M3[row.by_null[mid]].null_value > alpha)
      failing = mid;
    else
      passing = mid + 1;
  }
  if (passing == 0) return false;
  return !(power_floor > b.M2_alt + row.most_alt[passing - 1]);
}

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
                     double E, const std::vector<BothBranch>& both,
                     SearchControl& control, bool& stopped) {
  const JonesSetting& s = f.call;
  const AloneBranch* kept = alone_branch(f, n22s, control);
  if (kept == nullptr) {
    stopped = true;
    return false;
  }
  const AloneBranch& alone = *kept;
  for (std::size_t k = both.size(); k-- > 0;) {
    if (control.should_stop()) {
      stopped = true;
      return false;
    }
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
      const Pair& M3 = alone.M3[static_cast<std::size_t>(r2s - alone.r2s.first)];
      const double typeI_error = b.error_so_far + M3.null_value;
      const double power = std::min(b.M1_alt, b.M2_alt + M3.alt_value);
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

  std::vector<BothBranch> both;
  if (!both_branches(f, n2both, control, both)) return;
  // Every candidate needs an (r1, r2) of the list.
  if (both.empty()) return;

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
      if (offer_last_pass(f, n2both, n22s, E, both, control, stopped)) break;
      if (stopped) return;
    }
    first = last + 1;
  }
}

bool is_rate(double p) { return p >= 0 && p <= 1; }

}  // namespace

std::int64_t least_n2both_of_subgroup1(const JonesFastTables& tables, const JonesSetting& s,
                                       std::int64_t last_n, SearchControl& control) {
  // Exactly the M1 of both_branches(): the same sums of the same doubles,
  // the same tests, the same r1 range within the limits. An n2both at which
  // no r1 passes leaves both_branches() an empty list: nothing to offer.
  const StageRate null_rate(s.p0, s.n11, s.n11, tables.null_cdf);
  const StageRate alt1(s.p1, s.n11, s.n11, tables.alt1_cdf);
  const double power_floor = 1 - s.beta;
  const DesignLimits& limits = control.limits();
  for (std::int64_t n2both = 0; n2both <= last_n; ++n2both) {
    if (control.should_stop()) return last_n + 1;
    const int n12 = static_cast<int>(jones_n12(n2both, s.prop2));
    const BoundaryRange r1_range =
        limits.clamp(r1_place, final_boundaries(s.n11 + n12, s.r11, s.p0, s.p1));
    for (std::int64_t r1 = r1_range.first; r1 <= r1_range.last; ++r1) {
      const Pair M1{pass_sum(null_rate, s.n11, n12, s.r11, s.n11, r1),
                    pass_sum(alt1, s.n11, n12, s.r11, s.n11, r1)};
      if (!(M1.null_value > s.alpha || power_floor > M1.alt_value)) return n2both;
    }
  }
  return last_n + 1;
}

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

bool jones_fast_applies(const JonesSetting& s) {
  return describes_jones_designs(s) && is_rate(s.p0) && is_rate(s.p1) && is_rate(s.p2) &&
         s.nmax >= 0 && s.nmax <= kLargestTabulatedN && s.n11 <= kLargestTabulatedN &&
         s.n21 <= kLargestTabulatedN;
}

JonesRun run_jones_fast(const JonesSetting& given, const RunOptions& options, Host& host) {
  JonesSearchShared shared{};
  JonesRun run;
  // The candidates of Nmax at most m are exactly those of the search with
  // nmax = m, met in the same order: a bound on Nmax below nmax is searched
  // as that smaller nmax, and the slots of the larger totals stay empty.
  JonesSetting call = given;
  const std::int64_t most_nmax = options.limits.hi[nmax_place];
  if (most_nmax < call.nmax) call.nmax = static_cast<int>(std::max<std::int64_t>(most_nmax, -1));
  if (!prepare_jones(call, shared, run.outcome)) {
    static_cast<SearchRun&>(run).slots = empty_run(options, given.nmax).slots;
    return run;
  }

  const std::int64_t S = std::int64_t{call.n11} + call.n21;
  const std::int64_t last_n = call.nmax - S;
  // The largest count whose F a search reads: n11, n21 + n22 and n22s.
  const int max_n = static_cast<int>(
      std::max<std::int64_t>({call.n11, call.n21 + std::max<std::int64_t>(last_n, 0), 0}));
  const std::shared_ptr<const JonesFastTables> tables = make_jones_fast_tables(call, max_n);
  std::unique_ptr<JonesFastShared> f(new JonesFastShared(shared, S, last_n, *tables));
  f->alone_power_bound = alone_power_bound(*f);
  f->power_reachable = power_is_reachable(*f);

  SearchWork work;
  work.outer_bound = call.nmax;
  work.nmax = call.nmax;
  const JonesFastShared& record = *f;
  work.search_one = [&record](std::int64_t n2both, SearchControl& control) {
    jones_fast_worker(record, n2both, control);
  };
  // The work of an n2both that is not cut off at once is, above all, the
  // kernel values its (r1, r2) list reads: F of n12 under p0 and p1 over its
  // r1 range widened by n11 - r11, and F of N2 under p0 and p2 over its r2
  // range. (The alone-branch rows are shared by all n2both, and how many are
  // read depends on where the best design lies.) Beyond nmax - S an index
  // ends at once.
  work.weights.assign(static_cast<std::size_t>(std::max(call.nmax, 0)) + 1, 0.0);
  const double r1_share = std::max(call.p1 - call.p0, 0.0);
  const double r2_share = std::max(call.p2 - call.p0, 0.0);
  const double stage1_width = std::max(call.n11 - call.r11, 0) + 1;
  const DesignLimits& limits = options.limits;
  for (std::int64_t n2both = 0; n2both <= last_n; ++n2both) {
    // An n2both outside the limits ends at once (see jones_fast_worker()).
    const std::int64_t n12 = jones_n12(n2both, call.prop2);
    if (!limits.holds(n2both_place, n2both) || !limits.holds(n12_place, n12) ||
        !limits.holds(n22_place, n2both - n12))
      continue;
    const double n = static_cast<double>(n2both);
    const double N1 = call.n11 + n * (1 - call.prop2), N2 = call.n21 + n * call.prop2;
    work.weights[static_cast<std::size_t>(n2both)] =
        2 * (N1 * r1_share + 2 + stage1_width) + 2 * (N2 * r2_share + 2);
  }
  static_cast<SearchRun&>(run) = run_search(work, options, host);
  if (options.per_size && call.nmax < given.nmax)
    run.slots.resize(static_cast<std::size_t>(given.nmax) + 1);
  run.stage1_formed = true;
  run.PET = shared.PET;
  return run;
}

}  // namespace tarnwick
