// The path arithmetic of the inference after a trial, without R: binomial
// masses against a direct log-space formula, the ordering's two tails
// against each other, and the roots at the largest sizes served. The R
// tests check the figures against full enumeration of small designs.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "adapted_inference.h"
#include "stagewise_inference.h"

namespace {

namespace inf = tarnwick::inference;

// b(x; n, p) from its logarithm, term by term.
double direct_mass(int n, int x, double p) {
  return std::exp(std::lgamma(n + 1.0) - std::lgamma(x + 1.0) - std::lgamma(n - x + 1.0) +
                  x * std::log(p) + (n - x) * std::log1p(-p));
}

TEST(BinomialMasses, AgreeWithTheLogFormulaUpTo1000Patients) {
  std::vector<double> mass;
  for (int n : {0, 1, 7, 300, 1000}) {
    for (double p : {1e-9, 0.013, 0.3, 0.5, 0.97, 1 - 1e-9}) {
      inf::binomial_masses(n, p, mass);
      double sum = 0;
      for (int x = 0; x <= n; ++x) {
        sum += mass[x];
        const double expected = direct_mass(n, x, p);
        // The log formula itself loses about 1e-13 at n = 1000.
        if (expected > 1e-290) {
          EXPECT_NEAR(mass[x] / expected, 1, 1e-11) << "n " << n << " p " << p << " x " << x;
        }
      }
      EXPECT_NEAR(sum, 1, 1e-14) << "n " << n << " p " << p;
    }
  }
  inf::binomial_masses(5, 0.0, mass);
  EXPECT_EQ(mass, (std::vector<double>{1, 0, 0, 0, 0, 0}));
  inf::binomial_masses(5, 1.0, mass);
  EXPECT_EQ(mass, (std::vector<double>{0, 0, 0, 0, 0, 1}));
}

// Paths of every shape: both early stops, no stop above (a Simon-type
// subgroup), a region that starts at 0, an empty stage 2, one stage, and
// regions that normalisation has to clamp.
const std::vector<inf::StagePath> kPaths = {
    {10, 2, 5, 12, 7}, {10, 2, 10, 19, 6}, {6, 0, 6, 4, 3},  {8, 3, 5, 0, 4},
    {9, 4, 3, 0, 4},   {9, 0, -1, 0, 0},   {5, 7, 20, 3, 9}, {0, 0, 0, 6, 2}};

TEST(PathProbabilities, AtMostIsOneMinusAtLeastOfTheNextOutcome) {
  for (const inf::StagePath& raw : kPaths) {
    const inf::StagePath path = inf::normalised(raw);
    const std::vector<inf::Outcome> order = inf::outcomes_in_order(path);
    inf::PathProbabilities probs(path);
    for (double p : {0.0, 0.07, 0.5, 0.93, 1.0}) {
      probs.set_rate(p);
      EXPECT_DOUBLE_EQ(probs.at_least(order.front()), 1);
      EXPECT_NEAR(probs.at_most(order.back()), 1, 1e-15);
      for (std::size_t k = 0; k + 1 < order.size(); ++k) {
        EXPECT_NEAR(probs.at_most(order[k]) + probs.at_least(order[k + 1]), 1, 1e-14)
            << "path a " << raw.a << " lo " << raw.lo << " outcome " << k << " p " << p;
      }
    }
  }
}

TEST(PathOutcomes, NormalisationKeepsEveryDecision) {
  struct Case {
    inf::StagePath path;
    int outcomes;
    int active;  // outcomes declared active
  };
  const std::vector<Case> cases = {
      {{10, 2, 5, 12, 7}, 2 + 16 + 5, 5 + 11},  // t 7..17 after stage 2
      {{9, 4, 3, 0, 4}, 10, 6},                  // one stage, active from 4
      {{9, 0, -1, 0, 0}, 10, 10},                // boundary 0: all active
      {{5, 7, 20, 3, 9}, 6, 0},                  // the region lies above 5
      {{4, 9, 3, 0, 9}, 5, 1},                   // lo beyond a: only x > hi
  };
  for (const Case& c : cases) {
    const inf::StagePath path = inf::normalised(c.path);
    const std::vector<inf::OutcomeFigures> rows = inf::analyse_every_outcome(path, 0.2, 0.9);
    EXPECT_EQ(static_cast<int>(rows.size()), c.outcomes) << "a " << c.path.a;
    int active = 0;
    for (const inf::OutcomeFigures& f : rows) active += f.active ? 1 : 0;
    EXPECT_EQ(active, c.active) << "a " << c.path.a;
  }
  EXPECT_THROW(inf::normalised({-1, 0, 0, 3, 1}), std::invalid_argument);
  EXPECT_THROW(inf::analyse_outcome({10, 2, 5, 12, 7}, {1, 3}, 0.2, 0.9),
               std::invalid_argument);
  EXPECT_THROW(inf::analyse_outcome({10, 2, 5, 12, 7}, {2, 1}, 0.2, 0.9),
               std::invalid_argument);
}

// At 500 + 500 patients every limit still solves its equation to 1e-10 in
// the rate: the tail probability crosses its level between the limit minus
// and plus 1e-10. The UMVUE stays finite and within the region over a.
TEST(AnalyseOutcome, LimitsAreExactAtTheLargestSizes) {
  const inf::StagePath path{500, 60, 140, 500, 230};
  const double conf_level = 0.9;
  const double tail = (1 - conf_level) / 2;
  inf::PathProbabilities probs(path);
  auto at_least = [&](inf::Outcome o, double p) {
    probs.set_rate(p);
    return probs.at_least(o);
  };
  auto at_most = [&](inf::Outcome o, double p) {
    probs.set_rate(p);
    return probs.at_most(o);
  };
  for (inf::Outcome o : std::vector<inf::Outcome>{{1, 30}, {2, 61}, {2, 200}, {2, 639}, {1, 400}}) {
    const inf::OutcomeFigures f = inf::analyse_outcome(path, o, 0.1, conf_level);
    EXPECT_LT(at_least(o, f.conf_low - 1e-10), tail);
    EXPECT_GT(at_least(o, f.conf_low + 1e-10), tail);
    // The median-unbiased estimate is the midpoint of the rates where
    // at_least and at_most are 1/2, each found here by plain bisection.
    auto bisect = [](auto rises_past_half) {
      double lo = 0, hi = 1;
      for (int step = 0; step < 60; ++step) {
        const double mid = (lo + hi) / 2;
        (rises_past_half(mid) ? hi : lo) = mid;
      }
      return (lo + hi) / 2;
    };
    const double median_low = bisect([&](double p) { return at_least(o, p) > 0.5; });
    const double median_high = bisect([&](double p) { return at_most(o, p) < 0.5; });
    EXPECT_NEAR(f.median_unbiased, (median_low + median_high) / 2, 1e-10);
    EXPECT_GT(at_most(o, f.conf_high - 1e-10), tail);
    EXPECT_LT(at_most(o, f.conf_high + 1e-10), tail);
    EXPECT_TRUE(std::isfinite(f.umvue));
    if (o.stage == 2) {
      EXPECT_GE(f.umvue, 60.0 / 500);
      EXPECT_LE(f.umvue, 140.0 / 500);
    }
  }
}

// A stage 2 run with its planned size is the planned analysis: the same
// p-value to the last bit (the same tails pick k* = x2), the limits within
// their two tolerances.
TEST(AnalyseRun, WithThePlannedSizeIsThePlannedAnalysis) {
  const inf::StagePath path{40, 8, 20, 110, 30};
  for (int x1 : {8, 13, 20}) {
    for (int x2 : {0, 9, 17, 110}) {
      const inf::OutcomeFigures planned =
          inf::analyse_outcome(path, {2, x1 + x2}, 0.2, 0.9);
      const inf::OutcomeFigures run = inf::analyse_run(path, {x1, 110, x2}, 0.2, 0.9);
      EXPECT_EQ(run.p_value, planned.p_value);
      EXPECT_EQ(run.active, planned.active);
      EXPECT_EQ(run.patients, planned.patients);
      EXPECT_NEAR(run.conf_low, planned.conf_low, 1e-12);
      EXPECT_NEAR(run.conf_high, planned.conf_high, 1e-12);
      EXPECT_NEAR(run.median_unbiased, planned.median_unbiased, 1e-12);
      EXPECT_TRUE(std::isnan(run.umvue));
    }
  }
}

// One response among 110 at p0 = 0.3 has conditional error 1 - 9e-18,
// which is 1 in a double: a stage 2 of no patients must not reach it, so
// x1 = 5 of s = 6 is not declared active.
TEST(AnalyseRun, AnErrorJustBelowOneIsNotTakenForOne) {
  const inf::StagePath path{20, 4, 20, 110, 6};
  const inf::OutcomeFigures run = inf::analyse_run(path, {5, 0, 0}, 0.3, 0.95);
  EXPECT_FALSE(run.active);
  const inf::OutcomeFigures one = inf::analyse_run(path, {5, 1, 1}, 0.3, 0.95);
  EXPECT_TRUE(one.active);
}

TEST(AnalyseRun, RefusesARunOutsideThePath) {
  const inf::StagePath path{10, 2, 6, 8, 7};
  EXPECT_THROW(inf::analyse_run(path, {1, 8, 0}, 0.2, 0.9), std::invalid_argument);
  EXPECT_THROW(inf::analyse_run(path, {7, 8, 0}, 0.2, 0.9), std::invalid_argument);
  EXPECT_THROW(inf::analyse_run(path, {3, 4, 5}, 0.2, 0.9), std::invalid_argument);
  EXPECT_THROW(inf::analyse_run(path, {3, -1, 0}, 0.2, 0.9), std::invalid_argument);
  EXPECT_THROW(inf::analyse_run({10, 4, 3, 8, 7}, {3, 4, 1}, 0.2, 0.9),
               std::invalid_argument);
}

}  // namespace
