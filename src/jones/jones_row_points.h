// The points that cut whole rows of the Jones search before their (r1, r2)
// are tried (see BothBounds in jones_fast_shared.h), and what they are read
// from: the r1 of an n2both whose R1 passes, kept per thread in a whole
// search. Formed once per n2both (or per N2), not per candidate, so they
// live apart from the hot loop of jones_fast_search.cpp.
#ifndef TARNWICK_JONES_ROW_POINTS_H
#define TARNWICK_JONES_ROW_POINTS_H

#include <cstdint>
#include <vector>

#include "jones_fast_shared.h"

namespace tarnwick {
namespace jones_fast {

// An (r1, r2) that passes the tests of the literal search before its r2s
// loop, with the parts of the final tests they give.
struct BothBranch {
  std::int64_t r1, r2;
  double error_so_far;  // R1[0] + R2[0]
  double R1_alt;
  double R2_alt;
};

// The r1 of r1_range, ascending, whose R1 passes both its tests, with R1
// and A: from the cache when there is one (formed there once), else into
// `buffer`. Null when the search must stop.
const std::vector<Subgroup1Pass>* subgroup1_passes(const JonesFastShared& f, std::int64_t n2both,
                                                   BoundaryRange r1_range, int n12,
                                                   std::vector<Subgroup1Pass>& buffer,
                                                   SearchControl& control);

// The dominating points of a list (see BothBounds).
void bound_list(const std::vector<BothBranch>& both, double alpha, BothBounds& bounds);

// Points that dominate every (r1, r2) the search lists for this n2both, for
// every r21 of the n11, n21 and r11 of `f` (see the definitions). Null when
// the search must stop.
const BothBounds* wide_bounds(const JonesFastShared& f, std::int64_t n2both,
                              SearchControl& control);
const BothBounds* coarse_bounds(const JonesFastShared& f, std::int64_t n2both,
                                SearchControl& control);

}  // namespace jones_fast
}  // namespace tarnwick

#endif
