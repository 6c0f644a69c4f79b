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
#include "jones_scenarios.h"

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

Subgroup1 subgroup1_at(const StageDesign& d, double q1) {
  const unsigned int n11 = static_cast<unsigned int>(d.n11);
  const unsigned int n12 = static_cast<unsigned int>(d.n12);
  const std::int64_t r11 = static_cast<unsigned int>(d.r11);
  const std::int64_t r1 = static_cast<unsigned int>(d.r1);
  BinomialRows rows(q1);
  Subgroup1 f;
  // A distribution value comes first, so that a rate outside [0, 1] is
  // reported by pbinom as the calculators report it.
  f.fails_cdf = rows.cdf(n11, r11 - 1);
  // The sums read b(x; n11) for every x and F(r1 - i - 1; n12) for the
  // stage-1 counts i = r11 .. n11.
  rows.tabulate_mass(n11, 0, n11);
  rows.tabulate_cdf(n12, r1 - std::int64_t{n11} - 1, r1 - r11 - 1);
  f.active = pass_sum(rows, n11, n12, r11, std::int64_t{n11}, r1);
  f.below = below_sum(rows, n11, n12, r11, std::int64_t{n11}, r1);
  f.fails = ascending_mass_sum(rows, n11, 0, r11 - 1);
  f.passes = ascending_mass_sum(rows, n11, r11, std::int64_t{n11});
  return f;
}

Subgroup2 subgroup2_at(const StageDesign& d, double q2) {
  const unsigned int n21 = static_cast<unsigned int>(d.n21);
  const unsigned int n22s = static_cast<unsigned int>(d.n22s);
  // The total wraps as an unsigned 32-bit sum, as R2_calc_jones forms it.
  const unsigned int N2 = n21 + static_cast<unsigned int>(d.n22);
  const std::int64_t r21 = static_cast<unsigned int>(d.r21);
  const std::int64_t r2 = static_cast<unsigned int>(d.r2);
  const std::int64_t r2s = static_cast<unsigned int>(d.r2s);
  BinomialRows rows(q2);
  Subgroup2 f;
  f.reaches_r2 = 1 - rows.cdf(N2, r2 - 1);
  rows.tabulate_mass(n21, 0, n21);
  rows.tabulate_cdf(n22s, r2s - std::int64_t{n21} - 1, r2s - r21 - 1);
  f.alone_active = pass_sum(rows, n21, n22s, r21, std::int64_t{n21}, r2s);
  f.fails = ascending_mass_sum(rows, n21, 0, r21 - 1);
  f.passes = ascending_mass_sum(rows, n21, r21, std::int64_t{n21});
  f.total = ascending_mass_sum(rows, n21, 0, std::int64_t{n21});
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
  // Sizes in double: the sums of two R integers may exceed an int.
  const double S = static_cast<double>(d.n11) + static_cast<double>(d.n21);
  const double n2both = static_cast<double>(d.n12) + static_cast<double>(d.n22);
  ScenarioFigures s;
  s.prob_active1 = f1.active;
  s.prob_active2_not1 = r2_part + r3_part;
  // Subgroup 2 is also declared active beside an active subgroup 1: both go
  // on, subgroup 1 reaches r1 and, independently, subgroup 2 reaches r2.
  // Added to the part without subgroup 1, so that it is never below it.
  s.prob_active2 = s.prob_active2_not1 + f2.reaches_r2 * f1.active;
  // Summed left to right as the type I error is.
  s.prob_any = f1.active + r2_part + r3_part;
  s.PET = stop;
  s.prob_both = both;
  s.prob_alone = alone;
  s.EN = S * stop + (S + n2both) * both + (S + static_cast<double>(d.n22s)) * alone;
  return s;
}

}  // namespace

ScenarioRun jones_scenarios(const StageDesign& d, const double* q1,
                            const double* q2, std::size_t k, Host& host) {
  return evaluate_scenarios<Subgroup1, Subgroup2>(
      q1, q2, k, host, [&](double q) { return subgroup1_at(d, q); },
      [&](double q) { return subgroup2_at(d, q); },
      [&](const Subgroup1& f1, const Subgroup2& f2) { return jones_scenario(d, f1, f2); });
}

}  // namespace tarnwick
