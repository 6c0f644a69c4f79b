#include "adapted_inference.h"

#include <limits>
#include <stdexcept>

#include "binomial_table.h"

namespace tarnwick {
namespace inference {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The masses of Binomial(n, p) and both tails.
void fill_tails(int n, double p, std::vector<double>& mass,
                std::vector<double>& upper, std::vector<double>& lower) {
  binomial_masses(n, p, mass);
  tails(mass, upper, lower);
}

// Whether an error (a tail and its complement) is at least a conditional
// p-value (likewise). Where both exceed 1/2 the complements are compared:
// 1 - 1e-17 is 1 in a double, its complement is not.
bool reaches(double error, double error_complement, double q,
             double q_complement) {
  if (error > 0.5 && q > 0.5) return error_complement <= q_complement;
  return q <= error;
}

// The grid on which each limit is first located, and the halvings that
// then narrow its bracket of 1/64 to below 1e-13.
constexpr int kGridCells = 64;
constexpr int kHalvings = 40;

double grid_rate(int i) { return static_cast<double>(i) / kGridCells; }

// inf {theta : f(theta) > target} from f at the grid's inner rates
// (`values[i - 1]` at i / 64): the first above target, then bisection with
// its left neighbour (0 counted as not above, so a set reaching down to 0
// gives 0 to within the last bracket).
template <class F>
double first_above(const F& f, const std::vector<double>& values, double target) {
  int i = 1;
  while (i < kGridCells && !(values[static_cast<std::size_t>(i - 1)] > target)) ++i;
  double lo = grid_rate(i - 1), hi = grid_rate(i);
  for (int step = 0; step < kHalvings; ++step) {
    const double mid = (lo + hi) / 2;
    (f(mid) > target ? hi : lo) = mid;
  }
  return hi;
}

// sup {theta : f(theta) > target}: the mirror, 1 counted as not above.
template <class F>
double last_above(const F& f, const std::vector<double>& values, double target) {
  int i = kGridCells - 1;
  while (i > 0 && !(values[static_cast<std::size_t>(i - 1)] > target)) --i;
  double lo = grid_rate(i), hi = grid_rate(i + 1);
  for (int step = 0; step < kHalvings; ++step) {
    const double mid = (lo + hi) / 2;
    (f(mid) > target ? lo : hi) = mid;
  }
  return lo;
}

// The planned p-value at p0 of the least extreme outcome the path
// declares active: the level of its decision; -1 when it declares none.
double path_level(const StagePath& path, double p0) {
  PathProbabilities probs(path);
  probs.set_rate(p0);
  const int first = path.s > path.lo ? path.s : path.lo;
  if (first <= path.hi + path.b) return probs.at_least({2, first});
  if (path.hi < path.a) return probs.at_least({1, path.hi + 1});
  return -1;
}

}  // namespace

AdaptedProbabilities::AdaptedProbabilities(const StagePath& planned,
                                           RunStage2 run)
    : path_(planned), run_(run), planned_(planned) {}

void AdaptedProbabilities::set_rate(double theta) {
  planned_.set_rate(theta);
  fill_tails(path_.b, theta, mass_, upper_, lower_);
  fill_tails(run_.m, theta, run_mass_, run_upper_, run_lower_);
}

double AdaptedProbabilities::upper() const {
  const double q = upper_tail(run_upper_, run_.m, run_.x2);
  const double q_complement = lower_tail(run_lower_, run_.m, run_.x2 - 1);
  // The errors P(Y >= k) fall with k: the first from the top that reaches
  // q is the largest.
  int k = path_.b;
  while (k > 0 && !reaches(upper_tail(upper_, path_.b, k),
                           lower_tail(lower_, path_.b, k - 1), q, q_complement)) {
    --k;
  }
  return planned_.at_least({2, run_.x1 + k});
}

double AdaptedProbabilities::lower() const {
  const double q = lower_tail(run_lower_, run_.m, run_.x2);
  const double q_complement = upper_tail(run_upper_, run_.m, run_.x2 + 1);
  // The errors P(Y <= k) rise with k; k = b reaches q (its error is 1).
  int k = 0;
  while (k < path_.b && !reaches(lower_tail(lower_, path_.b, k),
                                 upper_tail(upper_, path_.b, k + 1), q,
                                 q_complement)) {
    ++k;
  }
  return planned_.at_most({2, run_.x1 + k});
}

OutcomeFigures analyse_run(const StagePath& planned, RunStage2 run, double p0,
                           double conf_level) {
  if (!binomial::is_rate(p0)) throw std::invalid_argument("p0 not in [0, 1]");
  if (!(conf_level > 0 && conf_level < 1)) {
    throw std::invalid_argument("conf_level not in (0, 1)");
  }
  const StagePath path = normalised(planned);
  if (!has_stage2(path) || run.x1 < path.lo || run.x1 > path.hi) {
    throw std::invalid_argument("the stage-1 count does not go on to stage 2");
  }
  if (run.m < 0 || run.x2 < 0 || run.x2 > run.m) {
    throw std::invalid_argument("the stage-2 count is not within its size");
  }
  AdaptedProbabilities probs(path, run);
  auto up = [&](double theta) {
    probs.set_rate(theta);
    return probs.upper();
  };
  auto down = [&](double theta) {
    probs.set_rate(theta);
    return probs.lower();
  };
  std::vector<double> up_values, down_values;
  for (int i = 1; i < kGridCells; ++i) {
    up_values.push_back(up(grid_rate(i)));
    down_values.push_back(down(grid_rate(i)));
  }
  const double tail = (1 - conf_level) / 2;
  OutcomeFigures f{};
  f.stage = 2;
  f.t = run.x1 + run.x2;
  f.patients = path.a + run.m;
  f.p_value = up(p0);
  f.active = f.p_value <= path_level(path, p0);
  f.mle = f.patients > 0 ? static_cast<double>(f.t) / f.patients : kNaN;
  f.umvue = kNaN;
  f.conf_low = first_above(up, up_values, tail);
  f.conf_high = last_above(down, down_values, tail);
  f.median_unbiased =
      (first_above(up, up_values, 0.5) + last_above(down, down_values, 0.5)) / 2;
  return f;
}

}  // namespace inference
}  // namespace tarnwick
