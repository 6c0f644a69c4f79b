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

using tarnwick::inference::OutcomeFigures;

struct FigureColumns {
  int* stage;
  int* t;
  int* patients;
  int* active;
  double* p_value;
  double* mle;
  double* umvue;
  double* median_unbiased;
  double* conf_low;
  double* conf_high;
};

void write_row(const FigureColumns& c, int row, const OutcomeFigures& f) {
  c.stage[row] = f.stage;
  c.t[row] = f.t;
  c.patients[row] = f.patients;
  c.active[row] = f.active ? 1 : 0;
  c.p_value[row] = f.p_value;
  c.mle[row] = f.mle;
  c.umvue[row] = f.umvue;
  c.median_unbiased[row] = f.median_unbiased;
  c.conf_low[row] = f.conf_low;
  c.conf_high[row] = f.conf_high;
}

}  // namespace

void Dinference(int* path, double* p0, double* conf_level, int* every,
                int* count, int* stage, int* t, int* patients, int* active,
                double* p_value, double* mle, double* umvue,
                double* median_unbiased, double* conf_low, double* conf_high) {
  tarnwick::SearchOutcome outcome;
  // Every vector of the analysis is released before Rf_error may leave the
  // call by a jump.
  tarnwick::run_guarded(outcome, [&] {
    namespace inf = tarnwick::inference;
    const inf::StagePath p{path[0], path[1], path[2], path[3], path[4]};
    const FigureColumns columns{stage,           t,        patients, active,
                                p_value,         mle,      umvue,
                                median_unbiased, conf_low, conf_high};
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
  if (outcome.status == tarnwick::SearchOutcome::failed) {
    Rf_error("inference: %s", outcome.message);
  }
}

void Dadapted_inference(int* path, double* p0, double* conf_level, int* count,
                        int* x1, int* m, int* x2, int* stage, int* t,
                        int* patients, int* active, double* p_value,
                        double* mle, double* umvue, double* median_unbiased,
                        double* conf_low, double* conf_high) {
  tarnwick::SearchOutcome outcome;
  tarnwick::run_guarded(outcome, [&] {
    namespace inf = tarnwick::inference;
    const inf::StagePath p{path[0], path[1], path[2], path[3], path[4]};
    const FigureColumns columns{stage,           t,        patients, active,
                                p_value,         mle,      umvue,
                                median_unbiased, conf_low, conf_high};
    for (int row = 0; row < *count; ++row) {
      write_row(columns, row,
                inf::analyse_run(p, {x1[row], m[row], x2[row]}, *p0, *conf_level));
    }
  });
  if (outcome.status == tarnwick::SearchOutcome::failed) {
    Rf_error("inference: %s", outcome.message);
  }
}
