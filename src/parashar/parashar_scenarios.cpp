// A Parashar design under scenarios of true rates.
//
// The trial's paths: when subgroup 1 reaches r1 at stage 1 (X11 >= r1) it
// is declared active at once and the trial stops, subgroup 2 with no claim.
// When r11 <= X11 <= r1 - 1 both subgroups go on: subgroup 1 is declared
// active when X11 + X12 >= r1, subgroup 2 when X21 + X22 >= r2 over its
// N2 = n21 + n22 patients, whatever X21 was. When X11 <= r11 - 1
// subgroup 1 stops for futility and subgroup 2 is decided alone: active at
// once when X21 >= r2s, going on when r21 <= X21 <= r2s - 1 and then active
// when X21 + X22s >= r2s, stopped when X21 <= r21 - 1.
//
// Every factor is the double the calculators form for it
// (parashar_rejection.cpp, parashar_expected_size.cpp): the same sums of
// binomial_sums.h, in the same order, over rows of the same kernel values.
// Dparashar_oc combines the calculators' results with the same operations
// in the same order as parashar_scenario() combines the factors, so at the
// rates Dparashar_oc is given the figures are its figures, bit for bit.
#include "parashar_scenarios.h"

#include <algorithm>
#include <cstdint>

#include "binomial_rows.h"
#include "binomial_sums.h"
#include "parashar_expected_size.h"

