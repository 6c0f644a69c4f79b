// The figures of one given design under one scenario of true rates: q1 for
// subgroup 1 and q2 for subgroup 2, as both families' scenario evaluations
// (frame/scenario_run.h) hand them back.
//
// A family's evaluation (jones_scenarios(), parashar_scenarios()) gives one
// row per scenario (q1[i], q2[i]), i = 0 .. k - 1, for a design that
// describes_design() accepts. At (p0, p0), (p1, p0) and (p0, p2) they are
// the doubles of the family's *_oc entry point: prob_any is its type I
// error, prob_active1 at (p1, .) its power1, prob_active2_not1 at (p0, p2)
// its power2, and PET, prob_both, prob_alone and EN at (p0, p0) its own.
// A rate outside [0, 1] ends the run as failed with the dependency's text,
// as the calculators report it; the host is polled throughout (see
// evaluate_scenarios()) and a stop it asks for ends the run without rows.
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

// A scenario's figures from its rejection parts and its branches: r1,
// subgroup 1 declared active; r2_part and r3_part, subgroup 2 declared
// active and subgroup 1 not (both going on, or subgroup 2 alone); beside1,
// subgroup 2 declared active beside an active subgroup 1; then PET,
// prob_both, prob_alone and EN as they are.
inline ScenarioFigures scenario_figures(double r1, double r2_part, double r3_part,
                                        double beside1, double PET, double prob_both,
                                        double prob_alone, double EN) {
  ScenarioFigures s;
  s.prob_active1 = r1;
  s.prob_active2_not1 = r2_part + r3_part;
  // Added to the part without subgroup 1, so that it is never below it.
  s.prob_active2 = s.prob_active2_not1 + beside1;
  // Summed left to right as the type I error is.
  s.prob_any = r1 + r2_part + r3_part;
  s.PET = PET;
  s.prob_both = prob_both;
  s.prob_alone = prob_alone;
  s.EN = EN;
  return s;
}

}  // namespace tarnwick

#endif
