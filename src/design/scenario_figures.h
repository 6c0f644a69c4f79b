// The figures of one given design under one scenario of true rates: q1 for
// subgroup 1 and q2 for subgroup 2, as both families' scenario evaluations
// (frame/scenario_run.h) hand them back.
#ifndef TARNWICK_SCENARIO_FIGURES_H
#define TARNWICK_SCENARIO_FIGURES_H

namespace tarnwick {

// The figures of one scenario.
struct ScenarioFigures {
  double prob_active1;       // subgroup 1 is declared active
  double prob_active2;       // subgroup 2 is declared active
  double prob_active2_not1;  // subgroup 2 is declared active, subgroup 1 not
  // At least one subgroup is declared active: prob_active1 plus
  // prob_active2_not1, but summed term by term as the type I error is
  // ((R1 + R2) + R3), so it may differ from that sum in the last bit.
  double prob_any;
  double PET;                // the trial ends after stage 1
  double prob_both;          // both subgroups go on to stage 2
  double prob_alone;         // subgroup 2 goes on to stage 2 alone
  double EN;                 // the expected number of patients
};

}  // namespace tarnwick

#endif
