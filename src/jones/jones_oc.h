// The operating characteristics of one given Jones design.
#ifndef TARNWICK_JONES_OC_H
#define TARNWICK_JONES_OC_H

#include "design_figures.h"

namespace tarnwick {

// The figures of `d` at the rates p0, p1, p2, formed as the search forms
// them for a candidate, from the same calculators, so that for a design the
// search reports they agree with its figures. May throw the dependency's
// exceptions.
DesignFigures jones_figures(const StageDesign& d, double p0, double p1, double p2);

}  // namespace tarnwick

#endif
