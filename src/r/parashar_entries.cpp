// The .C entry points of the Parashar family: each reads R's vectors into
// a ParasharSetting and the run's options, runs the search or the
// calculation of src/parashar/ and writes the result back.
#include "entries.h"
#include "parashar_oc.h"
#include "parashar_search.h"
#include "tarnwick_entries.h"

namespace {

using tarnwick::ParasharSetting;
using tarnwick::SearchRun;

// Dparashar_search and Dparashar_run: the same search, rows with or
// without the stage-2 sizes and Nmax. `setting` holds alpha, beta, p0, p1,
// p2 and the bound on EN, `control` nmax first.
void search_rows(double* setting, int* control, bool sizes, int* ints, double* figures,
                 double* keys, int* found, int* rows) {
  ParasharSetting s{setting[0], setting[1], setting[2], setting[3], setting[4],
                    control[0]};
  tarnwick::RunOptions options = tarnwick::run_options(control, setting[5]);
  if (sizes) tarnwick::read_limits(control, 10, options.limits);
  if (sizes) s.strong = tarnwick::strong_error_asked(control, 10);
  tarnwick::run_entry(
      options.progress,
      [&](tarnwick::Host& host) { return tarnwick::run_parashar(s, options, host); },
      [&](const SearchRun& run) {
        tarnwick::copy_slots(run.slots, {*rows, 10, sizes, ints, figures, keys, found});
        // The bound of *_search returns as the EN of the one design found,
        // as the bound of the original entry point does.
        if (!sizes) tarnwick::return_bound(run, options, setting[5]);
      });
}

}  // namespace

void Dparashar(double* alpha, double* beta, double* p0, double* p1, double* p2,
               int* nmax, int* r11, int* r21, int* n11, int* n21, int* r2s,
               int* N2s, int* r1, int* r2, int* N1, int* N2,
               double* typeI_error, double* power, double* PET, double* EN,
               int* nthreads) {
  const ParasharSetting s{*alpha, *beta, *p0, *p1, *p2, *nmax};
  tarnwick::RunOptions options;
  options.nthreads = *nthreads;
  options.bound = *EN;
  tarnwick::run_entry(
      options.progress,
      [&](tarnwick::Host& host) { return tarnwick::run_parashar(s, options, host); },
      [&](const SearchRun& run) {
        if (run.slots.empty() || !run.slots[0].found) return;
        const tarnwick::DesignRecord& d = run.slots[0].design;
        int* const outputs[10] = {r11, r21, n11, n21, r2s, N2s, r1, r2, N1, N2};
        for (int k = 0; k < 10; ++k) *outputs[k] = d.ints[k];
        *typeI_error = d.typeI_error;
        *power = d.power;
        *PET = d.PET;
        *EN = d.EN;
      });
}

void Dparashar_search(double* setting, int* control, int* ints, double* figures,
                      double* keys, int* found, int* rows) {
  search_rows(setting, control, false, ints, figures, keys, found, rows);
}

void Dparashar_run(double* setting, int* control, int* ints, double* figures, double* keys,
                   int* found, int* rows) {
  search_rows(setting, control, true, ints, figures, keys, found, rows);
}

void Dparashar_oc(double* p0, double* p1, double* p2, int* n11, int* n21,
                  int* r11, int* r21, int* n12, int* n22, int* r1, int* r2,
                  int* n22s, int* r2s, double* typeI_error, double* power,
                  double* power1, double* power2, double* PET, double* EN,
                  double* prob_both, double* prob_alone) {
  tarnwick::oc_entry(tarnwick::parashar_figures,
                     {*n11, *n21, *r11, *r21, *n12, *n22, *r1, *r2, *n22s, *r2s}, *p0, *p1,
                     *p2, typeI_error, power, power1, power2, PET, EN, prob_both, prob_alone);
}

// The figures of one given design under every scenario of true rates it is
// handed, for parashar_oc() with vectors of rates and for plot() of such a
// grid; computed in src/parashar/parashar_scenarios.cpp.
void Dparashar_scenarios(int* n11, int* n21, int* r11, int* r21, int* n12,
                         int* n22, int* r1, int* r2, int* n22s, int* r2s, int* k,
                         double* q1, double* q2, double* prob_active1,
                         double* prob_active2, double* prob_active2_not1,
                         double* prob_any, double* PET, double* prob_both,
                         double* prob_alone, double* EN) {
  tarnwick::scenarios_entry(tarnwick::parashar_scenarios,
                            {*n11, *n21, *r11, *r21, *n12, *n22, *r1, *r2, *n22s, *r2s}, *k,
                            q1, q2,
                            {prob_active1, prob_active2, prob_active2_not1, prob_any, PET,
                             prob_both, prob_alone, EN});
}
