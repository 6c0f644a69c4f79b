// A Jones design under scenarios of true rates.
//
// The trial's paths: when subgroup 1 reaches r11 at stage 1 (X11 >= r11),
// both subgroups go on, subgroup 1 is declared active when X11 + X12 >= r1
// and subgroup 2 when X21 + X22 >= r2 over its N2 = n21 + n22 patients,
// whatever X21 was; otherwise subgroup 2 goes on alone when X21 >= r21 and
// is declared active when X21 + X22s >= r2s; otherwise the trial stops.
//
// Every factor is the double the calculators form for it (jones_stage.cpp,
// jones_rejection.cpp): the same sums of binomial_sums.h, in the same
// order, over rows of the same kernel values. Djones_oc combines the
// calculators' results with the same operations in the same order as
// jones_scenario() combines the factors, so at the rates Djones_oc is
// given the figures are its figures, bit for bit.
#include "jones_oc.h"

#include <cstdint>

#include "binomial_rows.h"
#include "binomial_sums.h"

namespace tarnwick {

namespace {

// Subgroup 1 at one rate q1.
struct Subgroup1 {
  // R1: X11 >= r11 and X11 + X12 >= r1, subgroup 1 declared active.
  double active;
  // R2's subgroup-1 part: X11 >= r11 and X11 + X12 <= r1 - 1.
  double below;
  // R3's subgroup-1 part, F(r11 - 1; n11) from the distribution function.
  double fails_cdf;
  // PET's and EN2's subgroup-1 part, P(X11 <= r11 - 1) summed term by term.
  double fails;
  // EN1's subgroup-1 part, P(X11 >= r11) summed term by term.
  double passes;
};

// Subgroup 2 at one rate q2.
struct Subgroup2 {
  // R2's subgroup-2 part: at least r2 responses among N2.
  double reaches_r2;
  // R3's subgroup-2 part: X21 >= r21 and X21 + X22s >= r2s.
  double alone_active;
  // PET's, EN2's and EN1's subgroup-2 parts: P(X21 <= r21 - 1),
  // P(X21 >= r21) and the total mass of X21, each summed term by term.
  double fails;
  double passes;
  double total;
};

Subgroup1 subgroup1_at(const StageDesign& d, BinomialRows& rows) {
  const CalculatorCounts c(d);
  Subgroup1 f;
  // A distribution value comes first, so that a rate outside [0, 1] is
  // reported by pbinom as the calculators report it.
  f.fails_cdf = rows.cdf(c.n11, std::int64_t{c.r11} - 1);
  // No stop for efficacy after stage 1: every count from r11 up goes on.
  rows.tabulate_two_stage(c.n11, c.n12, c.r11, c.n11, c.r1);
  rows.tabulate_mass(c.n11, 0, std::int64_t{c.r11} - 1);
  f.active = pass_sum(rows, c.n11, c.n12, c.r11, c.n11, c.r1);
  f.below = below_sum(rows, c.n11, c.n12, c.r11, c.n11, c.r1);
  f.fails = ascending_mass_sum(rows, c.n11, 0, std::int64_t{c.r11} - 1);
  f.passes = ascending_mass_sum(rows, c.n11, c.r11, c.n11);
  return f;
}

Subgroup2 subgroup2_at(const StageDesign& d, BinomialRows& rows) {
  const CalculatorCounts c(d);
  Subgroup2 f;
  f.reaches_r2 = at_least(rows, c.N2(), c.r2);
  rows.tabulate_two_stage(c.n21, c.n22s, c.r21, c.n21, c.r2s);
  rows.tabulate_mass(c.n21, 0, std::int64_t{c.r21} - 1);
  f.alone_active = pass_sum(rows, c.n21, c.n22s, c.r21, c.n21, c.r2s);
  f.fails = ascending_mass_sum(rows, c.n21, 0, std::int64_t{c.r21} - 1);
  f.passes = ascending_mass_sum(rows, c.n21, c.r21, c.n21);
  f.total = ascending_mass_sum(rows, c.n21, 0, c.n21);
  return f;
}

ScenarioFigures jones_scenario(const StageDesign& d, const Subgroup1& f1,
                               const Subgroup2& f2) {
  // R2 and R3 under (q1, q2), each factor order as the calculators have it.
  const double r2_part = f2.reaches_r2 * f1.below;
  const double r3_part = f1.fails_cdf * f2.alone_active;
  const double stop = f1.fails * f2.fails;
  const double both = f1.passes * f2.total;
  const double alone = f1.fails * f2.passes;
  // Subgroup 2 is also declared active beside an active subgroup 1: both go
  // on, subgroup 1 reaches r1 and, independently, subgroup 2 reaches r2.
  return scenario_figures(f1.active, r2_part, r3_part, f2.reaches_r2 * f1.active, stop, both,
                          alone, jones_expected_size(d, stop, both, alone));
}

}  // namespace

ScenarioRun jones_scenarios(const StageDesign& d, const double* q1,
                            const double* q2, std::size_t k, Host& host) {
  return evaluate_scenarios(d, q1, q2, k, host, subgroup1_at, subgroup2_at, jones_scenario);
}

}  // namespace tarnwick
