// The .C entry points of the Parashar family: each reads R's vectors into
// a ParasharSetting and the run's options, runs the search or the
// calculation of src/parashar/ and writes the result back.
#include "entries.h"
#include "parashar_oc.h"
#include "parashar_search.h"
#include "tarnwick_entries.h"

using tarnwick::ParasharSetting;
using tarnwick::SearchRun;

// The original search: one design, written only when one is found.
void Dparashar(double* alpha, double* beta, double* p0, double* p1, double* p2,
               int* nmax, int* r11, int* r21, int* n11, int* n21, int* r2s,
               int* N2s, int* r1, int* r2, int* N1, int* N2,
               double* typeI_error, double* power, double* PET, double* EN,
               int* nthreads) {
  const ParasharSetting s{*alpha, *beta, *p0, *p1, *p2, *nmax};
  const tarnwick::RunOptions options = tarnwick::original_options(*nthreads, *EN);
  tarnwick::run_entry(
      options.progress,
      [&](tarnwick::Host& host) { return tarnwick::run_parashar(s, options, host); },
      [&](const SearchRun& run) {
        int* const outputs[10] = {r11, r21, n11, n21, r2s, N2s, r1, r2, N1, N2};
        if (tarnwick::write_original(run, outputs, *typeI_error, *power, *EN))
          *PET = run.slots[0].design.PET;
      });
}

namespace {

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
  tarnwick::rows_entry<SearchRun>(
      options, {*rows, 10, sizes, ints, figures, keys, found}, setting[5],
      [&](tarnwick::Host& host) { return tarnwick::run_parashar(s, options, host); });
}

}  // namespace

void Dparashar_search(double* setting, int* control, int* ints, double* figures,
                      double* keys, int* found, int* rows) {
  search_rows(setting, control, false, ints, figures, keys, found, rows);
}

void Dparashar_run(double* setting, int* control, int* ints, double* figures, double* keys,
                   int* found, int* rows) {
  search_rows(setting, control, true, ints, figures, keys, found, rows);
}

// Dparashar_oc, and Dparashar_scenarios for parashar_oc() with vectors of
// rates and for plot() of such a grid (computed in
// src/parashar/parashar_scenarios.cpp).
TARNWICK_DESIGN_ENTRY_POINTS(parashar)
