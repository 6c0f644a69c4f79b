// The operating characteristics of one given Parashar design, at the rates of
// its plan and under scenarios of true rates (q1 for subgroup 1, q2 for
// subgroup 2).
#ifndef TARNWICK_PARASHAR_OC_H
#define TARNWICK_PARASHAR_OC_H

#include <cstddef>

#include "design_figures.h"
#include "scenario_run.h"

namespace tarnwick {

// The figures of `d` at the rates p0, p1, p2, formed as the search forms
// them for an accepted candidate, from the same calculators and binomial
// distribution function, so that for a design the search reports they
// agree with its figures. May throw the dependency's exceptions.
DesignFigures parashar_figures(const StageDesign& d, double p0, double p1, double p2);

// EN under s1, the chance that subgroup 1 stops for futility, and the
// chances that both subgroups go on and that subgroup 2 goes on alone
// when subgroup 1 stops.
double parashar_expected_size(const StageDesign& d, double s1, double both_go_on,
                              double alone_goes_on);

// The figures of `d` under the k scenarios (q1[i], q2[i]), as
// scenario_figures.h describes every family's; at the rates Dparashar_oc is
// given they are its doubles.
ScenarioRun parashar_scenarios(const StageDesign& d, const double* q1, const double* q2,
                               std::size_t k, Host& host);

}  // namespace tarnwick

#endif
