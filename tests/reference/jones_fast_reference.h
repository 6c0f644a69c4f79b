// The fast Jones search as it was before the reverse scan (see
// jones_fast_reference.cpp): the reference the benchmark times the fast
// search against.
#ifndef TARNWICK_JONES_FAST_REFERENCE_H
#define TARNWICK_JONES_FAST_REFERENCE_H

#include <vector>

#include "jones_search.h"

namespace tarnwick {

// Takes the arguments run_jones_fast takes, under the same conditions.
JonesRun run_jones_fast_reference(const JonesSetting& setting, const RunOptions& options,
                                  Host& host);

}  // namespace tarnwick

#endif