namespace tarnwick {

namespace {

// Subgroup 1 at one rate q1.
struct Subgroup1 {
  // F(r1 - 1; n11) and F(r11 - 1; n11): stage 1 below its final boundary,
  // and below its stage-1 boundary (s1, the stop for futility, also R3's
  // subgroup-1 part).
  double below_r1;
  double fails;
  // R1's stage-2 part: r11 <= X11 <= r1 - 1 and X11 + X12 >= r1.
  double pass;
  // R1: 1 - F(r1 - 1; n11) plus the stage-2 part.
  double active;
  // R2's subgroup-1 part: r11 <= X11 <= r1 - 1 and X11 + X12 <= r1 - 1.
  double below;
  // EN1: P(r11 <= X11 <= r1 - 1), both go on.
  double continues;
};

// Subgroup 2 at one rate q2.
struct Subgroup2 {
  // F(r2s - 1; n21) and F(r21 - 1; n21), for PET.
  double below_r2s;
  double below_r21;
  // R2's subgroup-2 part: at least r2 responses among N2.
  double reaches_r2;
  // R3's subgroup-2 part: X21 >= r2s, or r21 <= X21 and X21 + X22s >= r2s.
  double alone_active;
  // EN2: P(r21 <= X21 <= r2s - 1), subgroup 2 goes on when alone.
  double continues;
};

// The stage-1 counts below s that stage 1 leaves undecided end at this one.
std::int64_t last_undecided(unsigned int n, std::int64_t s) {
  return std::min<std::int64_t>(n, s - 1);
}

// The calculators' continue window: P(lo <= X <= hi - 1), 0 for an empty
// window without looking at the rate.
double continues_between(const BinomialRows& rows, unsigned int n, std::int64_t lo,
                         std::int64_t hi) {
  if (lo >= hi) return 0;
  return ascending_mass_sum(rows, n, lo, hi - 1);
}

Subgroup1 subgroup1_at(const StageDesign& d, double q1) {
  const unsigned int n11 = static_cast<unsigned int>(d.n11);
  const unsigned int n12 = static_cast<unsigned int>(d.n12);
  const std::int64_t r11 = static_cast<unsigned int>(d.r11);
  const std::int64_t r1 = static_cast<unsigned int>(d.r1);
  BinomialRows rows(q1);
  Subgroup1 f;
  // A distribution value comes first, so that a rate outside [0, 1] is
  // reported by pbinom as the calculators report it.
  f.below_r1 = rows.cdf(n11, r1 - 1);
  f.fails = rows.cdf(n11, r11 - 1);
  // The sums read b(i; n11) and F(r1 - i - 1; n12) for the undecided
  // stage-1 counts i = r11 .. hi.
  const std::int64_t hi = last_undecided(n11, r1);
  rows.tabulate_mass(n11, r11, hi);
  rows.tabulate_cdf(n12, r1 - hi - 1, r1 - r11 - 1);
  f.pass = pass_sum(rows, n11, n12, r11, hi, r1);
  f.active = (1 - f.below_r1) + f.pass;
  f.below = below_sum(rows, n11, n12, r11, hi, r1);
  f.continues = continues_between(rows, n11, r11, r1);
  return f;
}

Subgroup2 subgroup2_at(const StageDesign& d, double q2) {
  const unsigned int n21 = static_cast<unsigned int>(d.n21);
  const unsigned int n22s = static_cast<unsigned int>(d.n22s);
  // Subgroup 2's total over both stages; an R caller keeps it within an
  // int.
  const unsigned int N2 = static_cast<unsigned int>(std::int64_t{d.n21} + d.n22);
  const std::int64_t r21 = static_cast<unsigned int>(d.r21);
  const std::int64_t r2 = static_cast<unsigned int>(d.r2);
  const std::int64_t r2s = static_cast<unsigned int>(d.r2s);
  BinomialRows rows(q2);
  Subgroup2 f;
  f.below_r2s = rows.cdf(n21, r2s - 1);
  f.below_r21 = rows.cdf(n21, r21 - 1);
  f.reaches_r2 = 1 - rows.cdf(N2, r2 - 1);
  const std::int64_t hi = last_undecided(n21, r2s);
  rows.tabulate_mass(n21, r21, hi);
  rows.tabulate_cdf(n22s, r2s - hi - 1, r2s - r21 - 1);
  f.alone_active = (1 - f.below_r2s) + pass_sum(rows, n21, n22s, r21, hi, r2s);
  f.continues = continues_between(rows, n21, r21, r2s);
  return f;
}

ScenarioFigures parashar_scenario(const StageDesign& d, const Subgroup1& f1,
                                  const Subgroup2& f2) {
  // R2 and R3 under (q1, q2), each factor order as the calculators have it.
  const double r2_part = f2.reaches_r2 * f1.below;
  const double r3_part = f2.alone_active * f1.fails;
  const double stage1_total = static_cast<double>(d.n11) + static_cast<double>(d.n21);
  const double v =
      (static_cast<double>(d.n12) + static_cast<double>(d.n22)) * f1.continues +
      stage1_total;
  ScenarioFigures s;
  s.prob_active1 = f1.active;
  s.prob_active2_not1 = r2_part + r3_part;
  // Subgroup 2 is also declared active beside an active subgroup 1 only
  // when both go on and both reach their final boundaries; a subgroup 1
  // active at stage 1 leaves subgroup 2 no claim. Added to the part without
  // subgroup 1, so that it is never below it.
  s.prob_active2 = s.prob_active2_not1 + f2.reaches_r2 * f1.pass;
  // Summed left to right as the type I error is.
  s.prob_any = f1.active + r2_part + r3_part;
  s.PET = parashar_pet(f1.below_r1, f1.fails, f2.below_r2s, f2.below_r21);
  s.prob_both = f1.continues;
  s.prob_alone = f1.fails * f2.continues;
  s.EN = f1.fails * static_cast<double>(d.n22s) * f2.continues + v;
  return s;
}

}  // namespace

ScenarioRun parashar_scenarios(const StageDesign& d, const double* q1,
                               const double* q2, std::size_t k, Host& host) {
  return evaluate_scenarios<Subgroup1, Subgroup2>(
      q1, q2, k, host, [&](double q) { return subgroup1_at(d, q); },
      [&](double q) { return subgroup2_at(d, q); },
      [&](const Subgroup1& f1, const Subgroup2& f2) {
        return parashar_scenario(d, f1, f2);
      });
}

}  // namespace tarnwick
