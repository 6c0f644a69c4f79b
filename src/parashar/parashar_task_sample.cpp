/*
 * Searches ever denser samples of the outer indices for a first design, and turns a frontier
 * search's slots into running minima of EN. The strides are shared atomics that a sampling run
 * reads once, so changing them affects later runs only.
 */
#include "parashar_task_sample.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

namespace tarnwick {
namespace parashar_fast {
namespace {

std::atomic<int> sparsest_stride{4096};
std::atomic<int> densest_stride{16};

}  // namespace

SampleStrides set_sample_strides(SampleStrides strides) {
  return {sparsest_stride.exchange(strides.sparsest), densest_stride.exchange(strides.densest)};
}

SearchRun sample_tasks(const RunOptions& options,
                       const std::function<SearchRun(const RunOptions&)>& search) {
  SearchRun run;
  // At least 1, so that the loop ends once integer division brings the stride to 0.
  const int densest = std::max(densest_stride.load(), 1);
  for (int stride = sparsest_stride.load(); stride >= densest; stride /= kStrideStep) {
    RunOptions sample = options;
    // With 3 parts and stride 16 the sample steps by 48, a multiple of 3, and so stays in this
    // part's share.
    sample.parts = options.parts * stride;
    sample.part = options.part;
    run = search(sample);
    if (run.outcome.status != SearchOutcome::completed) return run;
    for (const SizeSlot& slot : run.slots)
      if (slot.found) return run;
  }
  return run;
}

std::vector<double> floors_of(const std::vector<SizeSlot>& slots, int searched, int nmax,
                              bool& found) {
  std::vector<double> floors(static_cast<std::size_t>(nmax) + 1, 0.0);
  double lowest = 0;
  found = false;
  for (int m = 0; m <= nmax; ++m) {
    const std::size_t at = static_cast<std::size_t>(m);
    if (m <= searched && at < slots.size() && slots[at].found) {
      // The initial 0 means no design, so the first one found replaces it uncompared. Designs at m
      // = 40 (EN 30) and 42 (EN 28) give floors of 0 below 40, 30 at 40 and 41, then 28 up to
      // nmax.
      if (!found || slots[at].design.EN < lowest) lowest = slots[at].design.EN;
      found = true;
    }
    floors[at] = lowest;
  }
  return floors;
}

}  // namespace parashar_fast
}  // namespace tarnwick
