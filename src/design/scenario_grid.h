// The operating characteristics of one given design under many scenarios of
// true rates: q1 for subgroup 1 and q2 for subgroup 2. Both families'
// computations share this vocabulary (and StageDesign, the design as both
// families' OC entry points receive it) and the way a list of scenarios is
// evaluated.
//
// Every figure of a scenario is formed from factors of one rate each:
// subgroup 1's stage-1 and stage-2 counts depend on q1 only, subgroup 2's
// on q2 only, and the two subgroups' counts are independent. A family
// therefore computes its subgroup-1 factors once per distinct q1 and its
// subgroup-2 factors once per distinct q2, and combines them per scenario
// in a few multiplications; a grid of k1 x k2 scenarios costs k1 + k2
// evaluations of the sums, not k1 * k2.
#ifndef TARNWICK_SCENARIO_GRID_H
#define TARNWICK_SCENARIO_GRID_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "design_figures.h"

namespace tarnwick {

// The figures of one scenario.
struct ScenarioFigures {
  double prob_active1;       // subgroup 1 is declared active
  double prob_active2;       // subgroup 2 is declared active
  double prob_active2_only;  // subgroup 2 is declared active, subgroup 1 not
  // At least one subgroup is declared active: prob_active1 plus
  // prob_active2_only, but summed term by term as the type I error is
  // ((R1 + R2) + R3), so it may differ from that sum in the last bit.
  double prob_any;
  double PET;                // the trial ends after stage 1
  double prob_both;          // both subgroups go on to stage 2
  double prob_alone;         // subgroup 2 goes on to stage 2 alone
  double EN;                 // the expected number of patients
};

// Evaluates `factors(rate)` once for every distinct rate of rates[0..k-1]
// (distinct as bit patterns: two NaNs of one pattern share their factors,
// 0 and -0 do not, and either way every value gets what its own evaluation
// would give) and sets which[i] to the position of rates[i]'s factors.
// Rates are evaluated in their order of first appearance.
template <class Factors, class Evaluate>
std::vector<Factors> factors_per_rate(const double* rates, std::size_t k,
                                      Evaluate&& factors,
                                      std::vector<std::size_t>& which) {
  std::vector<Factors> distinct;
  std::map<std::uint64_t, std::size_t> seen;
  which.resize(k);
  for (std::size_t i = 0; i < k; ++i) {
    std::uint64_t bits;
    std::memcpy(&bits, &rates[i], sizeof bits);
    const auto found = seen.find(bits);
    if (found != seen.end()) {
      which[i] = found->second;
      continue;
    }
    which[i] = distinct.size();
    seen.emplace(bits, distinct.size());
    distinct.push_back(factors(rates[i]));
  }
  return distinct;
}

// The figures of the scenarios (q1[i], q2[i]), i = 0 .. k - 1: subgroup 1's
// factors at every distinct q1 (first), subgroup 2's at every distinct q2,
// then `combine(f1, f2)` per scenario.
template <class Factors1, class Factors2, class Evaluate1, class Evaluate2,
          class Combine>
std::vector<ScenarioFigures> evaluate_scenarios(const double* q1, const double* q2,
                                                std::size_t k, Evaluate1&& subgroup1,
                                                Evaluate2&& subgroup2,
                                                Combine&& combine) {
  std::vector<std::size_t> which1, which2;
  const std::vector<Factors1> f1 = factors_per_rate<Factors1>(q1, k, subgroup1, which1);
  const std::vector<Factors2> f2 = factors_per_rate<Factors2>(q2, k, subgroup2, which2);
  std::vector<ScenarioFigures> figures;
  figures.reserve(k);
  for (std::size_t i = 0; i < k; ++i) figures.push_back(combine(f1[which1[i]], f2[which2[i]]));
  return figures;
}

}  // namespace tarnwick

#endif
