#include "jones_search.h"
#include "r_host.h"
#include "tarnwick.h"

void Djones(double* alpha, double* beta, double* p0, double* p1, double* p2,
            double* prop2, int* nmax, int* r11, int* r21, int* n11, int* n21,
            int* n2both, int* r1, int* r2, int* n22s, int* r2s,
            double* typeI_error, double* power, double* PET, double* EN,
            int* nthreads) {
  tarnwick::SearchOutcome outcome;
  {
    tarnwick::RHost host;
    const tarnwick::JonesArguments args{
        alpha, beta, p0,   p1, p2,  prop2, nmax,        r11,   r21, n11, n21,
        n2both, r1,  r2, n22s, r2s, typeI_error, power, PET, EN,  nthreads};
    outcome = tarnwick::run_jones(args, host);
  }
  // Every C++ object of the search is gone; R may now leave by a jump.
  tarnwick::finish_call(&outcome);
}
