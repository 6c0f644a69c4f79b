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
// The menus are built in parashar_menus.cpp, and what the parts share is
// declared in parashar_fast_shared.h.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "binomial_sums.h"
#include "binomial_table.h"
#include "parashar_expected_size.h"
#include "parashar_fast_shared.h"
#include "parashar_menus.h"
#include "parashar_search.h"

namespace tarnwick {
namespace parashar_fast {

ParasharFastShared::ParasharFastShared(const ParasharSearchShared& c)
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
      menus(null_rate, alt2, c.nmax, c.p0, c.p2) {}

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

constexpr std::size_t kUnknownCount = static_cast<std::size_t>(-1);

// Whether F(x; n) never falls over x = 0 .. n in table t.
bool cdf_rises(const BinomialTable& t, int n) {
  for (int x = 1; x <= n; ++x)
    if (t.cdf(n, x) < t.cdf(n, x - 1)) return false;
  return true;
}

// Whether some point of a staircase (fb0, fb1 of `points` points) passes
// both the type I and the power test of a branch; see search_subgroup2().
bool staircase_passes(const double* fb0, const double* fb1, std::size_t points,
                      double error_so_far, double alpha, double power_floor,
                      const Subgroup1& g1, double R2_1) {
  const std::size_t passing = passing_points(fb0, points, error_so_far, g1.s1, alpha);
  return passing > 0 && !(power_floor > std::min(g1.R1_1, R2_1 + fb1[passing - 1] * g1.s1));
}

// Levels 9 and 10 from the menu: rows first_row .. last_row of the alone
// branch of subgroup 2 below one both-continue choice, in the literal order,
// once the staircase test of search_subgroup2() has let them through.
void scan_alone_rows(const ParasharFastShared& f, SearchControl& control,
                     const Subgroup1& g1, const BothContinue& b,
                     const AloneMenu& menu, int first_row, int last_row) {
  const ParasharSearchShared& s = f.call;
  const double error_so_far = g1.R1_0 + b.R2_0;
  const double* const en2 = menu.en2.data() - b.r21;  // en2[r2s]

  // within: for every row from here on, each r2s above it has an EN above
  // the incumbent (see below).
  int within = std::numeric_limits<int>::max();
  for (int n22s = first_row; n22s <= last_row; ++n22s) {
    if (control.should_stop()) return;
    const int r2s_first = menu.first[n22s];
    const int r2s_last = menu.last[n22s];
    if (r2s_first > r2s_last) continue;
    const double alone_weight = g1.s1 * static_cast<double>(n22s);
    const double* const b0 = menu.b0.data() + menu.offset[n22s] - r2s_first;
    const double* const b1 = menu.b1.data() + menu.offset[n22s] - r2s_first;
    const std::int64_t nmax_here = design_nmax(g1, b, n22s);
    // The incumbent of this row, read once: it only falls, so a value read
    // earlier prunes less, never more.
    double best = control.incumbent(nmax_here);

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
        best = control.incumbent(nmax_here);
    }
  }
}

// Levels 9 and 10 summed as they are met, for a menu over the memory
// budget: the alone branch of subgroup 2 below one both-continue choice.
void search_alone_branch(const ParasharFastShared& f, SearchControl& control,
                         const Subgroup1& g1, const BothContinue& b) {
  const ParasharSearchShared& s = f.call;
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

// A bound on fl(b1 s1) over the options of a set of cost levels that a
// candidate could still be reported with: the options affordable with an
// incumbent of at most `best` above a v of at least `v`, that pass the type
// I test with an R1[0] + R2[0] of at least `least_error`. Each of them is in
// the cost level of (best, v) (see cost_level(); a level found with a larger
// incumbent or a smaller v holds it too), and that level's staircase has a
// point with b0 no larger and b1 no smaller, which passes the type I test
// with least_error as well (rounding is monotone). The staircase's b1
// ascends, so the last point that passes has the largest b1 of them. When
// none passes or nothing is affordable, no candidate can be reported at
// all: minus infinity, which every power test then fails.
//
// level_power() is the part after the cost level: the fl(b1 s1) of the last
// point of `level` (none when it is -1) that passes the type I test.
double level_power(const KeptStaircases& st, int level, double least_error,
                   const Subgroup1& g1, double alpha) {
  constexpr double kNone = -std::numeric_limits<double>::infinity();
  if (level < 0) return kNone;
  const std::size_t at = static_cast<std::size_t>(level);
  const std::size_t passing = passing_points(st.b0.data() + st.offset[at],
                                             st.offset[at + 1] - st.offset[at], least_error,
                                             g1.s1, alpha);
  return passing == 0 ? kNone : st.b1[st.offset[at] + passing - 1] * g1.s1;
}

double affordable_power(const KeptLevels& levels, double best, double v, const Subgroup1& g1,
                        double least_error, double alpha) {
  return level_power(levels.stairs, cost_level(levels, best, v, g1.inverse_s1), least_error, g1,
                     alpha);
}

// The same over the whole menu of the branches below (n21, an N2 of at least
// least_N2, a v of at least v) that may still use rows 0 .. n22s_last. A
// search that keeps one design has one incumbent: the menu's levels of all
// options serve. A frontier search holds a design of largest total m only
// to the incumbent of m, and the largest total of an option in row n22s is
// at least max(N1 + least_N2, n11 + n21 + n22s): each block of rows takes
// the incumbent of its first row, and the bound is the largest of theirs.
double affordable_power(const AloneMenu& menu, const SearchControl& control,
                        const Subgroup1& g1, int n21, std::int64_t least_N2, double v,
                        int n22s_last, double least_error, double alpha) {
  if (!control.distinguishes_sizes())
    return affordable_power(menu.all, control.incumbent(g1.N1 + least_N2), v, g1, least_error,
                            alpha);
  double most = -std::numeric_limits<double>::infinity();
  for (int row = 0; row <= n22s_last; row += kRowBlock) {
    const double best = control.incumbent(
        std::max<std::int64_t>(g1.N1 + least_N2, std::int64_t{g1.n11} + n21 + row));
    most = std::max(most, affordable_power(menu.blocks[static_cast<std::size_t>(row / kRowBlock)],
                                           best, v, g1, least_error, alpha));
  }
  return most;
}

// Levels 5 to 8 below one subgroup-1 choice.
void search_subgroup2(const ParasharFastShared& f, SearchControl& control,
                      const Subgroup1& g1, std::vector<std::int64_t>& first_passing_r2,
                      std::vector<double>& alone_power,
                      std::vector<char>& power_is_tight,
                      std::vector<double>& later_alone_power) {
  const ParasharSearchShared& s = f.call;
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
    MenusOfN21& menus = f.menus.of_n21(n21, r21_range);
    // A bound on the alone branch's power for each r21, the product that
    // the staircase test adds to R2[1] for any candidate that could be
    // reported: from a menu that is built, fl(most_power s1) or the
    // affordable_power() of the smallest v and N2 below (those of n22 = 0)
    // and the incumbents now, whichever is smaller; else fl(cap s1) with the cap of
    // alone_pass_cap(), which no b1 exceeds either (the product
    // search_alone_branch() adds). A menu is built only when a branch passes
    // that looser bound. Also the largest of them.
    const int n22s_last = std::min(g1.N1, s.nmax - g1.n11 - n21);
    const double least_v =
        static_cast<double>(g1.n12) * g1.EN1 + static_cast<double>(stage1_total);
    double most_alone_power = 0;
    for (std::int64_t r21 = r21_range.first; r21 <= r21_range.last; ++r21) {
      const std::size_t k = static_cast<std::size_t>(r21 - r21_range.first);
      const LazyMenu& lazy = menus.by_r21[k];
      const bool tight = lazy.built() && lazy.menu.stored;
      alone_power[k] =
          tight ? std::min(lazy.menu.most_power[n22s_last] * g1.s1,
                           affordable_power(lazy.menu, control, g1, n21, n21, least_v,
                                            n22s_last, g1.R1_0, s.alpha))
                : f.power_cap(n21, r21) * g1.s1;
      power_is_tight[k] = tight;
      most_alone_power = std::max(most_alone_power, alone_power[k]);
    }
    // later_alone_power[k]: the largest bound of r21 = first + k and after.
    // Bounds only fall when a menu is built later, so it stays an upper
    // bound.
    {
      double most = 0;
      for (std::size_t k = static_cast<std::size_t>(r21_range.last - r21_range.first) + 1;
           k-- > 0;) {
        most = std::max(most, alone_power[k]);
        later_alone_power[k] = most;
      }
    }
    // Every R2[1] = fl(fl(1 - F(r2 - 1; N2, p2)) A) is at most A, the first
    // factor being at most 1, and the power bound of every branch below is
    // fl(R2[1] + alone power) (rounding is monotone).
    if (f.power_floor > g1.A + most_alone_power) continue;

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
      const bool alt_cdf_rises = f.alt2_cdf_rises[b.N2] != 0;
      // R1[0] + R2[0], R2[0] = (1 - F(r2 - 1; N2, p0)) A, never rises with
      // r2 where F never falls (rounding is monotone): the r2 that fail its
      // test come first. The first that passes depends on N2 alone for this
      // subgroup-1 choice; it is found once by bisection, and every loop
      // over r2 below starts there.
      std::int64_t first_r2 = 0;
      const bool null_cdf_rises = f.null_cdf_rises[b.N2] != 0;
      if (null_cdf_rises) {
        std::int64_t& known = first_passing_r2[static_cast<std::size_t>(b.N2)];
        if (known < 0) {
          std::int64_t failing = -1, passing = f.subgroup2_final.high(b.N2) + 1;
          while (passing - failing > 1) {
            const std::int64_t mid = failing + (passing - failing) / 2;
            if (g1.R1_0 + (1 - t0.cdf(b.N2, mid - 1)) * g1.A > s.alpha)
              failing = mid;
            else
              passing = mid;
          }
          known = passing;
        }
        first_r2 = known;
      }
      // Every r2 below is at least the smallest start of the r2 ranges
      // (that of the first r21) and at least first_r2; where F(.; N2, p2)
      // never falls, R2[1] is largest there, and when even it with the
      // largest alone power fails the power bound, every candidate of this
      // n22 fails it.
      {
        const std::int64_t r2_least = std::max(
            f.subgroup2_final(b.N2, r21_range.first).first, first_r2);
        if (r2_least > f.subgroup2_final.high(b.N2)) continue;
        if (alt_cdf_rises &&
            f.power_floor > (1 - t2.cdf(b.N2, r2_least - 1)) * g1.A + most_alone_power)
          continue;
      }

      for (std::int64_t r21 = r21_range.first; r21 <= r21_range.last; ++r21) {
        if (control.should_stop()) return;
        const BoundaryRange r2_range = f.subgroup2_final(b.N2, r21);
        const std::int64_t r2_start = std::max(r2_range.first, first_r2);
        if (r2_start > r2_range.last) continue;
        b.r21 = r21;
        const std::size_t k = static_cast<std::size_t>(r21 - r21_range.first);
        // The first r2 of every later r21 is no smaller, and where F(.; N2,
        // p2) never falls its R2[1] no larger: when even this R2[1] with the
        // largest bound of the r21 from here on fails the power bound, so
        // does every branch of them.
        if (alt_cdf_rises &&
            f.power_floor > (1 - t2.cdf(b.N2, r2_start - 1)) * g1.A + later_alone_power[k])
          break;
        // The menu of this r21 once a branch needs it, the staircase of its
        // cost level, and how many of its points passed the type I test at
        // the last r2 that asked.
        const AloneMenu* menu = nullptr;
        const double* fb0 = nullptr;
        const double* fb1 = nullptr;
        std::size_t points = 0;
        std::size_t passing_before = kUnknownCount;
        // A bound on the alone branch's power at every r2 of this r21 (see
        // below); infinity while there is none.
        double branch_power = std::numeric_limits<double>::infinity();
        for (std::int64_t r2 = r2_start; r2 <= r2_range.last; ++r2) {
          if (control.should_stop()) return;
          b.r2 = r2;
          b.R2_0 = (1 - t0.cdf(b.N2, r2 - 1)) * g1.A;
          if (g1.R1_0 + b.R2_0 > s.alpha) continue;
          b.R2_1 = (1 - t2.cdf(b.N2, r2 - 1)) * g1.A;
          // When no power of this branch reaches 1 - beta, none of a later
          // r2 does either: where F(.; N2, p2) never falls, R2[1] =
          // (1 - F(r2 - 1)) A never rises with r2 (rounding is monotone),
          // and the bound rises with R2[1] alone.
          if (f.power_floor > b.R2_1 + alone_power[k]) {
            if (alt_cdf_rises) break;
            continue;
          }
          if (menu == nullptr) {
            menu = &f.menus.built(menus.by_r21[k], n21, r21, control);
            if (menu->stored) {
              // The level is the same for every r2 of this r21: it reads v
              // and the incumbent, which only falls (a level found earlier
              // is never too low). With no affordable option here, there is
              // none at a later r2 either.
              const int level =
                  cost_level(menu->all, control.incumbent(g1.N1 + b.N2), b.v, g1.inverse_s1);
              // affordable_power() of this branch, whose v and incumbent
              // hold for every later n22 of this n21 too (its v is no
              // smaller, its incumbent no larger); with one incumbent, from
              // the level just found.
              const auto branch_bound = [&](double least_error) {
                return control.distinguishes_sizes()
                           ? affordable_power(*menu, control, g1, n21, b.N2, b.v, n22s_last,
                                              least_error, s.alpha)
                           : level_power(menu->all.stairs, level, least_error, g1, s.alpha);
              };
              if (!power_is_tight[k]) {
                // As above, with this branch's bound.
                alone_power[k] =
                    std::min(menu->most_power[n22s_last] * g1.s1, branch_bound(g1.R1_0));
                power_is_tight[k] = true;
              }
              if (level < 0) break;
              const KeptStaircases& st = menu->all.stairs;
              const std::size_t at = static_cast<std::size_t>(level);
              fb0 = st.b0.data() + st.offset[at];
              fb1 = st.b1.data() + st.offset[at];
              points = st.offset[at + 1] - st.offset[at];
              // Where F(.; N2, p0) never falls, R2[0] is smallest at the
              // last r2 of the range, so no r2 of this r21 gives a smaller
              // R1[0] + R2[0], and affordable_power() with it bounds the
              // alone branch's power of every r2 here. Where F(.; N2, p2)
              // never falls, no later r2 has a larger R2[1] either: when
              // even this R2[1] with that bound fails the power test, every
              // r2 from here on fails the staircase test below, and the
              // blocks' tests (each holds options of the menu) with it.
              if (null_cdf_rises) {
                const double least_error =
                    g1.R1_0 + (1 - t0.cdf(b.N2, r2_range.last - 1)) * g1.A;
                branch_power = branch_bound(least_error);
                if (alt_cdf_rises &&
                    f.power_floor > std::min(g1.R1_1, b.R2_1 + branch_power))
                  break;
              }
            }
          }
          if (!menu->stored) {
            search_alone_branch(f, control, g1, b);
            continue;
          }
          // The same test with the menu's own bound, as above.
          if (f.power_floor > b.R2_1 + alone_power[k]) {
            if (alt_cdf_rises) break;
            continue;
          }
          // The type I test of an option, fl(fl(R1[0] + R2[0]) + fl(b0 s1))
          // <= alpha, and its power test, min(R1[1], fl(R2[1] + fl(b1 s1)))
          // >= 1 - beta, are monotone in b0 and in b1 (rounding is
          // monotone, s1 >= 0). Take the staircase point of the cost level
          // with the largest b0 that passes the type I test: every
          // affordable option (all are in the level) that passes it has b0
          // no larger than that point's (a point at or below it in b0 and at
          // or above it in b1 passes too), so its b1 is no larger than the
          // point's b1. When the point fails the power test, every
          // affordable option fails one of the two tests.
          const double error_so_far = g1.R1_0 + b.R2_0;
          std::size_t passing = 0;  // points 0 .. passing - 1 pass the type I test
          if (passing_before != kUnknownCount && null_cdf_rises) {
            // The earlier query of this staircase had an R1[0] + R2[0] no
            // smaller (it never rises with r2 where F(.; N2, p0) never
            // falls), so the points that passed then pass now; the next
            // ones are tried in turn up to the first that fails.
            passing = passing_before;
            while (passing < points && !(error_so_far + fb0[passing] * g1.s1 > s.alpha))
              ++passing;
          } else {
            passing = passing_points(fb0, points, error_so_far, g1.s1, s.alpha);
          }
          passing_before = passing;
          if (passing == 0) continue;
          if (f.power_floor > std::min(g1.R1_1, b.R2_1 + fb1[passing - 1] * g1.s1)) {
            // As above, with this r2's R2[1]: no later r2 passes either.
            if (alt_cdf_rises && f.power_floor > std::min(g1.R1_1, b.R2_1 + branch_power))
              break;
            continue;
          }
          // The test above took all options of the menu with the loosest
          // incumbent of the branch. Each block of rows up to n22s_last
          // (beyond it the nmax test fails; N1 + N2 <= nmax holds by the
          // bounds of the loops above) now takes the same test with its own
          // options and the incumbent of its own smallest largest total,
          // max(N1 + N2, n11 + n21 + its first n22s) (those of larger totals
          // are no larger), and only blocks that pass it are scanned.
          for (int row = 0; row <= n22s_last; row += kRowBlock) {
            const KeptLevels& block = menu->blocks[static_cast<std::size_t>(row / kRowBlock)];
            const int block_level = cost_level(
                block,
                control.incumbent(std::max<std::int64_t>(g1.N1 + b.N2, g1.n11 + n21 + row)),
                b.v, g1.inverse_s1);
            if (block_level < 0) continue;
            const KeptStaircases& st = block.stairs;
            const std::size_t at = static_cast<std::size_t>(block_level);
            if (staircase_passes(st.b0.data() + st.offset[at], st.b1.data() + st.offset[at],
                                 st.offset[at + 1] - st.offset[at], error_so_far, s.alpha,
                                 f.power_floor, g1, b.R2_1))
              scan_alone_rows(f, control, g1, b, *menu, row,
                              std::min(row + kRowBlock - 1, n22s_last));
          }
        }
      }
    }
  }
}

