// The operating characteristics of one given Parashar design under
// scenarios of true rates (q1 for subgroup 1, q2 for subgroup 2).
#ifndef TARNWICK_PARASHAR_SCENARIOS_H
#define TARNWICK_PARASHAR_SCENARIOS_H

#include <cstddef>
#include <vector>

#include "scenario_run.h"

namespace tarnwick {

// One row of figures per scenario (q1[i], q2[i]), i = 0 .. k - 1, for a
// design that describes_design() accepts. At (p0, p0), (p1, p0) and
// (p0, p2) they are the doubles of Dparashar_oc: prob_any is its type I
// error, prob_active1 at (p1, .) its power1, prob_active2_not1 at (p0, p2)
// its power2, and PET, prob_both, prob_alone and EN at (p0, p0) its own.
// A rate outside [0, 1] ends the run as failed with the dependency's
// text, as the calculators report it; `host` is polled throughout (see
// evaluate_scenarios()) and a stop it asks for ends the run without rows.
ScenarioRun parashar_scenarios(const StageDesign& d, const double* q1,
                               const double* q2, std::size_t k, Host& host);

}  // namespace tarnwick

#endif
