// The figures of a design under scenarios of true rates, against a full
// enumeration of every trial outcome: each stage-1 outcome (x11, x21)
// decides the branch by the design's rules written out here, and the
// stage-2 counts of that branch decide each subgroup's claim. Masses come
// from binomial_oracle.h, not from the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "binomial_oracle.h"
#include "jones_oc.h"
#include "parashar_oc.h"
#include "search_test_support.h"

namespace {

using oracle::real;
using tarnwick::ScenarioFigures;
using tarnwick::StageDesign;

enum class Family { jones, parashar };

// What one trial outcome ends in.
struct Outcome {
  enum Branch { stop, both, alone } branch;
  bool active1;
  bool active2;
  long long patients;
};

// The enumerated figures of one scenario, accumulated outcome by outcome.
struct Enumerated {
  real active1 = 0, active2 = 0, active2_only = 0, any = 0;
  real stop = 0, both = 0, alone = 0, EN = 0;
  void add(const Outcome& o, real p) {
    if (o.active1) active1 += p;
    if (o.active2) active2 += p;
    if (o.active2 && !o.active1) active2_only += p;
    if (o.active1 || o.active2) any += p;
    (o.branch == Outcome::stop ? stop : o.branch == Outcome::both ? both : alone) += p;
    EN += p * o.patients;
  }
};

// Subgroup 1 goes on with subgroup 2 when it reaches r11; otherwise
// subgroup 2 goes on alone when it reaches r21. Stage 1 decides no claim.
Outcome jones_stage1(const StageDesign& d, long long x11, long long x21) {
  const long long stage1 = d.n11 + d.n21;
  if (x11 >= d.r11) return {Outcome::both, false, false, stage1 + d.n12 + d.n22};
  if (x21 >= d.r21) return {Outcome::alone, false, false, stage1 + d.n22s};
  return {Outcome::stop, false, false, stage1};
}

// Subgroup 1 is active at once from r1 on, and the trial ends with no claim
// for subgroup 2; between r11 and r1 - 1 both go on; below r11 subgroup 2
// is decided alone: active at once from r2s on, going on from r21.
Outcome parashar_stage1(const StageDesign& d, long long x11, long long x21) {
  const long long stage1 = d.n11 + d.n21;
  if (x11 >= d.r1) return {Outcome::stop, true, false, stage1};
  if (x11 >= d.r11) return {Outcome::both, false, false, stage1 + d.n12 + d.n22};
  if (x21 >= d.r2s) return {Outcome::stop, false, true, stage1};
  if (x21 >= d.r21) return {Outcome::alone, false, false, stage1 + d.n22s};
  return {Outcome::stop, false, false, stage1};
}

// Every outcome of the trial under (q1, q2). In both families a subgroup
// that goes on is declared active when its responses over both stages
// reach its final boundary: r1 and r2 when both go on, r2s when subgroup 2
// goes on alone.
Enumerated enumerate(Family family, const StageDesign& d, real q1, real q2) {
  Enumerated e;
  for (long long x11 = 0; x11 <= d.n11; ++x11) {
    for (long long x21 = 0; x21 <= d.n21; ++x21) {
      const real p1 = oracle::mass(x11, d.n11, q1) * oracle::mass(x21, d.n21, q2);
      const Outcome o = family == Family::jones ? jones_stage1(d, x11, x21)
                                                : parashar_stage1(d, x11, x21);
      if (o.branch == Outcome::stop) {
        e.add(o, p1);
      } else if (o.branch == Outcome::both) {
        for (long long x12 = 0; x12 <= d.n12; ++x12)
          for (long long x22 = 0; x22 <= d.n22; ++x22) {
            Outcome end = o;
            end.active1 = x11 + x12 >= d.r1;
            end.active2 = x21 + x22 >= d.r2;
            e.add(end, p1 * oracle::mass(x12, d.n12, q1) * oracle::mass(x22, d.n22, q2));
          }
      } else {
        for (long long x22s = 0; x22s <= d.n22s; ++x22s) {
          Outcome end = o;
          end.active2 = x21 + x22s >= d.r2s;
          e.add(end, p1 * oracle::mass(x22s, d.n22s, q2));
        }
      }
    }
  }
  return e;
}

// Asks for a stop at its stop_at-th poll (never at 0), every `interval`
// loop heads, and counts the polls.
using CountingHost = search_tests::ScriptedHost;

tarnwick::ScenarioRun run(Family family, const StageDesign& d, const std::vector<double>& q1,
                          const std::vector<double>& q2, tarnwick::Host& host) {
  return family == Family::jones
             ? tarnwick::jones_scenarios(d, q1.data(), q2.data(), q1.size(), host)
             : tarnwick::parashar_scenarios(d, q1.data(), q2.data(), q1.size(), host);
}

std::vector<ScenarioFigures> computed(Family family, const StageDesign& d,
                                      const std::vector<double>& q1,
                                      const std::vector<double>& q2) {
  CountingHost host;
  const tarnwick::ScenarioRun r = run(family, d, q1, q2, host);
  EXPECT_EQ(r.outcome.status, tarnwick::SearchOutcome::completed) << r.outcome.message;
  return r.rows;
}

struct DesignCase {
  const char* name;
  Family family;
  StageDesign d;  // n11, n21, r11, r21, n12, n22, r1, r2, n22s, r2s
};

void PrintTo(const DesignCase& c, std::ostream* os) { *os << c.name; }

class ScenarioGrid : public ::testing::TestWithParam<DesignCase> {};

// The scenarios: both rates at the edges, each subgroup at a null-like or
// an active rate while the other is not, and rates repeated across the
// list, so that factors shared between scenarios are shared correctly.
const std::vector<double> kQ1 = {0.1, 0.35, 0.1, 0.5, 0, 1, 0.73, 0.35, 1, 0};
const std::vector<double> kQ2 = {0.1, 0.1, 0.45, 0.5, 1, 0, 0.22, 0.45, 1, 0};

TEST_P(ScenarioGrid, EveryFigureIsTheEnumeratedProbability) {
  const DesignCase& c = GetParam();
  const std::vector<ScenarioFigures> rows = computed(c.family, c.d, kQ1, kQ2);
  ASSERT_EQ(rows.size(), kQ1.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("q1 = " + std::to_string(kQ1[i]) + ", q2 = " + std::to_string(kQ2[i]));
    const Enumerated e = enumerate(c.family, c.d, kQ1[i], kQ2[i]);
    const ScenarioFigures& s = rows[i];
    const double tol = 1e-13;
    EXPECT_NEAR(s.prob_active1, static_cast<double>(e.active1), tol);
    EXPECT_NEAR(s.prob_active2, static_cast<double>(e.active2), tol);
    EXPECT_NEAR(s.prob_active2_not1, static_cast<double>(e.active2_only), tol);
    EXPECT_NEAR(s.prob_any, static_cast<double>(e.any), tol);
    EXPECT_NEAR(s.PET, static_cast<double>(e.stop), tol);
    EXPECT_NEAR(s.prob_both, static_cast<double>(e.both), tol);
    EXPECT_NEAR(s.prob_alone, static_cast<double>(e.alone), tol);
    EXPECT_NEAR(s.EN, static_cast<double>(e.EN), 1e-11);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Designs, ScenarioGrid,
    ::testing::Values(
        DesignCase{"jones_every_branch", Family::jones, {6, 5, 2, 1, 7, 6, 4, 3, 8, 4}},
        // r11 = 0: both always go on; r21 > n21 could not matter then.
        DesignCase{"jones_both_always", Family::jones, {4, 3, 0, 4, 5, 5, 3, 2, 6, 3}},
        // r21 > n21: subgroup 2 never goes on alone; r2s beyond any count.
        DesignCase{"jones_never_alone", Family::jones, {5, 3, 3, 4, 4, 6, 5, 4, 5, 20}},
        DesignCase{"parashar_every_branch", Family::parashar,
                   {6, 5, 1, 2, 6, 7, 4, 5, 6, 3}},
        // r1 > n11 and r2s > n21: stage 1 declares no subgroup active.
        DesignCase{"parashar_no_stage1_claim", Family::parashar,
                   {4, 4, 2, 1, 6, 5, 6, 4, 7, 6}},
        // r11 >= r1: both never go on; subgroup 1 is decided at stage 1.
        DesignCase{"parashar_never_both", Family::parashar,
                   {5, 4, 3, 1, 3, 3, 3, 2, 5, 3}}),
    [](const ::testing::TestParamInfo<DesignCase>& info) {
      return std::string(info.param.name);
    });

// A rate outside [0, 1] is reported by the distribution function with the
// calculators' text, whichever subgroup it belongs to and wherever it
// stands in the list.
TEST(ScenarioRates, OutsideTheUnitIntervalIsReportedByPbinom) {
  const std::string text = "SCYTHE_INVALID ARGUMENT in distributions.h, pbinom, " +
                           std::to_string(PBINOM_RATE_CHECK_LINE) +
                           ": p not in [0,1]!";
  const StageDesign d{6, 5, 2, 1, 7, 6, 4, 3, 8, 4};
  struct Case { std::vector<double> q1, q2; };
  const Case cases[] = {{{0.2, 1.5}, {0.2, 0.2}}, {{0.2, 0.2}, {0.2, -0.1}}};
  for (Family family : {Family::jones, Family::parashar}) {
    for (const Case& c : cases) {
      CountingHost host;
      const tarnwick::ScenarioRun r = run(family, d, c.q1, c.q2, host);
      EXPECT_EQ(r.outcome.status, tarnwick::SearchOutcome::failed);
      EXPECT_EQ(std::string(r.outcome.message), text);
      EXPECT_TRUE(r.rows.empty());
    }
  }
}

// Many rates: 40 distinct rates of subgroup 1 and 30 of subgroup 2, each
// repeated, as a grid hands them over.
std::vector<double> repeated_rates(int distinct, int times, bool blocks) {
  std::vector<double> q;
  for (int t = 0; t < times; ++t)
    for (int i = 0; i < distinct; ++i) q.push_back((i + 0.5) / distinct);
  if (blocks) std::sort(q.begin(), q.end());
  return q;
}

// The host is asked before every rate's factors are evaluated, however
// seldom it wants to be asked at loop heads, so that many slow rates stop
// within the host's own interval.
TEST(ScenarioPoll, AsksBeforeEveryRatesFactors) {
  const StageDesign d{6, 5, 2, 1, 7, 6, 4, 3, 8, 4};
  const std::vector<double> q1 = repeated_rates(40, 30, false);
  const std::vector<double> q2 = repeated_rates(30, 40, true);
  for (Family family : {Family::jones, Family::parashar}) {
    CountingHost host(0, INT_MAX);
    const tarnwick::ScenarioRun r = run(family, d, q1, q2, host);
    EXPECT_EQ(r.outcome.status, tarnwick::SearchOutcome::completed);
    EXPECT_EQ(r.rows.size(), q1.size());
    EXPECT_GE(host.polls(), 40 + 30);
  }
}

// A stop asked at any poll, while the factors are evaluated or while the
// scenarios are combined, ends the run at once: by the host's reason,
// without rows, and the host is asked no more.
TEST(ScenarioPoll, AStopAtAnyPollEndsTheRunWithoutRows) {
  const StageDesign d{6, 5, 2, 1, 7, 6, 4, 3, 8, 4};
  const std::vector<double> q1 = repeated_rates(40, 30, false);
  const std::vector<double> q2 = repeated_rates(30, 40, true);
  for (Family family : {Family::jones, Family::parashar}) {
    CountingHost all(0, 16);
    ASSERT_EQ(run(family, d, q1, q2, all).rows.size(), q1.size());
    const long polls = all.polls();
    // The last polls come while the scenarios are combined.
    ASSERT_GT(polls, 70 + 2);
    for (long stop_at : {1L, 2L, 35L, 71L, polls - 1, polls}) {
      for (auto reason : {tarnwick::StopRequest::interrupt, tarnwick::StopRequest::host_error}) {
        SCOPED_TRACE("stop at poll " + std::to_string(stop_at));
        CountingHost host(stop_at, 16, reason);
        const tarnwick::ScenarioRun r = run(family, d, q1, q2, host);
        EXPECT_EQ(r.outcome.status, reason == tarnwick::StopRequest::interrupt
                                        ? tarnwick::SearchOutcome::interrupted
                                        : tarnwick::SearchOutcome::host_error);
        EXPECT_TRUE(r.rows.empty());
        EXPECT_EQ(host.polls(), stop_at);
      }
    }
  }
}

}  // namespace
