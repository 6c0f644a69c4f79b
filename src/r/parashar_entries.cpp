#include <vector>

#include "parashar_search.h"
#include "r_host.h"
#include "tarnwick.h"

void Dparashar(double* alpha, double* beta, double* p0, double* p1, double* p2,
               int* nmax, int* r11, int* r21, int* n11, int* n21, int* r2s,
               int* N2s, int* r1, int* r2, int* N1, int* N2,
               double* typeI_error, double* power, double* PET, double* EN,
               int* nthreads) {
  tarnwick::SearchOutcome outcome;
  void* condition = nullptr;
  {
    tarnwick::RHost host;
    const tarnwick::ParasharArguments args{
        alpha, beta, p0, p1, p2, nmax, r11, r21, n11, n21, r2s,
        N2s, r1, r2, N1, N2, typeI_error, power, PET, EN, nthreads};
    outcome = tarnwick::run_parashar(args, host);
    condition = host.take_condition();
  }
  // Every C++ object of the search is gone; R may now leave by a jump.
  tarnwick::finish_call(&outcome, condition);
}

void Dparashar_search(double* setting, int* control, int* ints, double* figures,
                      double* keys, int* found, int* rows) {
  tarnwick::SearchOutcome outcome;
  void* condition = nullptr;
  {
    const tarnwick::EntryOptions options = tarnwick::entry_options(control);
    tarnwick::RHost host(tarnwick::progress_style(options.progress));
    int design[10];
    double design_figures[3];
    const tarnwick::ParasharArguments args{
        &setting[0], &setting[1], &setting[2], &setting[3], &setting[4],
        &control[0], &design[0], &design[1], &design[2], &design[3],
        &design[4], &design[5], &design[6], &design[7], &design[8],
        &design[9], &design_figures[0], &design_figures[1], &design_figures[2],
        &setting[5], &control[1]};
    std::vector<tarnwick::SizeSlot> slots;
    tarnwick::SearchOptions search = options.search;
    outcome = tarnwick::run_parashar(args, host, search, &slots);
    host.end_progress(outcome);
    condition = host.take_condition();
    if (outcome.status == tarnwick::SearchOutcome::completed)
      tarnwick::copy_slots(slots, *rows, 10, ints, figures, keys, found);
  }
  tarnwick::finish_call(&outcome, condition);
}
