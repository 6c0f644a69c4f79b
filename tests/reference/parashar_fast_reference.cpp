// The fast Parashar search as it was before the menus of the alone branch
// (the benchmark and the C++ tests only, never the package): the reference
// the benchmark times the production search against. It is the same search
// that src/parashar/parashar_fast_search.cpp held until then, moved into a
// namespace of its own and renamed, so that both can be linked at once.
// The Parashar search from tabulated kernel values.
//
// It visits the candidates of the literal search in the same order and
// evaluates every test that decides a candidate with the same operations on
// the same doubles, so it accepts the same candidates in the same order and
// writes bit-identical outputs. It is faster for three reasons:
//  - every b(x; n, p) and F(x; n, p) is computed once per call, in tables;
//  - values that depend on fewer loops than the one they sit in (R1, EN1,
//    s1 and the subgroup-1 factor A of R2 per level 4) are computed once;
//  - subtrees are skipped where every candidate in them provably fails a
//    test of the literal search. Each skip below says why.
//
// Rates outside [0, 1] or NaN take the literal search, which reports them
// at the first kernel that uses them.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "binomial_sums.h"
#include "binomial_table.h"
#include "parashar_fast_reference.h"
#include "parashar_search.h"

namespace tarnwick {
namespace reference_fast {
namespace {

struct ParasharFastShared {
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
  // subgroup-2 stage-1 choices exceeds cap * g (see alone_power_cap()).
  std::vector<double> alone_power_cap;
  int cap_stride;

