// The .C entry points of the Jones family: each reads R's vectors into a
// JonesSetting and the run's options, runs the search or the calculation
// of src/jones/ and writes the result back.
#include "entries.h"
#include "jones_oc.h"
#include "jones_search.h"
#include "tarnwick_entries.h"

namespace {

using tarnwick::JonesRun;
using tarnwick::JonesSetting;

// A search entry point's setting: alpha, beta, p0, p1, p2 and prop2 in
// `setting`, r11, r21, n11 and n21 in `stage1` (kSearched, -1, for one the
// search varies), nmax first in `control`.
JonesSetting setting_of(const double* setting, const int* stage1, const int* control) {
  return JonesSetting{setting[0], setting[1], setting[2], setting[3], setting[4], setting[5],
                      control[0], stage1[0],  stage1[1],  stage1[2],  stage1[3]};
}

// Whether the search varies a stage-1 integer.
bool searches_stage1(const JonesSetting& s) {
  for (int v : {s.n11, s.n21, s.r11, s.r21})
    if (v == tarnwick::kSearched) return true;
  return false;
}

// Djones_search and Djones_run: the same search, rows of the five stage-2
// integers, or of all nine (the stage 1 after them) with the stage-2 sizes
// and Nmax.
void search_rows(double* setting, int* stage1, int* control, bool sizes, int* ints,
                 double* figures, double* keys, int* found, int* rows) {
  JonesSetting s = setting_of(setting, stage1, control);
  tarnwick::RunOptions options = tarnwick::run_options(control, setting[6]);
  const int nints = sizes ? tarnwick::kJonesInts : tarnwick::kJonesStage2Ints;
  if (sizes) tarnwick::read_limits(control, nints, options.limits);
  if (sizes) s.strong = tarnwick::strong_error_asked(control, nints);
  tarnwick::rows_entry<JonesRun>(
      options, {*rows, nints, sizes, ints, figures, keys, found}, setting[6],
      [&](tarnwick::Host& host) {
        return searches_stage1(s) ? tarnwick::run_jones_whole(s, options, host)
                                  : tarnwick::run_jones(s, options, host);
      });
}

}  // namespace

void Djones(double* alpha, double* beta, double* p0, double* p1, double* p2,
            double* prop2, int* nmax, int* r11, int* r21, int* n11, int* n21,
            int* n2both, int* r1, int* r2, int* n22s, int* r2s,
            double* typeI_error, double* power, double* PET, double* EN,
            int* nthreads) {
  const JonesSetting s{*alpha, *beta, *p0, *p1, *p2, *prop2, *nmax, *r11, *r21, *n11, *n21};
  const tarnwick::RunOptions options = tarnwick::original_options(*nthreads, *EN);
  tarnwick::run_entry(
      options.progress,
      [&](tarnwick::Host& host) { return tarnwick::run_jones(s, options, host); },
      [&](const JonesRun& run) {
        // PET depends on stage 1 alone: written whenever it was formed,
        // also when no design was found.
        if (run.stage1_formed) *PET = run.PET;
        int* const outputs[5] = {n2both, r1, r2, n22s, r2s};
        tarnwick::write_original(run, outputs, *typeI_error, *power, *EN);
      });
}

void Djones_search(double* setting, int* stage1, int* control, int* ints,
                   double* figures, double* keys, int* found, int* rows) {
  search_rows(setting, stage1, control, false, ints, figures, keys, found, rows);
}

void Djones_run(double* setting, int* stage1, int* control, int* ints, double* figures,
                double* keys, int* found, int* rows) {
  search_rows(setting, stage1, control, true, ints, figures, keys, found, rows);
}

// Djones_oc, and Djones_scenarios for jones_oc() with vectors of rates and
// for plot() of such a grid (computed in src/jones/jones_scenarios.cpp).
TARNWICK_DESIGN_ENTRY_POINTS(jones)
