// The Jones design search, callable without R through the host seam.
#ifndef TARNWICK_JONES_SEARCH_H
#define TARNWICK_JONES_SEARCH_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "search_frame.h"

namespace tarnwick {

// The 21 arguments of Djones, in its order.
struct JonesArguments {
  double* alpha;
  double* beta;
  double* p0;
  double* p1;
  double* p2;
  double* prop2;
  int* nmax;
  int* r11;
  int* r21;
  int* n11;
  int* n21;
  int* n2both;
  int* r1;
  int* r2;
  int* n22s;
  int* r2s;
  double* typeI_error;
  double* power;
  double* PET;
  double* EN;
  int* nthreads;
};

// What every thread of the search reads; nothing in it changes during the
// search. PET is read from its output, where the entry point stored it.
struct JonesSearchShared {
  double alpha;
  double beta;
  double prop2;
  double EN1;
  double EN2;
  double p0;
  double p1;
  double p2;
  int nmax;
  int r11;
  int r21;
  int n11;
  int n21;
  double* PET;
};

// The final boundaries tried over N patients after the stage-1 boundary r,
// pa the subgroup's alternative rate: from the larger of r + 1 and
// round(N p0) to round(N pa) + 1.
inline BoundaryRange final_boundaries(std::int64_t N, std::int64_t r, double p0,
                                      double pa) {
  return {std::max<std::int64_t>(r + 1, round_half_away(static_cast<double>(N) * p0)),
          round_half_away(static_cast<double>(N) * pa) + 1};
}

// The integers of a Jones design in a DesignRecord, in the order of Djones's
// outputs.
inline void set_jones_ints(DesignRecord& d, std::int64_t n2both, std::int64_t r1,
                           std::int64_t r2, std::int64_t n22s, std::int64_t r2s) {
  const std::int64_t values[5] = {n2both, r1, r2, n22s, r2s};
  for (int k = 0; k < 10; ++k) d.ints[k] = k < 5 ? static_cast<int>(values[k]) : 0;
}

// Writes a kept design to Djones's outputs; nothing when none was found.
void write_jones_outputs(const JonesArguments& args, const SizeSlot& slot);

// Everything Djones does before it reports to R: the fast search when the
// arguments allow it, the literal search otherwise. With options.per_size
// the best design of every largest total is kept in `slots` instead.
SearchOutcome run_jones(const JonesArguments& args, Host& host,
                        const SearchOptions& options = SearchOptions(),
                        std::vector<SizeSlot>* slots = nullptr);

// False when a size or boundary is negative or prop2 lies outside [0, 1]
// (NaN included): such arguments describe no Jones design.
bool describes_jones_designs(const JonesArguments& args);

// The reference search: every loop, test and kernel value of the design
// search, each computed afresh through the exported calculators.
SearchOutcome run_jones_literal(const JonesArguments& args, Host& host,
                                const SearchOptions& options = SearchOptions(),
                                std::vector<SizeSlot>* slots = nullptr);

// The same search from tabulated kernel values. Needs p0, p1, p2 and prop2
// in [0, 1] and non-negative sizes and boundaries.
SearchOutcome run_jones_fast(const JonesArguments& args, Host& host,
                             const SearchOptions& options = SearchOptions(),
                             std::vector<SizeSlot>* slots = nullptr);
bool jones_fast_applies(const JonesArguments& args);

// Fills the shared record from the arguments and computes the stage
// quantities, storing PET into its output. False, with the failure in
// `outcome`, when the dependency raised an error.
bool prepare_jones(const JonesArguments& args, JonesSearchShared& shared,
                   SearchOutcome& outcome);

// Searches every design below one stage-2 size n2both of the both-continue
// branch.
void jones_search_worker(std::int64_t n2both, SearchControl& control,
                         const void* shared);

}  // namespace tarnwick

#endif
