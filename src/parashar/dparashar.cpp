#include "parashar_search.h"
#include "r_host.h"
#include "tarnwick.h"

void Dparashar(double* alpha, double* beta, double* p0, double* p1, double* p2,
               int* nmax, int* r11, int* r21, int* n11, int* n21, int* r2s,
               int* N2s, int* r1, int* r2, int* N1, int* N2,
               double* typeI_error, double* power, double* PET, double* EN,
               int* nthreads) {
  tarnwick::SearchOutcome outcome;
  {
    tarnwick::RHost host;
    const tarnwick::ParasharArguments args{
        alpha, beta, p0, p1, p2, nmax, r11, r21, n11, n21, r2s,
        N2s, r1, r2, N1, N2, typeI_error, power, PET, EN, nthreads};
    outcome = tarnwick::run_parashar(args, host);
  }
  // Every C++ object of the search is gone; R may now leave by a jump.
  tarnwick::finish_call(&outcome);
}
