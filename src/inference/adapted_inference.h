// Inference on one rate observed through a two-stage path whose stage 2
// was run with another number of patients than planned, by the
// conditional error principle. Pure arithmetic: no R.
//
// The planned path (stagewise_inference.h) orders its outcomes stage-wise
// and so defines, at each rate theta, a nested family of tests: reject at
// level u when the stage-wise p-value is at most u. Given a stage-1 count
// x1 in the continue region, the stage-2 outcomes it can reach are the
// totals x1 + k, k = 0..b, whose p-values fall with k; the level-u region
// among them is k >= k_u, so the test's conditional error is
// P_theta(Y >= k_u), Y ~ Binomial(b, theta). A stage 2 of m patients with
// x2 responses has the conditional p-value q = P_theta(Y' >= x2),
// Y' ~ Binomial(m, theta), and the adapted test rejects at level u when q
// is at most that conditional error. Given x1 its probability of
// rejecting under theta is then at most the planned test's, whatever
// chose m from x1, so every level holds.
//
// The smallest u at which it rejects is the planned p-value of the
// outcome (2, x1 + k*), k* the largest k with P_theta(Y >= k) >= q (k = 0
// always passes: its error is 1). With m = b, k* = x2: the planned
// p-value. The mirror against smaller rates compares lower tails.
#ifndef TARNWICK_ADAPTED_INFERENCE_H
#define TARNWICK_ADAPTED_INFERENCE_H

#include <vector>

#include "stagewise_inference.h"

namespace tarnwick {
namespace inference {

// The stage 2 actually run after stage-1 count x1.
struct RunStage2 {
  int x1;  // stage-1 responses, in the planned continue region
  int m;   // stage-2 patients treated
  int x2;  // their responses
};

// The adapted p-value functions of one run at one rate.
class AdaptedProbabilities {
 public:
  // `planned` normalised, with a stage 2; `run` within it.
  AdaptedProbabilities(const StagePath& planned, RunStage2 run);
  void set_rate(double theta);
  // P_theta(a planned outcome at least as extreme as (2, x1 + k*)): the
  // p-value of the adapted test of theta against larger rates.
  double upper() const;
  // The mirror against smaller rates: P_theta(a planned outcome at most as
  // extreme as (2, x1 + k_*)), k_* the smallest k with
  // P_theta(Y <= k) >= P_theta(Y' <= x2).
  double lower() const;

 private:
  StagePath path_;
  RunStage2 run_;
  PathProbabilities planned_;
  // upper[k] = P(X >= k), lower[k] = P(X <= k), of the planned stage 2
  // (b patients) and of the run one (m).
  std::vector<double> mass_, upper_, lower_, run_mass_, run_upper_, run_lower_;
};

// The figures of a run (stage 2, t = x1 + x2, a + m patients): the
// p-value at p0; `active` when it is at most the planned p-value of the
// least extreme outcome the path declares active (the interim's new
// boundary); the lower limit the smallest rate at which upper() exceeds
// (1 - conf_level) / 2, the upper limit the largest at which lower() does,
// and the median-unbiased estimate the midpoint of the same limits at
// 1/2. Each limit is located on a grid of 1/64 and bisected 40 times, to
// below 1e-13. umvue is NaN: no unbiased estimate is known without the
// rule that chose m. Throws std::invalid_argument for a path without a
// stage 2 or a run outside it.
OutcomeFigures analyse_run(const StagePath& planned, RunStage2 run, double p0,
                           double conf_level);

}  // namespace inference
}  // namespace tarnwick

#endif
