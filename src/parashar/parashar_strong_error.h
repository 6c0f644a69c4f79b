// The strong familywise error of one given Parashar design.
#ifndef TARNWICK_PARASHAR_STRONG_ERROR_H
#define TARNWICK_PARASHAR_STRONG_ERROR_H

#include "design_figures.h"
#include "strong_error.h"

namespace tarnwick {

// The largest probability of a false claim over every pair of true rates,
// and subgroup 1's rate where it is reached (subgroup 2 at p0). May throw
// the dependency's exceptions.
StrongError parashar_strong_error(const StageDesign& d, double p0);

}  // namespace tarnwick

#endif
