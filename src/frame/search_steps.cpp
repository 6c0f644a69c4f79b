/*
 * Runs a preparation as a search with no outer indices, since outer_bound stays -1.
 */
#include "search_steps.h"

#include <utility>

namespace tarnwick {

SearchOutcome prepare_only(const RunOptions& options, Host& host, std::int64_t last,
                           std::function<void(std::int64_t)> prepare) {
  SearchWork work;
  work.prepare_last = last;
  work.prepare = std::move(prepare);
  // Only the thread count carries over; part, bound and progress keep their defaults.
  RunOptions none;
  none.nthreads = options.nthreads;
  return run_search(work, none, host).outcome;
}

}  // namespace tarnwick
