#include "stagewise_inference.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "binomial_table.h"

namespace tarnwick {
namespace inference {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

Outcome least_extreme(const StagePath& path) {
  // Without a stop below the region, a count of 0 goes on when stage 2
  // exists (lo = 0 <= hi) and stops above it when not (hi = -1).
  if (path.lo == 0 && has_stage2(path)) return {2, 0};
  return {1, 0};
}

Outcome most_extreme(const StagePath& path) {
  if (path.hi == path.a && has_stage2(path)) return {2, path.a + path.b};
  return {1, path.a};
}

bool same(Outcome x, Outcome y) { return x.stage == y.stage && x.t == y.t; }

// The rate in [0, 1] at which a rising function of the rate crosses
// `target`, where f(0) < target < f(1). Brent's method: inverse quadratic
// or secant steps when they stay well inside the bracket, halving
// otherwise, so the root stays bracketed between b and c throughout and
// the bracket shrinks at least as fast as by halving every few steps. It
// stops once the bracket is within kRateTolerance (the returned end is
// then within that of the root), after about a dozen evaluations where
// halving alone takes 40.
template <class F>
double rising_root(const F& f, double target) {
  const double eps = std::numeric_limits<double>::epsilon();
  // The bracket at the stop is at most 4 eps |b| + tolerance, below
  // kRateTolerance for b in [0, 1].
  const double tolerance = kRateTolerance - 8 * eps;
  double a = 0, fa = f(0.0) - target;
  double b = 1, fb = f(1.0) - target;
  if (fa >= 0) return 0.0;
  if (fb <= 0) return 1.0;
  double c = a, fc = fa;
  for (;;) {
    const double previous_step = b - a;
    // b is the end nearer the root by its function value.
    if (std::fabs(fc) < std::fabs(fb)) {
      a = b;
      b = c;
      c = a;
      fa = fb;
      fb = fc;
      fc = fa;
    }
    const double least_step = 2 * eps * std::fabs(b) + tolerance / 2;
    double step = (c - b) / 2;
    if (std::fabs(step) <= least_step || fb == 0) return b;
    if (std::fabs(previous_step) >= least_step && std::fabs(fa) > std::fabs(fb)) {
      const double cb = c - b;
      double num, den;
      if (a == c) {
        const double t1 = fb / fa;
        num = cb * t1;
        den = 1 - t1;
      } else {
        const double q = fa / fc, t1 = fb / fc, t2 = fb / fa;
        num = t2 * (cb * q * (q - t1) - (b - a) * (t1 - 1));
        den = (q - 1) * (t1 - 1) * (t2 - 1);
      }
      if (num > 0) {
        den = -den;
      } else {
        num = -num;
      }
      // Taken only when it falls within three quarters of the way to c and
      // shrinks faster than the step before last: otherwise halve.
      if (num < 0.75 * cb * den - std::fabs(least_step * den) / 2 &&
          num < std::fabs(previous_step * den / 2)) {
        step = num / den;
      }
    }
    if (std::fabs(step) < least_step) step = step > 0 ? least_step : -least_step;
    a = b;
    fa = fb;
    b += step;
    fb = f(b) - target;
    if ((fb > 0 && fc > 0) || (fb < 0 && fc < 0)) {
      c = a;
      fc = fa;
    }
  }
}

// The same for a falling function.
template <class F>
double falling_root(const F& f, double target) {
  return rising_root([&f](double p) { return -f(p); }, -target);
}

// The figures of one outcome, its p-value given; `probs` is left at any
// rate.
OutcomeFigures figures_of(const StagePath& path, Outcome o, double p_value,
                          double conf_level, PathProbabilities& probs) {
  OutcomeFigures f{};
  f.stage = o.stage;
  f.t = o.t;
  f.patients = o.stage == 1 ? path.a : path.a + path.b;
  f.active = o.stage == 1 ? o.t > path.hi : o.t >= path.s;
  if (f.patients == 0) {
    f.p_value = 1;
    f.mle = f.umvue = f.median_unbiased = kNaN;
    f.conf_low = 0;
    f.conf_high = 1;
    return f;
  }
  f.p_value = p_value;
  f.mle = static_cast<double>(o.t) / f.patients;
  f.umvue = umvue(path, o);
  const double tail = (1 - conf_level) / 2;
  auto at_least = [&](double p) {
    probs.set_rate(p);
    return probs.at_least(o);
  };
  auto at_most = [&](double p) {
    probs.set_rate(p);
    return probs.at_most(o);
  };
  // At the least extreme outcome at_least is 1 at every rate, so the
  // equations for the lower limit and the median have no root: their
  // limits as the outcome becomes least extreme are 0. Likewise at_most is
  // 1 at the most extreme outcome, whose upper limit is 1.
  const bool first = same(o, least_extreme(path));
  const bool last = same(o, most_extreme(path));
  f.conf_low = first ? 0.0 : rising_root(at_least, tail);
  f.conf_high = last ? 1.0 : falling_root(at_most, tail);
  // The midpoint of the two one-sided 50 % limits: the root of
  // at_least = 1/2 alone is biased low for a discrete outcome (its
  // probability of lying at or above the true rate falls to 0 between the
  // roots), the root of at_most = 1/2 alone biased high by the mirror
  // argument; the midpoint lies between them.
  const double median_low = first ? 0.0 : rising_root(at_least, 0.5);
  const double median_high = last ? 1.0 : falling_root(at_most, 0.5);
  f.median_unbiased = (median_low + median_high) / 2;
  return f;
}

void check_rates(double p0, double conf_level) {
  if (!binomial::is_rate(p0)) throw std::invalid_argument("p0 not in [0, 1]");
  if (!(conf_level > 0 && conf_level < 1)) {
    throw std::invalid_argument("conf_level not in (0, 1)");
  }
}

}  // namespace

StagePath normalised(const StagePath& path) {
  if (path.a < 0 || path.b < 0) {
    throw std::invalid_argument("a path has a negative number of patients");
  }
  StagePath p = path;
  p.hi = std::max(std::min(p.hi, p.a), -1);
  p.lo = std::max(p.lo, 0);
  // An empty region: every count above hi stops as active, every other one
  // as not; with lo = hi + 1 the two stops meet there. The counts between
  // a clamped hi = a and a larger lo do not occur.
  if (p.lo > p.hi) p.lo = p.hi + 1;
  return p;
}

bool is_outcome(const StagePath& path, Outcome o) {
  if (o.stage == 1) return o.t >= 0 && o.t <= path.a && (o.t < path.lo || o.t > path.hi);
  if (o.stage == 2) {
    return has_stage2(path) && o.t >= path.lo && o.t <= path.hi + path.b;
  }
  return false;
}

std::vector<Outcome> outcomes_in_order(const StagePath& path) {
  std::vector<Outcome> out;
  for (int x = 0; x < path.lo; ++x) out.push_back({1, x});
  if (has_stage2(path)) {
    for (int t = path.lo; t <= path.hi + path.b; ++t) out.push_back({2, t});
  }
  for (int x = path.hi + 1; x <= path.a; ++x) out.push_back({1, x});
  return out;
}

void tails(const std::vector<double>& mass, std::vector<double>& upper,
           std::vector<double>& lower) {
  const std::size_t size = mass.size();
  upper.assign(size, 0.0);
  lower.assign(size, 0.0);
  double sum = 0;
  for (std::size_t k = size; k-- > 0;) {
    sum += mass[k];
    upper[k] = sum;
  }
  sum = 0;
  for (std::size_t k = 0; k < size; ++k) {
    sum += mass[k];
    lower[k] = sum;
  }
}

void binomial_masses(int n, double p, std::vector<double>& mass) {
  mass.assign(static_cast<std::size_t>(n) + 1, 0.0);
  if (p <= 0) {
    mass[0] = 1;
    return;
  }
  if (p >= 1) {
    mass[static_cast<std::size_t>(n)] = 1;
    return;
  }
  // The terms rise up to the mode and fall after it, so each ratio step
  // away from the mode shrinks the term and none overflows; the largest is
  // 1 before scaling. A term that underflows to 0 ends its side: the rest
  // are smaller still.
  const double odds = p / (1 - p);
  const int mode = std::min(n, static_cast<int>(std::floor((n + 1) * p)));
  double sum = 1;
  mass[static_cast<std::size_t>(mode)] = 1;
  for (int x = mode; x < n; ++x) {
    const double next = mass[static_cast<std::size_t>(x)] *
                        (static_cast<double>(n - x) / (x + 1)) * odds;
    if (next == 0) break;
    mass[static_cast<std::size_t>(x) + 1] = next;
    sum += next;
  }
  for (int x = mode; x > 0; --x) {
    const double previous = mass[static_cast<std::size_t>(x)] *
                            (static_cast<double>(x) / (n - x + 1)) / odds;
    if (previous == 0) break;
    mass[static_cast<std::size_t>(x) - 1] = previous;
    sum += previous;
  }
  for (double& m : mass) m /= sum;
}

PathProbabilities::PathProbabilities(const StagePath& path) : path_(path) {}

void PathProbabilities::set_rate(double p) {
  binomial_masses(path_.a, p, mass1_);
  tails(mass1_, upper1_, lower1_);
  if (has_stage2(path_)) {
    binomial_masses(path_.b, p, mass2_);
    tails(mass2_, upper2_, lower2_);
  }
}

double PathProbabilities::at_least(Outcome o) const {
  // A stop at t, below or above the region: every outcome with X1 >= t is
  // at least as extreme (the rest of its own stop, all of stage 2 when t is
  // below, every stop above), and no other.
  if (o.stage == 1) return upper_tail(upper1_, path_.a, o.t);
  // Stage 2: every stop above, and the stage-2 totals from t up.
  double sum = upper_tail(upper1_, path_.a, path_.hi + 1);
  const int first = std::max(path_.lo, o.t - path_.b);
  for (int x = first; x <= path_.hi; ++x) {
    sum += mass1_[static_cast<std::size_t>(x)] * upper_tail(upper2_, path_.b, o.t - x);
  }
  return sum;
}

double PathProbabilities::at_most(Outcome o) const {
  // The mirror of at_least: a stop at t is at least as extreme as every
  // outcome with X1 <= t.
  if (o.stage == 1) return lower_tail(lower1_, path_.a, o.t);
  double sum = lower_tail(lower1_, path_.a, path_.lo - 1);
  const int last = std::min(path_.hi, o.t);
  for (int x = path_.lo; x <= last; ++x) {
    sum += mass1_[static_cast<std::size_t>(x)] * lower_tail(lower2_, path_.b, o.t - x);
  }
  return sum;
}

double log_choose(int n, int k) {
  return std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0);
}

