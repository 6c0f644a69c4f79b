// What the .C entry points share: reading R's vectors into a run's options,
// running a search with R as its host, and writing what it kept back into
// R's vectors. Each family's entry points (jones_entries.cpp,
// parashar_entries.cpp) only read their arguments into the family's
// setting and write its outputs.
#ifndef TARNWICK_ENTRIES_H
#define TARNWICK_ENTRIES_H

#include <cstddef>
#include <vector>

#include "design_figures.h"
#include "original_outputs.h"
#include "r_host.h"
#include "scenario_run.h"
#include "search_frame.h"

namespace tarnwick {

// The options of a search entry point, as R passes them in one integer
// vector `control`: nmax, nthreads, the progress code (0 none, 1 bar,
// 2 lines), per_size (0 or 1), part and parts; `bound` is the bound on EN
// (0 or less: none). A part outside 0 .. parts - 1 is part 0, and fewer
// than one part is one.
RunOptions run_options(const int* control, double bound);

// The limits of a search entry point that takes them (Djones_run,
// Dparashar_run): after the six options of `control`, a pair lo, hi for
// each column of its rows, the `nints` design integers then n12, n22, n22s
// and Nmax, in that order.
void read_limits(const int* control, int nints, DesignLimits& limits);

// Whether such an entry point's search is under error = "strong": the value
// that follows the limits in `control` is 1 (defined in strong_entry.cpp).
bool strong_error_asked(const int* control, int nints);

// The rows an entry point writes: `rows` rows of `nints` design integers
// (with `sizes`, then n12, n22, n22s and Nmax), the four figures (type I
// error, power, PET, EN), the candidate key (outer index, offer count) and
// whether a design was kept. Never written past `rows`.
struct SlotRows {
  int rows;
  int nints;
  bool sizes;
  int* ints;
  double* figures;
  double* keys;
  int* found;

  // The integers of one row.
  int columns() const { return nints + (sizes ? 4 : 0); }
};

// Copies the kept designs into the rows; slots beyond them are not written,
// rows beyond the slots and rows the search did not keep are marked not
// found.
void copy_slots(const std::vector<SizeSlot>& slots, const SlotRows& out);

// The slots that copy_slots() wrote into `rows` rows starting at row
// `first`, read back: found, integers, figures and key.
std::vector<SizeSlot> read_slots(const SlotRows& in, int first);

// Sets `bound` to the EN of the one design a search for one design found,
// if it found one; a frontier search leaves it.
inline void return_bound(const SearchRun& run, const RunOptions& options, double& bound) {
  if (!options.per_size && !run.slots.empty() && run.slots[0].found)
    bound = run.slots[0].design.EN;
}

// Runs one search (or evaluation of scenarios) for a .C call with R as its
// host: `search(host)` runs it and returns its run (a SearchRun, a type
// derived from one, or a ScenarioRun: anything with an `outcome`), which
// `report(run)` writes into R's vectors when the search completed. The
// call then ends by its outcome (see finish_call()), once every C++ object
// of the search is gone.
template <class Search, class Report>
void run_entry(ProgressStyle style, Search&& search, Report&& report) {
  SearchOutcome outcome;
  void* condition = nullptr;
  {
    RHost host(style);
    const auto run = search(host);
    host.end_progress(run.outcome);
    condition = host.take_condition();
    outcome = run.outcome;
    if (outcome.status == SearchOutcome::completed) report(run);
  }
  // Every C++ object of the search is gone; R may now leave by a jump.
  finish_call(&outcome, condition);
}

// The body of a family's *_search and *_run entry points: `search(host)`
// runs the search, whose kept designs are written into `out`. Without the
// sizes (*_search) `bound` returns as the EN of the one design found, as
// the bound of the original entry point does.
template <class Run, class Search>
void rows_entry(const RunOptions& options, const SlotRows& out, double& bound,
                Search&& search) {
  run_entry(options.progress, search, [&](const Run& run) {
    copy_slots(run.slots, out);
    if (!out.sizes) return_bound(run, options, bound);
  });
}

// Where the figures of k scenarios go: one of R's vectors of k doubles per
// figure, in the order of kScenarioFigures, which copy_columns() fills.
struct ScenarioColumns {
  double* figure[8];
};

// The figures of a scenario in the order of the entry points' vectors:
// prob_active1, prob_active2, prob_active2_not1, prob_any, PET, prob_both,
// prob_alone and EN.
constexpr double ScenarioFigures::*kScenarioFigures[8] = {
    &ScenarioFigures::prob_active1, &ScenarioFigures::prob_active2,
    &ScenarioFigures::prob_active2_not1, &ScenarioFigures::prob_any,
    &ScenarioFigures::PET, &ScenarioFigures::prob_both,
    &ScenarioFigures::prob_alone, &ScenarioFigures::EN};

inline void copy_columns(const std::vector<ScenarioFigures>& rows,
                         const ScenarioColumns& c) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (int k = 0; k < 8; ++k) c.figure[k][i] = rows[i].*kScenarioFigures[k];
}

