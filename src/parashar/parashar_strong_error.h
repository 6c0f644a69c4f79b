// The strong familywise error of one given Parashar design.
#ifndef TARNWICK_PARASHAR_STRONG_ERROR_H
#define TARNWICK_PARASHAR_STRONG_ERROR_H

#include "design_figures.h"
#include "search_frame.h"
#include "strong_error.h"

namespace tarnwick {

// The largest probability of a false claim over every pair of true rates,
// and subgroup 1's rate where it is reached (subgroup 2 at p0). May throw
// the dependency's exceptions.
StrongError parashar_strong_error(const StageDesign& d, double p0);

// The strong test of a search under error = "strong": whether the
// candidate `d` (its integers in Dparashar's order and its stage-2 sizes),
// which has passed the error and power tests, has a strong familywise
// error of at most alpha.
bool parashar_holds_strongly(const DesignRecord& d, double p0, double alpha);

}  // namespace tarnwick

#endif