// The outer index of the fast search is a pair (n11, n12), taken in the
// order in which the literal search visits them, so that a one-thread run
// visits every candidate in the literal order. The work below one pair is
// far more even than below one n11, so the threads share it evenly.
void parashar_fast_worker(std::int64_t task, SearchControl& control,
                          const void* shared) {
  const ParasharFastShared& f = *static_cast<const ParasharFastShared*>(shared);
  const ParasharSearchShared& s = f.call;
  const BinomialTable& t0 = f.null_rate;
  const BinomialTable& t1 = f.alt1;
  const int n11 = f.tasks[static_cast<std::size_t>(task)].n11;
  const int n12 = f.tasks[static_cast<std::size_t>(task)].n12;
  const BoundaryRange r11_range = stage1_range(n11, s.p0, s.p1);

  Subgroup1 g1{};
  g1.n11 = n11;
  g1.n12 = n12;
  g1.N1 = n11 + n12;
  std::vector<std::int64_t> first_passing_r2(
      static_cast<std::size_t>(std::max(s.nmax - g1.N1, 0) + 1));
  // alone_power[r21 - first r21]: see search_subgroup2().
  std::vector<double> alone_power(static_cast<std::size_t>(s.nmax + 3));
  std::vector<char> power_is_tight(alone_power.size());
  std::vector<double> later_alone_power(alone_power.size());
  // Every EN of the task is at least n11: EN = w + v with w >= 0 and v =
  // (n12 + n22) EN1 + (n11 + n21), a non-negative term added to an integer
  // of at least n11 (rounding is monotone); every largest total is at least
  // N1.
  if (control.exceeds_incumbent(n11, g1.N1)) return;
  for (std::int64_t r11 = r11_range.first; r11 <= r11_range.last; ++r11) {
    if (control.should_stop()) return;
    const BoundaryRange r1_range = final_range(g1.N1, r11, s.p0, s.p1);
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
      if (control.exceeds_incumbent(
              static_cast<double>(n12) * g1.EN1 + static_cast<double>(n11), g1.N1))
        break;
      g1.R1_0 = decided_pass(t0, n11, n12, r11, r1);
      if (g1.R1_0 > s.alpha) continue;
      g1.R1_1 = decided_pass(t1, n11, n12, r11, r1);
      if (f.power_floor > g1.R1_1) continue;
      g1.A = continues_below(t0, n11, n12, r11, r1);
      // first_passing_r2[N2]: see search_subgroup2(); -1 until found.
      std::fill(first_passing_r2.begin(), first_passing_r2.end(), -1);
      search_subgroup2(f, control, g1, first_passing_r2, alone_power, power_is_tight,
                       later_alone_power);
    }
  }
}