double umvue(const StagePath& path, Outcome o) {
  if (o.stage == 1) return path.a > 0 ? static_cast<double>(o.t) / path.a : kNaN;
  // With no stage-1 patient the stage-2 count alone is observed.
  if (path.a == 0) return path.b > 0 ? static_cast<double>(o.t) / path.b : kNaN;
  // C(a - 1, x - 1) = (x / a) C(a, x): the estimate is a weighted mean of
  // x / a. The terms with t - x outside 0..b are 0 and left out.
  const int first = std::max(path.lo, o.t - path.b);
  const int last = std::min(path.hi, o.t);
  std::vector<double> log_weight;
  double largest = -std::numeric_limits<double>::infinity();
  for (int x = first; x <= last; ++x) {
    log_weight.push_back(log_choose(path.a, x) + log_choose(path.b, o.t - x));
    largest = std::max(largest, log_weight.back());
  }
  double weights = 0, weighted = 0;
  for (int x = first; x <= last; ++x) {
    const double w = std::exp(log_weight[static_cast<std::size_t>(x - first)] - largest);
    weights += w;
    weighted += w * x;
  }
  return weighted / weights / path.a;
}

OutcomeFigures analyse_outcome(const StagePath& path, Outcome o, double p0,
                               double conf_level) {
  check_rates(p0, conf_level);
  const StagePath p = normalised(path);
  if (!is_outcome(p, o)) {
    throw std::invalid_argument("the path cannot end in this outcome");
  }
  PathProbabilities probs(p);
  probs.set_rate(p0);
  return figures_of(p, o, probs.at_least(o), conf_level, probs);
}

std::vector<OutcomeFigures> analyse_every_outcome(const StagePath& path,
                                                  double p0,
                                                  double conf_level) {
  check_rates(p0, conf_level);
  const StagePath p = normalised(path);
  const std::vector<Outcome> outcomes = outcomes_in_order(p);
  PathProbabilities probs(p);
  probs.set_rate(p0);
  std::vector<double> p_values;
  p_values.reserve(outcomes.size());
  for (const Outcome& o : outcomes) p_values.push_back(probs.at_least(o));
  std::vector<OutcomeFigures> out;
  out.reserve(outcomes.size());
  for (std::size_t k = 0; k < outcomes.size(); ++k) {
    out.push_back(figures_of(p, outcomes[k], p_values[k], conf_level, probs));
  }
  return out;
}

}  // namespace inference
}  // namespace tarnwick