  double power_cap(int n21, std::int64_t r21) const {
    return alone_power_cap[static_cast<std::size_t>(n21) * cap_stride +
                           static_cast<std::size_t>(r21)];
  }
};

// The two-stage pass probability of a subgroup that stops early for efficacy:
// (1 - F(s - 1; na)) + sum over i = ra .. min(na, s - 1) of
// b(i; na) (1 - F(s - i - 1; nb)), formed as the calculators form it.
double decided_pass(const BinomialTable& t, int na, int nb, std::int64_t ra,
                    std::int64_t s) {
  const double sum = pass_sum(t, na, nb, ra, std::min<std::int64_t>(na, s - 1), s);
  return (1 - t.cdf(na, s - 1)) + sum;
}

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

// An upper bound on the subgroup-2 factor T of R3 under one rate, whatever
// n22s: T = (1 - F(r2s - 1; n21)) + S, where S adds terms
// b(i; n21) (1 - F(.; n22s)), each at most b(i; n21) after rounding (the
// second factor lies in [0, 1]). Rounding is monotone, so S is at most the
// same running sum of the b(i; n21) alone, and T is at most
// (1 - F(r2s - 1; n21)) + that sum, formed in the same way. This is the
// largest of those values over every r2s >= r21; from r2s = n21 + 1 on it
// no longer changes.
double alone_pass_cap(const BinomialTable& t, int n21, std::int64_t r21) {
  double cap = 0;
  double masses = 0;
  for (std::int64_t r2s = r21; r2s <= n21 + 1; ++r2s) {
    if (r2s - 1 >= r21) masses += t.mass(n21, r2s - 1);
    cap = std::max(cap, (1 - t.cdf(n21, r2s - 1)) + masses);
  }
  return std::max(cap, masses);
}

// What the level-4 loop fixes for every candidate below it.
struct Subgroup1 {
  int n11, n12, N1;
  std::int64_t r11, r1;
  double R1_0, R1_1;  // R1 under p0 and p1
  double EN1;         // P(r11 <= X11 <= r1 - 1) under p0
  double A;           // subgroup 1 goes on and ends below r1, under p0
  double s1;          // P(X11 <= r11 - 1) under p0, also R3's factor g
};

// What the level-8 loop adds.
struct BothContinue {
  int n21, n22, N2;
  std::int64_t r21, r2;
  double R2_0, R2_1;
  double v;  // (n12 + n22) EN1 + (n11 + n21)
};

// The largest total of the design with alone-branch size n22s below b.
std::int64_t design_nmax(const Subgroup1& g1, const BothContinue& b, int n22s) {
  return std::max<std::int64_t>(g1.N1 + b.N2, g1.n11 + b.n21 + n22s);
}

// Levels 9 and 10: the alone branch of subgroup 2 below one both-continue
// choice.
void search_alone_branch(const ParasharFastShared& f, SearchControl& control,
                         const Subgroup1& g1, const BothContinue& b) {
  const ParasharSetting& s = f.call;
  const BinomialTable& t0 = f.null_rate;
  const BinomialTable& t2 = f.alt2;
  const double error_so_far = g1.R1_0 + b.R2_0;
  // Every power of this branch is at most R2[1] + cap g: when that fails the
  // power test, so does every candidate below.
  if (f.power_floor > b.R2_1 + f.power_cap(b.n21, b.r21) * g1.s1) return;
  // n22s beyond nmax - n11 - n21 fails the nmax test; N1 + N2 <= nmax holds
  // by the bounds of the loops above.
  const int n22s_last = std::min(g1.N1, s.nmax - g1.n11 - b.n21);

  for (int n22s = 0; n22s <= n22s_last; ++n22s) {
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
    for (std::int64_t r2s = r2s_range.first; r2s <= r2s_range.last; ++r2s) {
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
      if (control.exceeds_incumbent(EN, design_nmax(g1, b, n22s))) {
        if (r2s == r2s_range.first) return;
        break;
      }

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
        d.PET = (1 - t0.cdf(g1.n11, g1.r1 - 1)) +
                g1.s1 * (1 - t0.cdf(b.n21, r2s - 1) + t0.cdf(b.n21, b.r21 - 1));
        set_parashar_ints(d, g1.r11, b.r21, g1.n11, b.n21, r2s, N2s, g1.r1, b.r2,
                          g1.N1, b.N2);
        d.typeI_error = typeI_error;
        d.power = power;
      });
    }
  }
}

// Levels 5 to 8 below one subgroup-1 choice.
void search_subgroup2(const ParasharFastShared& f, SearchControl& control,
                      const Subgroup1& g1) {
  const ParasharSetting& s = f.call;
  const BinomialTable& t0 = f.null_rate;
  const BinomialTable& t2 = f.alt2;
  // A candidate needs N1 + N2 <= nmax, so n21 and n22 end where N2 reaches
  // nmax - N1; larger values fail the nmax test at level 9.
  const int n21_last = std::min(g1.N1, s.nmax - g1.N1);

  for (int n21 = 0; n21 <= n21_last; ++n21) {
    if (control.should_stop()) return;
    const int stage1_total = g1.n11 + n21;
    // n11 + n21 only grows with n21 and the incumbent only falls.
    if (control.exceeds_incumbent(stage1_total, g1.N1 + n21)) return;
    const BoundaryRange r21_range = stage1_range(n21, s.p0, s.p2);
    if (r21_range.empty()) continue;
    const int n22_last = std::min(g1.N1 - n21, s.nmax - g1.N1 - n21);

    for (int n22 = 0; n22 <= n22_last; ++n22) {
      if (control.should_stop()) return;
      BothContinue b{};
      b.n21 = n21;
      b.n22 = n22;
      b.N2 = n21 + n22;
      b.v = static_cast<double>(g1.n12 + n22) * g1.EN1 +
            static_cast<double>(stage1_total);
      // v never falls as n22 rises (EN1 >= 0).
      if (control.exceeds_incumbent(b.v, g1.N1 + b.N2)) break;

      for (std::int64_t r21 = r21_range.first; r21 <= r21_range.last; ++r21) {
        if (control.should_stop()) return;
        const BoundaryRange r2_range = final_range(b.N2, r21, s.p0, s.p2);
        if (r2_range.empty()) continue;
        b.r21 = r21;

        for (std::int64_t r2 = r2_range.first; r2 <= r2_range.last; ++r2) {
          if (control.should_stop()) return;
          b.r2 = r2;
          b.R2_0 = (1 - t0.cdf(b.N2, r2 - 1)) * g1.A;
          if (g1.R1_0 + b.R2_0 > s.alpha) continue;
          b.R2_1 = (1 - t2.cdf(b.N2, r2 - 1)) * g1.A;
          search_alone_branch(f, control, g1, b);
        }
      }
    }
  }
}

// The outer index of the fast search is a pair (n11, n12), taken in the
// order in which the literal search visits them, so that a one-thread run
// visits every candidate in the literal order. The work below one pair is
// far more even than below one n11, so the threads share it evenly.
void parashar_fast_worker(const ParasharFastShared& f, std::int64_t task,
                          SearchControl& control) {
  const ParasharSetting& s = f.call;
  const BinomialTable& t0 = f.null_rate;
  const BinomialTable& t1 = f.alt1;
  const int n11 = f.tasks[static_cast<std::size_t>(task)].n11;
  const int n12 = f.tasks[static_cast<std::size_t>(task)].n12;
  const BoundaryRange r11_range = stage1_range(n11, s.p0, s.p1);

  Subgroup1 g1{};
  g1.n11 = n11;
  g1.n12 = n12;
  g1.N1 = n11 + n12;
  for (std::int64_t r11 = r11_range.first; r11 <= r11_range.last; ++r11) {
    if (control.should_stop()) return;
    const BoundaryRange r1_range = final_range(g1.N1, r11, s.p0, s.p1);
    if (r1_range.empty()) continue;
    g1.r11 = r11;
    g1.s1 = t0.cdf(n11, r11 - 1);

    for (std::int64_t r1 = r1_range.first; r1 <= r1_range.last; ++r1) {
      if (control.should_stop()) return;
      g1.r1 = r1;
      g1.R1_0 = decided_pass(t0, n11, n12, r11, r1);
      if (g1.R1_0 > s.alpha) continue;
      g1.R1_1 = decided_pass(t1, n11, n12, r11, r1);
      if (f.power_floor > g1.R1_1) continue;
      g1.EN1 = continue_window(t0, n11, r11, r1);
      g1.A = continues_below(t0, n11, n12, r11, r1);
      search_subgroup2(f, control, g1);
    }
  }
}

bool is_rate(double p) { return p >= 0 && p <= 1; }

// Index 3n + k fills row n of the table of rate k (p0, p1, p2); with the
// row of p2 go the power caps of that n21, which read only that row.
void prepare_table_row(ParasharFastShared& f, std::int64_t index) {
  const int n = static_cast<int>(index / 3);
  switch (index % 3) {
    case 0:
      f.null_rate.fill_row(n);
      break;
    case 1:
      f.alt1.fill_row(n);
      break;
    default:
      f.alt2.fill_row(n);
      for (int r21 = 0; r21 < f.cap_stride; ++r21)
        f.alone_power_cap[static_cast<std::size_t>(n) * f.cap_stride + r21] =
            alone_pass_cap(f.alt2, n, r21);
  }
}

// An estimate of the work below one (n11, n12), for the progress share and
// for cutting parts: the number of (n21, n22) pairs the task may visit,
// times the boundary pairs of subgroup 1 and the alone branches below.
double task_weight(const ParasharSetting& s, int n11, int n12) {
  const int N1 = n11 + n12;
  const BoundaryRange r11 = stage1_range(n11, s.p0, s.p1);
  const BoundaryRange r1 = final_range(N1, r11.first, s.p0, s.p1);
  const double boundaries =
      static_cast<double>(std::max<std::int64_t>(r11.last - r11.first + 1, 1)) *
      static_cast<double>(std::max<std::int64_t>(r1.last - r1.first + 1, 1));
  const double n21_count = std::max(0, std::min(N1, s.nmax - N1) + 1);
  return boundaries * (1 + n21_count * n21_count);
}

}  // namespace

}  // namespace reference_fast

