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
#include "parashar_oc.h"

#include <cstdint>

#include "binomial_rows.h"
#include "binomial_sums.h"
#include "parashar_expected_size.h"

namespace tarnwick {

namespace {

// One subgroup at one rate, on the path that both subgroups share: stage 1
// of n patients decides it at once when X >= s (its final boundary), stops
// it for futility when X <= lo - 1 and lets it go on to nb more patients
// between, where it is declared active when the total reaches s.
struct DecidedPath {
  // F(s - 1; n) and F(lo - 1; n): stage 1 below its final boundary, and
  // below its stage-1 boundary.
  double below_s;
  double below_lo;
  // The stage-2 part: lo <= X <= s - 1 and the total reaches s.
  double pass;
  // Declared active: 1 - F(s - 1; n) plus the stage-2 part.
  double active;
  // P(lo <= X <= s - 1): the subgroup goes on.
  double continues;
};

// The path of a subgroup, its rows tabulated for what the sums read. A
// distribution value comes first, so that a rate outside [0, 1] is
// reported by pbinom as the calculators report it.
DecidedPath decided_path(BinomialRows& rows, unsigned int n, unsigned int nb, std::int64_t lo,
                         std::int64_t s) {
  DecidedPath f;
  f.below_s = rows.cdf(n, s - 1);
  f.below_lo = rows.cdf(n, lo - 1);
  const std::int64_t hi = last_undecided(n, s);
  rows.tabulate_two_stage(n, nb, lo, hi, s);
  f.pass = pass_sum(rows, n, nb, lo, hi, s);
  f.active = (1 - f.below_s) + f.pass;
  f.continues = continue_probability(rows, n, lo, s);
  return f;
}

// Subgroup 1 at one rate q1: its path (s = r1, lo = r11; below_lo is s1,
// the stop for futility, also R3's subgroup-1 part) and R2's subgroup-1
// part, r11 <= X11 <= r1 - 1 and X11 + X12 <= r1 - 1.
struct Subgroup1 {
  DecidedPath path;
  double below;
};

// Subgroup 2 at one rate q2: its path when it goes on alone (s = r2s,
// lo = r21; active is R3's subgroup-2 part) and R2's subgroup-2 part, at
// least r2 responses among N2.
struct Subgroup2 {
  DecidedPath path;
  double reaches_r2;
};

Subgroup1 subgroup1_at(const StageDesign& d, BinomialRows& rows) {
  const CalculatorCounts c(d);
  return {decided_path(rows, c.n11, c.n12, c.r11, c.r1),
          below_sum(rows, c.n11, c.n12, c.r11, last_undecided(c.n11, c.r1), c.r1)};
}

Subgroup2 subgroup2_at(const StageDesign& d, BinomialRows& rows) {
  const CalculatorCounts c(d);
  return {decided_path(rows, c.n21, c.n22s, c.r21, c.r2s), at_least(rows, c.N2(), c.r2)};
}

ScenarioFigures parashar_scenario(const StageDesign& d, const Subgroup1& f1,
                                  const Subgroup2& f2) {
  const DecidedPath& p1 = f1.path;
  const DecidedPath& p2 = f2.path;
  // R2 and R3 under (q1, q2), each factor order as the calculators have it.
  const double r2_part = f2.reaches_r2 * f1.below;
  const double r3_part = p2.active * p1.below_lo;
  const double alone = p1.below_lo * p2.continues;
  // Subgroup 2 is also declared active beside an active subgroup 1 only
  // when both go on and both reach their final boundaries; a subgroup 1
  // active at stage 1 leaves subgroup 2 no claim.
  return scenario_figures(p1.active, r2_part, r3_part, f2.reaches_r2 * p1.pass,
                          parashar_pet(p1.below_s, p1.below_lo, p2.below_s, p2.below_lo),
                          p1.continues, alone,
                          parashar_expected_size(d, p1.below_lo, p1.continues, p2.continues));
}

}  // namespace

ScenarioRun parashar_scenarios(const StageDesign& d, const double* q1,
                               const double* q2, std::size_t k, Host& host) {
  return evaluate_scenarios(d, q1, q2, k, host, subgroup1_at, subgroup2_at, parashar_scenario);
}

}  // namespace tarnwick