// The figures of a given design by a family's calculators (jones_figures(),
// parashar_figures()) and its figures under k scenarios (jones_scenarios(),
// parashar_scenarios()).
using FiguresOf = DesignFigures (*)(const StageDesign& d, double p0, double p1, double p2);
using ScenariosOf = ScenarioRun (*)(const StageDesign& d, const double* q1, const double* q2,
                                    std::size_t k, Host& host);

// The body of a family's *_oc entry point: the figures of `d` at (p0, p1,
// p2), written into R's vectors. Counts that describe no design (a negative
// one would reach the sums near 2^32) are neither computed nor written.
void oc_entry(FiguresOf figures, const StageDesign& d, double p0, double p1, double p2,
              double* typeI_error, double* power, double* power1, double* power2,
              double* PET, double* EN, double* prob_both, double* prob_alone);

// The body of a family's *_scenarios entry point: the figures of `d` under
// the k scenarios (q1[i], q2[i]), written into `out`; nothing is written for
// counts that describe no design or for k <= 0.
void scenarios_entry(ScenariosOf scenarios, const StageDesign& d, int k, const double* q1,
                     const double* q2, const ScenarioColumns& out);

}  // namespace tarnwick

// Defines the *_oc and *_scenarios entry points of a family (jones,
// parashar), whose vectors are the same in both: the figures of one given
// design by the family's *_figures() and under k scenarios by its
// *_scenarios(), written into R's vectors.
#define TARNWICK_DESIGN_ENTRY_POINTS(family)                                                \
  void D##family##_oc(double* p0, double* p1, double* p2, int* n11, int* n21, int* r11,    \
                      int* r21, int* n12, int* n22, int* r1, int* r2, int* n22s, int* r2s,  \
                      double* typeI_error, double* power, double* power1, double* power2,  \
                      double* PET, double* EN, double* prob_both, double* prob_alone) {    \
    tarnwick::oc_entry(tarnwick::family##_figures,                                          \
                       {*n11, *n21, *r11, *r21, *n12, *n22, *r1, *r2, *n22s, *r2s}, *p0,    \
                       *p1, *p2, typeI_error, power, power1, power2, PET, EN, prob_both,    \
                       prob_alone);                                                         \
  }                                                                                         \
  void D##family##_scenarios(int* n11, int* n21, int* r11, int* r21, int* n12, int* n22,   \
                             int* r1, int* r2, int* n22s, int* r2s, int* k, double* q1,     \
                             double* q2, double* prob_active1, double* prob_active2,        \
                             double* prob_active2_not1, double* prob_any, double* PET,      \
                             double* prob_both, double* prob_alone, double* EN) {           \
    tarnwick::scenarios_entry(                                                              \
        tarnwick::family##_scenarios,                                                       \
        {*n11, *n21, *r11, *r21, *n12, *n22, *r1, *r2, *n22s, *r2s}, *k, q1, q2,            \
        {{prob_active1, prob_active2, prob_active2_not1, prob_any, PET, prob_both,          \
          prob_alone, EN}});                                                                \
  }

#endif
