// The Parashar design search, callable without R through the host seam.
#ifndef TARNWICK_PARASHAR_SEARCH_H
#define TARNWICK_PARASHAR_SEARCH_H

#include "search_frame.h"

namespace tarnwick {

// The 21 arguments of Dparashar, in its order.
struct ParasharArguments {
  double* alpha;
  double* beta;
  double* p0;
  double* p1;
  double* p2;
  int* nmax;
  int* r11;
  int* r21;
  int* n11;
  int* n21;
  int* r2s;
  int* N2s;
  int* r1;
  int* r2;
  int* N1;
  int* N2;
  double* typeI_error;
  double* power;
  double* PET;
  double* EN;
  int* nthreads;
};

// What every thread of the search reads; nothing in it changes during the
// search.
struct ParasharSearchShared {
  double alpha;
  double beta;
  int* r11;
  int* r21;
  int* n11;
  int* n21;
  int* r2s;
  int* N2s;
  int* r1;
  int* r2;
  int* N1;
  int* N2;
  double* typeI_error;
  double* power;
  double* PET;
  double* EN;
  const int* nthreads;
  double p0;
  double p1;
  double p2;
  int nmax;
};

// Everything Dparashar does before it reports to R.
SearchOutcome run_parashar(const ParasharArguments& args, Host& host);

// Searches every design with subgroup 1's stage-1 size n11.
void parashar_search_worker(std::int64_t n11, SearchControl& control,
                            const void* shared);

}  // namespace tarnwick

#endif
