// Exact inference on one response rate observed through a two-stage path:
// p-values, confidence intervals and estimates under the stage-wise
// ordering of the outcomes. Pure arithmetic: no R, no Scythe.
//
// A path has a stage 1 of `a` patients with X1 responses. X1 in the
// continue region [lo, hi] goes on to stage 2, `b` more patients with X2
// responses, and is declared active when X1 + X2 >= s; X1 > hi stops with
// the rate declared active, X1 < lo stops without. A one-stage path of n
// patients with boundary s is {n, s, s - 1, 0, s}: an empty continue region.
//
// An outcome is (stage, t), t = X1 after a stop at stage 1 and X1 + X2
// after stage 2. The stage-wise ordering ranks every stop below the
// continue region under every stage-2 outcome, every stop above it over
// them, and within a stage a larger t higher. Under this ordering the
// probability of an outcome at least as extreme as a given one rises with
// the rate, which is what makes the p-value, the interval and the
// median-unbiased estimate below well defined.
#ifndef TARNWICK_STAGEWISE_INFERENCE_H
#define TARNWICK_STAGEWISE_INFERENCE_H

#include <vector>

namespace tarnwick {
namespace inference {

struct StagePath {
  int a;   // stage-1 patients
  int lo;  // the continue region of X1 is [lo, hi]
  int hi;
  int b;   // stage-2 patients
  int s;   // final boundary on X1 + X2
};

// The same path with its region clamped to the counts stage 1 can have:
// -1 <= hi <= a and 0 <= lo <= hi + 1, an empty region written as
// lo = hi + 1. No outcome changes its place in the ordering or its
// decision: a count above hi stops as active and one below lo as not,
// whether or not the bound lay within 0..a. Throws std::invalid_argument
// for a negative size.
StagePath normalised(const StagePath& path);

// Whether a (normalised) path has a stage 2 at all.
inline bool has_stage2(const StagePath& path) { return path.lo <= path.hi; }

struct Outcome {
  int stage;  // 1 or 2
  int t;      // responses over the stages observed
};

// Whether the (normalised) path can end in `o`.
bool is_outcome(const StagePath& path, Outcome o);

// Every outcome of a (normalised) path, least extreme first.
std::vector<Outcome> outcomes_in_order(const StagePath& path);

// b(x; n, p) for x = 0..n into `mass`. From the mode outward by the ratio
// of neighbouring terms, then scaled to sum to 1: no special function, and
// O(n). Terms below the smallest double relative to the mode come out 0.
void binomial_masses(int n, double p, std::vector<double>& mass);

// Both tails of a mass vector, upper[k] = P(X >= k) and lower[k] =
// P(X <= k), each summed from its small end so that a small tail keeps its
// relative precision.
void tails(const std::vector<double>& mass, std::vector<double>& upper,
           std::vector<double>& lower);

// P(X >= k) and P(X <= k) from those tails for any k: outside 0..n they
// are exactly 1 or 0, not a sum that rounds near it.
// Inline: the sums of the conditional figures ask for them term by term.
inline double upper_tail(const std::vector<double>& upper, int n, int k) {
  if (k <= 0) return 1.0;
  if (k > n) return 0.0;
  return upper[static_cast<std::size_t>(k)];
}

inline double lower_tail(const std::vector<double>& lower, int n, int k) {
  if (k < 0) return 0.0;
  if (k >= n) return 1.0;
  return lower[static_cast<std::size_t>(k)];
}

// The probabilities of the ordering's tails at one rate. set_rate() is
// O(a + b); each query after it O(hi - lo + 1).
class PathProbabilities {
 public:
  explicit PathProbabilities(const StagePath& path);  // normalised
  void set_rate(double p);
  // P_p(an outcome at least as extreme as o).
  double at_least(Outcome o) const;
  // P_p(an outcome at most as extreme as o, o included).
  double at_most(Outcome o) const;

 private:
  StagePath path_;
  std::vector<double> mass1_, mass2_;
  // upper[k] = P(X >= k), lower[k] = P(X <= k), k = 0..n.
  std::vector<double> upper1_, lower1_, upper2_, lower2_;
};

// log C(n, k) for 0 <= k <= n.
double log_choose(int n, int k);

// The uniformly minimum-variance unbiased estimate of the rate: X1 / a after
// a stop at stage 1; after stage 2 with total t the mean of x / a over
// x = lo..hi weighted by C(a, x) C(b, t - x), which equals the ratio of
// sums of C(a - 1, x - 1) C(b, t - x) and C(a, x) C(b, t - x). The weights
// are formed from logarithms of the binomial coefficients relative to the
// largest, so sizes up to thousands neither overflow nor lose digits.
// NaN when the outcome has no patients.
double umvue(const StagePath& path, Outcome o);

struct OutcomeFigures {
  int stage;
  int t;
  int patients;
  bool active;
  double p_value;          // P_p0(at least as extreme), one-sided
  double mle;              // t / patients
  double umvue;
  double median_unbiased;  // midpoint of the rates where at_least = 1/2 and at_most = 1/2
  double conf_low;         // at_least = (1 - conf_level) / 2; 0 at the least extreme
  double conf_high;        // at_most = (1 - conf_level) / 2; 1 at the most extreme
};

// The figures of one outcome of a path (normalised first); conf_level in
// (0, 1), p0 in [0, 1]. Each rate that solves an equation is found by
// Brent's bracketing method on [0, 1], stopped once the bracket is at most
// kRateTolerance wide, so it lies within that of the exact root. An
// outcome with no patients has p-value 1, the interval [0, 1] and NaN
// estimates. Throws std::invalid_argument for an outcome the path cannot
// end in.
OutcomeFigures analyse_outcome(const StagePath& path, Outcome o, double p0,
                               double conf_level);

// analyse_outcome() for every outcome, least extreme first.
std::vector<OutcomeFigures> analyse_every_outcome(const StagePath& path,
                                                  double p0,
                                                  double conf_level);

// The widest bracket at which the root finding stops.
constexpr double kRateTolerance = 1e-12;

}  // namespace inference
}  // namespace tarnwick

#endif
