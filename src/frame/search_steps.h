// A helper for a search run in several steps, each a run of the frame: a
// run that only prepares (WorkShares shows the steps' progress as one).
#ifndef TARNWICK_SEARCH_STEPS_H
#define TARNWICK_SEARCH_STEPS_H

#include <cstdint>
#include <functional>

#include "host.h"
#include "search_frame.h"

namespace tarnwick {

// Shares out prepare(index) for index = 0 .. last on the call's threads,
// and searches nothing.
SearchOutcome prepare_only(const RunOptions& options, Host& host, std::int64_t last,
                           std::function<void(std::int64_t)> prepare);

}  // namespace tarnwick

#endif
