// The operating characteristics of one given Jones design.
#ifndef TARNWICK_JONES_OC_H
#define TARNWICK_JONES_OC_H

#include "design_figures.h"

namespace tarnwick {

// False when a count or boundary is negative: it would reach the
// calculators near 2^32 and sum for minutes, and it describes no design.
bool describes_jones_design(const StageDesign& d);

// The figures of `d` at the rates p0, p1, p2, formed as the search forms
// them for a candidate, from the same calculators, so that for a design the
// search reports they agree with its figures. May throw the dependency's
// exceptions.
DesignFigures jones_figures(const StageDesign& d, double p0, double p1, double p2);

}  // namespace tarnwick

#endif
