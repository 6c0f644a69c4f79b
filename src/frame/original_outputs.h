// The options and outputs of the original search entry points (Djones,
// Dparashar): one design, written into the outputs only when one is found,
// EN entering as the bound. The R seam's entries and the C++ tests that run
// a search as those entries do share them.
#ifndef TARNWICK_ORIGINAL_OUTPUTS_H
#define TARNWICK_ORIGINAL_OUTPUTS_H

#include <cstddef>

#include "design_record.h"
#include "search_frame.h"

namespace tarnwick {

// The options of an original entry point: `nthreads` threads and the bound
// on EN that enters as its EN output.
inline RunOptions original_options(int nthreads, double bound) {
  RunOptions options;
  options.nthreads = nthreads;
  options.bound = bound;
  return options;
}

// Writes the one design an original search found into its outputs: its
// integers, one per output of `ints` in the order of DesignRecord::ints,
// its type I error, power and EN. False, writing nothing, when it found
// none.
template <std::size_t N>
bool write_original(const SearchRun& run, int* const (&ints)[N], double& typeI_error,
                    double& power, double& EN) {
  if (run.slots.empty() || !run.slots[0].found) return false;
  const DesignRecord& d = run.slots[0].design;
  for (std::size_t k = 0; k < N; ++k) *ints[k] = d.ints[k];
  typeI_error = d.typeI_error;
  power = d.power;
  EN = d.EN;
  return true;
}

}  // namespace tarnwick

#endif
