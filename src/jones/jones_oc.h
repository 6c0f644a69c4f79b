// The operating characteristics of one given Jones design, at the rates of
// its plan and under scenarios of true rates (q1 for subgroup 1, q2 for
// subgroup 2).
#ifndef TARNWICK_JONES_OC_H
#define TARNWICK_JONES_OC_H

#include <cstddef>

#include "design_figures.h"
#include "scenario_run.h"

namespace tarnwick {

// The figures of `d` at the rates p0, p1, p2, formed as the search forms
// them for a candidate, from the same calculators, so that for a design the
// search reports they agree with its figures. May throw the dependency's
// exceptions.
DesignFigures jones_figures(const StageDesign& d, double p0, double p1, double p2);

// EN under the chances that the trial stops after stage 1, that both
// subgroups go on and that subgroup 2 goes on alone.
double jones_expected_size(const StageDesign& d, double stop, double both, double alone);

// The figures of `d` under the k scenarios (q1[i], q2[i]), as
// scenario_figures.h describes every family's; at the rates Djones_oc is
// given they are its doubles.
ScenarioRun jones_scenarios(const StageDesign& d, const double* q1, const double* q2,
                            std::size_t k, Host& host);

}  // namespace tarnwick

#endif
