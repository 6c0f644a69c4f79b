// The fast Parashar search as it was before the menus of the alone branch
// (see parashar_fast_reference.cpp): the reference the benchmark times the
// fast search against, and what the C++ tests hold the fast search to at
// sizes the literal search cannot reach in a test.
#ifndef TARNWICK_PARASHAR_FAST_REFERENCE_H
#define TARNWICK_PARASHAR_FAST_REFERENCE_H

#include <vector>

#include "parashar_search.h"

namespace tarnwick {

// Takes the arguments run_parashar_fast takes, under the same conditions.
SearchRun run_parashar_fast_reference(const ParasharSetting& setting, const RunOptions& options,
                                      Host& host);

}  // namespace tarnwick

#endif