bool is_rate(double p) { return p >= 0 && p <= 1; }

// Index 3n + k fills row n of the table of rate k (p0, p1, p2); with the
// row of p2 go the power caps of that n21, which read only that row.
void prepare_table_row(std::int64_t index, void* data) {
  ParasharFastShared& f = *static_cast<ParasharFastShared*>(data);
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
double task_weight(const ParasharSearchShared& s, int n11, int n12, const BoundaryRange& r11,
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

bool parashar_fast_applies(const ParasharArguments& a) {
  using parashar_fast::is_rate;
  return is_rate(*a.p0) && is_rate(*a.p1) && is_rate(*a.p2) && *a.nmax >= 0 &&
         *a.nmax <= kLargestTabulatedN;
}

SearchOutcome run_parashar_fast(const ParasharArguments& a, Host& host,
                                const SearchOptions& options,
                                std::vector<SizeSlot>* slots) {
  using namespace parashar_fast;
  const ParasharSearchShared call = make_parashar_shared(a);
  // Held on the heap: the tables are large and the record outlives nothing.
  std::unique_ptr<ParasharFastShared> f(new ParasharFastShared(call));
  SearchPlan plan;
  const FinalRanges subgroup1_final(call.nmax, call.p0, call.p1);
  const std::size_t pairs =
      static_cast<std::size_t>(call.nmax + 1) * static_cast<std::size_t>(call.nmax + 2) / 2;
  f->tasks.reserve(pairs);
  plan.weights.reserve(pairs);
  for (int n11 = 0; n11 <= call.nmax; ++n11) {
    const BoundaryRange r11 = stage1_range(n11, call.p0, call.p1);
    if (r11.empty()) continue;
    for (int n12 = 0; n12 <= call.nmax - n11; ++n12) {
      f->tasks.push_back({n11, n12});
      plan.weights.push_back(task_weight(call, n11, n12, r11, subgroup1_final));
    }
  }
  plan.preparation.last = 3 * static_cast<std::int64_t>(call.nmax + 1) - 1;
  plan.preparation.prepare = prepare_table_row;
  plan.preparation.data = f.get();
  plan.outer_bound = static_cast<std::int64_t>(f->tasks.size()) - 1;
  plan.host = &host;
  plan.search_one = parashar_fast_worker;
  plan.record = f.get();
  return run_for_call(a, plan, options, slots, write_parashar_outputs);
}

}  // namespace tarnwick
