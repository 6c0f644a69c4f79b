// Dparashar_scenarios: the operating characteristics of one given Parashar
// design under every scenario of true rates it is handed, for parashar_oc()
// with vectors of rates and for plot() of such a grid. The figures
// themselves are computed in src/parashar/parashar_scenarios.cpp.
#include "parashar_scenarios.h"
#include "r_host.h"
#include "search_frame.h"
#include "tarnwick.h"

void Dparashar_scenarios(int* n11, int* n21, int* r11, int* r21, int* n12,
                         int* n22, int* r1, int* r2, int* n22s, int* r2s, int* k,
                         double* q1, double* q2, double* prob_active1,
                         double* prob_active2, double* prob_active2_only,
                         double* prob_any, double* PET, double* prob_both,
                         double* prob_alone, double* EN) {
  const tarnwick::StageDesign d{*n11, *n21, *r11, *r21, *n12,
                                *n22, *r1,  *r2,  *n22s, *r2s};
  // A negative count would reach the sums near 2^32 and describes no
  // design: nothing is written, as by Djones_oc.
  if (!tarnwick::describes_design(d) || *k <= 0) return;
  tarnwick::SearchOutcome outcome;
  // The figures' vector is released before finish_call() may leave the
  // call by a jump.
  tarnwick::run_guarded(outcome, [&] {
    tarnwick::copy_columns(
        tarnwick::parashar_scenarios(d, q1, q2, static_cast<std::size_t>(*k)),
        {prob_active1, prob_active2, prob_active2_only, prob_any, PET, prob_both,
         prob_alone, EN});
  });
  tarnwick::finish_call(&outcome);
}
