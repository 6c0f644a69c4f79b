// The fast Jones search as it was before the reverse scan (see
// reference_jones_fast.cpp): the benchmark's reference.
#ifndef TARNWICK_REFERENCE_JONES_FAST_H
#define TARNWICK_REFERENCE_JONES_FAST_H

#include <vector>

#include "jones_search.h"

namespace tarnwick {

// Takes the arguments run_jones_fast takes, under the same conditions.
SearchOutcome run_jones_fast_reference(const JonesArguments& args, Host& host,
                                       const SearchOptions& options = SearchOptions(),
                                       std::vector<SizeSlot>* slots = nullptr);

}  // namespace tarnwick

#endif
