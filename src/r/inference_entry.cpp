// Dinference and Dadapted_inference: the .C entry points of
// parashar_inference() and jones_inference(). They analyse one subgroup's
// path (src/inference/), as planned or with its stage 2 run with another
// size, and copy the figures into R's vectors; the R functions map each
// subgroup and branch of a design to its path and check every argument
// first.
#include <R.h>

#include <algorithm>
#include <vector>

#include "adapted_inference.h"
#include "search_frame.h"
#include "stagewise_inference.h"
#include "tarnwick_entries.h"

namespace {

namespace inf = tarnwick::inference;
using inf::OutcomeFigures;

// R's vectors of the figures, one row per outcome: stage, t, patients and
// active, then p_value, mle, umvue, median_unbiased, conf_low and
// conf_high.
struct FigureColumns {
  int* ints[4];
  double* doubles[6];
};

void write_row(const FigureColumns& c, int row, const OutcomeFigures& f) {
  const int ints[4] = {f.stage, f.t, f.patients, f.active ? 1 : 0};
  const double doubles[6] = {f.p_value,         f.mle,      f.umvue,
                             f.median_unbiased, f.conf_low, f.conf_high};
  for (int k = 0; k < 4; ++k) c.ints[k][row] = ints[k];
  for (int k = 0; k < 6; ++k) c.doubles[k][row] = doubles[k];
}

// Runs `analyse(path)` on the path R passed (five integers) and reports a
// failure as an R error once every vector of the analysis is released, so
// that Rf_error may leave the call by a jump.
template <class Analyse>
void analyse_path(const int* path, Analyse&& analyse) {
  tarnwick::SearchOutcome outcome;
  tarnwick::run_guarded(outcome, [&] {
    analyse(inf::StagePath{path[0], path[1], path[2], path[3], path[4]});
  });
  if (outcome.status == tarnwick::SearchOutcome::failed) {
    Rf_error("inference: %s", outcome.message);
  }
}

}  // namespace

void Dinference(int* path, double* p0, double* conf_level, int* every,
                int* count, int* stage, int* t, int* patients, int* active,
                double* p_value, double* mle, double* umvue,
                double* median_unbiased, double* conf_low, double* conf_high) {
  const FigureColumns columns{{stage, t, patients, active},
                              {p_value, mle, umvue, median_unbiased, conf_low, conf_high}};
  analyse_path(path, [&](const inf::StagePath& p) {
    if (*every != 0) {
      const std::vector<OutcomeFigures> rows =
          inf::analyse_every_outcome(p, *p0, *conf_level);
      const int needed = static_cast<int>(rows.size());
      // Too short a set of vectors gets nothing but the count it needs.
      if (needed <= *count) {
        for (int row = 0; row < needed; ++row) {
          write_row(columns, row, rows[static_cast<std::size_t>(row)]);
        }
      }
      *count = needed;
      return;
    }
    for (int row = 0; row < *count; ++row) {
      write_row(columns, row,
                inf::analyse_outcome(p, {stage[row], t[row]}, *p0, *conf_level));
    }
  });
}

void Dadapted_inference(int* path, double* p0, double* conf_level, int* count,
                        int* x1, int* m, int* x2, int* stage, int* t,
                        int* patients, int* active, double* p_value,
                        double* mle, double* umvue, double* median_unbiased,
                        double* conf_low, double* conf_high) {
  const FigureColumns columns{{stage, t, patients, active},
                              {p_value, mle, umvue, median_unbiased, conf_low, conf_high}};
  analyse_path(path, [&](const inf::StagePath& p) {
    for (int row = 0; row < *count; ++row) {
      write_row(columns, row,
                inf::analyse_run(p, {x1[row], m[row], x2[row]}, *p0, *conf_level));
    }
  });
}