SearchRun run_parashar_fast_reference(const ParasharSetting& call, const RunOptions& options,
                                      Host& host) {
  using namespace reference_fast;
  // Held on the heap: the tables are large and the record outlives nothing.
  std::unique_ptr<ParasharFastShared> f(new ParasharFastShared{
      call, BinomialTable(call.p0, call.nmax), BinomialTable(call.p1, call.nmax),
      BinomialTable(call.p2, call.nmax), 1 - call.beta, {}, {}, 0});
  SearchWork work;
  for (int n11 = 0; n11 <= call.nmax; ++n11) {
    if (stage1_range(n11, call.p0, call.p1).empty()) continue;
    for (int n12 = 0; n12 <= call.nmax - n11; ++n12) {
      f->tasks.push_back({n11, n12});
      work.weights.push_back(task_weight(call, n11, n12));
    }
  }
  f->cap_stride = call.nmax + 3;
  f->alone_power_cap.assign(
      static_cast<std::size_t>(call.nmax + 1) * f->cap_stride, 0.0);
  ParasharFastShared& record = *f;
  work.prepare_last = 3 * static_cast<std::int64_t>(call.nmax + 1) - 1;
  work.prepare = [&record](std::int64_t index) { prepare_table_row(record, index); };
  work.outer_bound = static_cast<std::int64_t>(f->tasks.size()) - 1;
  work.nmax = call.nmax;
  work.search_one = [&record](std::int64_t task, SearchControl& control) {
    parashar_fast_worker(record, task, control);
  };
  return run_search(work, options, host);
}

}  // namespace tarnwick
