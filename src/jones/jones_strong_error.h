// The strong familywise error of one given Jones design.
#ifndef TARNWICK_JONES_STRONG_ERROR_H
#define TARNWICK_JONES_STRONG_ERROR_H

#include "design_figures.h"
#include "jones_search.h"
#include "strong_error.h"

namespace tarnwick {

// The largest probability of a false claim over every pair of true rates,
// and subgroup 1's rate where it is reached (subgroup 2 at p0). May throw
// the dependency's exceptions.
StrongError jones_strong_error(const StageDesign& d, double p0);

// The strong test of a search under error = "strong": whether the
// candidate `d` of the search `s` (its integers n2both, r1, r2, n22s, r2s
// and its stage-2 sizes), which has passed the error and power tests, has a
// strong familywise error of at most alpha.
bool jones_holds_strongly(const JonesSetting& s, const DesignRecord& d);

}  // namespace tarnwick

#endif
