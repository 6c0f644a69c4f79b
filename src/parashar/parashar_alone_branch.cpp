// Depths 7 to 10 of the search below one task: the r21 and r2 loops below
// each both-continue choice and, below each r2 that passes, the alone
// branch of subgroup 2, read from its menu through the staircase tests or summed as
// it is met. The hot loops of the search are all here, in one translation
// unit.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "parashar_expected_size.h"
#include "parashar_strong_error.h"
#include "parashar_task_search.h"

namespace tarnwick {
namespace parashar_fast {
namespace {

// Whether some point of a staircase (fb0, fb1 of `points` points) passes
// both the type I and the power test of a branch; see test_staircase().
bool staircase_passes(const double* fb0, const double* fb1, std::size_t points,
                      double error_so_far, double alpha, double power_floor,
                      const Subgroup1& g1, double R2_1) {
  const std::size_t passing = passing_points(fb0, points, error_so_far, g1.s1, alpha);
  return passing > 0 && !(power_floor > std::min(g1.R1_1, R2_1 + fb1[passing - 1] * g1.s1));
}

}  // namespace

// Depths 7 and 8 below one (n21, n22): the r21 loop.
bool TaskSearch::search_n22(BothContinue& b, const Subgroup2Stage1& stage1,
                            const Subgroup2Total& total) {
  const BinomialTable& t2 = f.alt2;
  const BoundaryRange& r21_range = stage1.r21_range;
  const DesignLimits& limits = control.limits();
  const BoundaryRange r21_tried = limits.clamp(ParasharPlace::r21, r21_range);

  for (std::int64_t r21 = r21_tried.first; r21 <= r21_tried.last; ++r21) {
    if (control.should_stop()) return false;
    const BoundaryRange r2_range = limits.clamp(ParasharPlace::r2, f.subgroup2_final(b.N2, r21));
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

// The first row n22s of the alone branch below branch b: that of its n21,
// raised, where N1 + N2 stays below the least Nmax the caller allows, to
// the n22s that lifts n11 + n21 + n22s to it.
int TaskSearch::alone_first_row(const BothContinue& b, const Subgroup2Stage1& stage1) const {
  const std::int64_t least = control.limits().lo[ParasharPlace::Nmax];
  std::int64_t first = stage1.n22s_first;
  if (g1.N1 + b.N2 < least) first = std::max<std::int64_t>(first, least - g1.n11 - b.n21);
  return static_cast<int>(std::min<std::int64_t>(first, std::numeric_limits<int>::max()));
}

// Depth 8 below one (n21, n22, r21), r21 = first + k: the r2 loop, with
// the menu of r21 once a branch needs it.
bool TaskSearch::search_r21(BothContinue& b, const Subgroup2Stage1& stage1,
                            const Subgroup2Total& total, std::size_t k, std::int64_t r2_start,
                            std::int64_t r2_last) {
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
      search_alone_branch(b, stage1, k, alone_first_row(b, stage1), stage1.n22s_last);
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
  const ParasharSetting& s = f.call;
  const double error_so_far = g1.R1_0 + b.R2_0;
  for (int row = 0; row <= n22s_last; row += kRowBlock) {
    if (row + kRowBlock - 1 < n22s_first) continue;
    const KeptLevels& block = menu.blocks[static_cast<std::size_t>(row / kRowBlock)];
    const int block_level = cost_level(
        block,
        f.best_at(control, design_nmax(g1, b, row)),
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

// The acceptance point of the search: the candidate of alone option
// (n22s, r2s) below b has passed the type I and the power test and is
// offered with its EN and largest total. True when it took a slot.
//
// With error = "strong" the candidate must also hold the strong familywise
// error within alpha, tested here as the literal search tests it. Every
// skip of this search drops only candidates that fail the type I or power
// test (and so fail with the strong test added too) or whose EN exceeds the
// incumbent, which only candidates accepted here, each passing every test,
// ever lower; the smaller searches run under the same setting and accept
// only such candidates too. So every skip stays valid, and the search keeps
// what the literal search with the test added keeps.
bool TaskSearch::offer(const BothContinue& b, int n22s, std::int64_t r2s, double EN,
                       std::int64_t design_total, double typeI_error, double power) {
  const int N2s = b.n21 + n22s;
  if (f.call.strong) {
    DesignRecord candidate{};
    set_parashar_ints(candidate, g1.r11, b.r21, g1.n11, b.n21, r2s, N2s, g1.r1, b.r2, g1.N1,
                      b.N2);
    if (!parashar_holds_strongly(candidate, f.call.p0, f.call.alpha)) return false;
  }
  return control.offer(EN, design_total, [&](DesignRecord& d) {
    const BinomialTable& t0 = f.null_rate;
    d.PET = parashar_pet(t0.cdf(g1.n11, g1.r1 - 1), g1.s1, t0.cdf(b.n21, r2s - 1),
                         t0.cdf(b.n21, b.r21 - 1));
    set_parashar_ints(d, g1.r11, b.r21, g1.n11, b.n21, r2s, N2s, g1.r1, b.r2, g1.N1, b.N2);
    d.typeI_error = typeI_error;
    d.power = power;
  });
}

// Depths 9 and 10 from the menu: rows first_row .. last_row of the alone
// branch of subgroup 2 below one both-continue choice, in the literal order,
// once the staircase tests of test_staircase() and scan_blocks() have let
// them through.
void TaskSearch::scan_alone_rows(const BothContinue& b, const AloneMenu& menu, int first_row,
                                 int last_row) {
  const ParasharSetting& s = f.call;
  const double error_so_far = g1.R1_0 + b.R2_0;
  const double* const en2 = menu.en2.data() - b.r21;  // en2[r2s]
  const BoundaryRange r2s_limit =
      control.limits().clamp(ParasharPlace::r2s, {0, DesignLimits::kOpenHigh});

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

      if (offer(b, n22s, r2s, EN, nmax_here, typeI_error, power))
        best = f.best_at(control, nmax_here);
    }
  }
}

// Depths 9 and 10 summed as they are met, for a menu over the memory
// budget: the alone branch of subgroup 2 below one both-continue choice,
// rows 0 .. n22s_last.
void TaskSearch::search_alone_branch(const BothContinue& b, const Subgroup2Stage1& stage1,
                                     std::size_t k, int n22s_first, int n22s_last) {
  const ParasharSetting& s = f.call;
  const BinomialTable& t0 = f.null_rate;
  const BinomialTable& t2 = f.alt2;
  const double error_so_far = g1.R1_0 + b.R2_0;
  // Every power of this branch is at most R2[1] + cap g: when that fails the
  // power test, so does every candidate below.
  if (f.power_floor > b.R2_1 + alone_power_.capped(b.n21, b.r21, g1)) return;

  const DesignLimits& limits = control.limits();
  // n22s <= nmax - n11 - n21 <= nmax - n21 (see search_subgroup2()).
  AloneSums& sums = alone_sums();
  sums.use(b.n21, static_cast<std::size_t>(stage1.r21_range.last - stage1.r21_range.first + 1),
           static_cast<std::size_t>(std::max(s.nmax - b.n21 + 1, 0)));
  for (int n22s = n22s_first; n22s <= n22s_last; ++n22s) {
    if (control.should_stop()) return;
    const int N2s = b.n21 + n22s;
    const BoundaryRange r2s_range = final_range(N2s, b.r21, s.p0, s.p2);
    if (r2s_range.empty()) continue;
    const double alone_weight = g1.s1 * static_cast<double>(n22s);
    // The row's (b0, b1) by r2s - r2s_range.first, NaN until summed; null:
    // summed every time.
    double* const kept =
        sums.row(k, n22s, static_cast<std::size_t>(r2s_range.last - r2s_range.first + 1));

    // EN2 for the current r2s, grown term by term in the order in which
    // continue_window sums it.
    // alt_masses is the same running sum of masses under p2, for the
    // power bound below.
    double EN2 = continue_window(t0, b.n21, b.r21, r2s_range.first);
    double alt_masses = continue_window(t2, b.n21, b.r21, r2s_range.first);
    // Beyond the limit on r2s nothing is visited; below it the running
    // sums still grow, and the pruning tests still end the row, but no
    // candidate is offered.
    const std::int64_t r2s_last = std::min(r2s_range.last, limits.hi[ParasharPlace::r2s]);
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
      if (r2s < limits.lo[ParasharPlace::r2s]) continue;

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
      double* const kept_b =
          kept == nullptr ? nullptr : kept + 2 * static_cast<std::size_t>(r2s - r2s_range.first);
      double b0 = kept_b == nullptr ? std::numeric_limits<double>::quiet_NaN() : kept_b[0];
      if (std::isnan(b0)) {
        b0 = decided_null + pass_sum(t0, b.n21, n22s, b.r21, last_undecided, r2s);
        if (kept_b != nullptr) kept_b[0] = b0;
      }
      const double R3_0 = b0 * g1.s1;
      const double typeI_error = error_so_far + R3_0;
      if (typeI_error > s.alpha) continue;
      double b1 = kept_b == nullptr ? std::numeric_limits<double>::quiet_NaN() : kept_b[1];
      if (std::isnan(b1)) {
        b1 = decided_alt + pass_sum(t2, b.n21, n22s, b.r21, last_undecided, r2s);
        if (kept_b != nullptr) kept_b[1] = b1;
      }
      const double R3_1 = b1 * g1.s1;
      const double power = std::min(g1.R1_1, b.R2_1 + R3_1);
      if (f.power_floor > power) continue;

      offer(b, n22s, r2s, EN, design_nmax(g1, b, n22s), typeI_error, power);
    }
  }
}

}  // namespace parashar_fast
}  // namespace tarnwick
