#include <vector>

#include "jones_search.h"
#include "r_host.h"
#include "tarnwick.h"

void Djones(double* alpha, double* beta, double* p0, double* p1, double* p2,
            double* prop2, int* nmax, int* r11, int* r21, int* n11, int* n21,
            int* n2both, int* r1, int* r2, int* n22s, int* r2s,
            double* typeI_error, double* power, double* PET, double* EN,
            int* nthreads) {
  tarnwick::SearchOutcome outcome;
  void* condition = nullptr;
  {
    tarnwick::RHost host;
    const tarnwick::JonesArguments args{
        alpha, beta, p0,   p1, p2,  prop2, nmax,        r11,   r21, n11, n21,
        n2both, r1,  r2, n22s, r2s, typeI_error, power, PET, EN,  nthreads};
    outcome = tarnwick::run_jones(args, host);
    condition = host.take_condition();
  }
  // Every C++ object of the search is gone; R may now leave by a jump.
  tarnwick::finish_call(&outcome, condition);
}

void Djones_search(double* setting, int* stage1, int* control, int* ints,
                   double* figures, double* keys, int* found, int* rows) {
  tarnwick::SearchOutcome outcome;
  void* condition = nullptr;
  {
    const tarnwick::EntryOptions options = tarnwick::entry_options(control);
    tarnwick::RHost host(tarnwick::progress_style(options.progress));
    int design[5];
    double design_figures[3] = {0, 0, 0};
    const tarnwick::JonesArguments args{
        &setting[0], &setting[1], &setting[2], &setting[3], &setting[4],
        &setting[5], &control[0], &stage1[0], &stage1[1], &stage1[2],
        &stage1[3], &design[0], &design[1], &design[2], &design[3],
        &design[4], &design_figures[0], &design_figures[1], &design_figures[2],
        &setting[6], &control[1]};
    std::vector<tarnwick::SizeSlot> slots;
    outcome = tarnwick::run_jones(args, host, options.search, &slots);
    host.end_progress(outcome);
    condition = host.take_condition();
    // PET depends on stage 1 alone: the search stored it once.
    for (tarnwick::SizeSlot& slot : slots) slot.design.PET = design_figures[2];
    if (outcome.status == tarnwick::SearchOutcome::completed)
      tarnwick::copy_slots(slots, *rows, 5, ints, figures, keys, found);
  }
  tarnwick::finish_call(&outcome, condition);
}
