// The operating characteristics of one given Parashar design.
#ifndef TARNWICK_PARASHAR_OC_H
#define TARNWICK_PARASHAR_OC_H

#include "design_figures.h"

namespace tarnwick {

// The figures of `d` at the rates p0, p1, p2, formed as the search forms
// them for an accepted candidate, from the same calculators and binomial
// distribution function, so that for a design the search reports they
// agree with its figures. May throw the dependency's exceptions.
DesignFigures parashar_figures(const StageDesign& d, double p0, double p1, double p2);

}  // namespace tarnwick

#endif
