// The probability calculators as the built library exports them, called by
// their decorated names through include/tarnwick.h, and the .C entry points
// that evaluate one design, called as R calls them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "binomial_oracle.h"
#include "tarnwick.h"
#include "tarnwick_entries.h"

namespace {

constexpr unsigned int kMax = 4294967295u;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

enum class Fn {
  PET_jones, EN1_jones, EN2_jones, R1_jones, R2_jones, R3_jones,
  EN1_parashar, EN2_parashar, R1_parashar, R2_parashar, R3_parashar
};

const char* name_of(Fn fn) {
  switch (fn) {
    case Fn::PET_jones: return "PET_calc_jones";
    case Fn::EN1_jones: return "EN1_sum_calc_jones";
    case Fn::EN2_jones: return "EN2_sum_calc_jones";
    case Fn::R1_jones: return "R1_calc_jones";
    case Fn::R2_jones: return "R2_calc_jones";
    case Fn::R3_jones: return "R3_calc_jones";
    case Fn::EN1_parashar: return "EN1_sum_calc_parashar";
    case Fn::EN2_parashar: return "EN2_sum_calc_parashar";
    case Fn::R1_parashar: return "R1_calc_parashar";
    case Fn::R2_parashar: return "R2_calc_parashar";
    case Fn::R3_parashar: return "R3_calc_parashar";
  }
  return "?";
}

bool is_pair(Fn fn) {
  return fn == Fn::R1_jones || fn == Fn::R2_jones || fn == Fn::R3_jones ||
         fn == Fn::R1_parashar || fn == Fn::R2_parashar || fn == Fn::R3_parashar;
}

std::vector<double> elements(const scythe::Matrix<double>& m) {
  // The searches rely on a 1 x 2 result whose two elements read in bounds.
  EXPECT_EQ(m.rows(), 1u);
  EXPECT_EQ(m.cols(), 2u);
  return {m(0), m(1)};
}

// Calls the exported function with the integer arguments `n` in declaration
// order, then pa (the only rate of the scalar functions) and pb.
std::vector<double> call(Fn fn, const std::vector<unsigned int>& n, double pa,
                         double pb) {
  switch (fn) {
    case Fn::PET_jones: return {PET_calc_jones(n[0], n[1], n[2], n[3], pa)};
    case Fn::EN1_jones: return {EN1_sum_calc_jones(n[0], n[1], n[2], pa)};
    case Fn::EN2_jones: return {EN2_sum_calc_jones(n[0], n[1], n[2], n[3], pa)};
    case Fn::R1_jones: return elements(R1_calc_jones(n[0], n[1], n[2], n[3], pa, pb));
    case Fn::R2_jones:
      return elements(R2_calc_jones(n[0], n[1], n[2], n[3], n[4], n[5], n[6], pa, pb));
    case Fn::R3_jones:
      return elements(R3_calc_jones(n[0], n[1], n[2], n[3], n[4], n[5], pa, pb));
    case Fn::EN1_parashar: return {EN1_sum_calc_parashar(n[0], n[1], n[2], pa)};
    case Fn::EN2_parashar: return {EN2_sum_calc_parashar(n[0], n[1], n[2], pa)};
    case Fn::R1_parashar:
      return elements(R1_calc_parashar(n[0], n[1], n[2], n[3], pa, pb));
    case Fn::R2_parashar:
      return elements(R2_calc_parashar(n[0], n[1], n[2], n[3], n[4], n[5], pa, pb));
    case Fn::R3_parashar:
      return elements(R3_calc_parashar(n[0], n[1], n[2], n[3], n[4], n[5], pa, pb));
  }
  return {};
}

// What each function's value means, by enumeration of the outcomes.
std::vector<oracle::real> enumerated(Fn fn, const std::vector<unsigned int>& u,
                                     double pa, double pb) {
  using namespace oracle;
  std::vector<long long> n(u.begin(), u.end());
  switch (fn) {
    case Fn::PET_jones:  // n11, n21, r11, r21
      return {at_most(n[2] - 1, n[0], pa) * at_most(n[3] - 1, n[1], pa)};
    case Fn::EN1_jones:  // n11, r11, n21
      return {at_least(n[1], n[0], pa)};
    case Fn::EN2_jones:  // n21, r21, n11, r11
      return {at_most(n[3] - 1, n[2], pa) * at_least(n[1], n[0], pa)};
    case Fn::R1_jones:  // n11, n12, r11, r1
      return {jones_pass(n[0], n[1], n[2], n[3], pa),
              jones_pass(n[0], n[1], n[2], n[3], pb)};
    case Fn::R2_jones: {  // n11, n21, n12, n22, r11, r2, r1
      const real A = passes_then_below(n[0], n[2], n[4], n[6], pa);
      auto G = [&](real p) {
        return prob2(n[1], n[3], p, [&](long long a, long long b) { return a + b >= n[5]; });
      };
      return {G(pa) * A, G(pb) * A};
    }
    case Fn::R3_jones: {  // n11, n21, n22s, r11, r21, r2s
      const real g = at_most(n[3] - 1, n[0], pa);
      return {g * jones_pass(n[1], n[2], n[4], n[5], pa),
              g * jones_pass(n[1], n[2], n[4], n[5], pb)};
    }
    case Fn::EN1_parashar:  // n, lo, hi
    case Fn::EN2_parashar:
      return {prob(n[0], pa, [&](long long x) { return x >= n[1] && x < n[2]; })};
    case Fn::R1_parashar:  // n11, n12, r11, r1
      return {parashar_pass(n[0], n[1], n[2], n[3], pa),
              parashar_pass(n[0], n[1], n[2], n[3], pb)};
    case Fn::R2_parashar: {  // n11, n12, N2, r11, r2, r1
      const real A = passes_then_below(n[0], n[1], n[3], n[5], pa);
      return {at_least(n[4], n[2], pa) * A, at_least(n[4], n[2], pb) * A};
    }
    case Fn::R3_parashar: {  // n11, n21, n22s, r11, r21, r2s
      const real g = at_most(n[3] - 1, n[0], pa);
      return {g * parashar_pass(n[1], n[2], n[4], n[5], pa),
              g * parashar_pass(n[1], n[2], n[4], n[5], pb)};
    }
  }
  return {};
}

std::string describe(Fn fn, const std::vector<unsigned int>& n, double pa,
                     double pb) {
  std::string s = std::string(name_of(fn)) + "(";
  for (unsigned int v : n) s += std::to_string(v) + ", ";
  s += std::to_string(pa);
  if (is_pair(fn)) s += ", " + std::to_string(pb);
  return s + ")";
}

// ---------------------------------------------------------------------------
// Values. Every row is compared with enumeration when its counts are small;
// `expected`, where given, holds the worked value or one derived by hand
// (for counts too large to enumerate).

struct ValueCase {
  Fn fn;
  std::vector<unsigned int> n;
  double pa;
  double pb;
  std::vector<double> expected;
  double tolerance;  // for `expected`; worked values are given to 5 digits
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << describe(c.fn, c.n, c.pa, c.pb); }

class CalculatorValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(CalculatorValue, MatchesWorkedValueAndEnumeration) {
  const ValueCase& c = GetParam();
  SCOPED_TRACE(describe(c.fn, c.n, c.pa, c.pb));
  const std::vector<double> got = call(c.fn, c.n, c.pa, c.pb);
  ASSERT_EQ(got.size(), is_pair(c.fn) ? 2u : 1u);

  if (!c.expected.empty()) {
    ASSERT_EQ(c.expected.size(), got.size());
    for (std::size_t k = 0; k < got.size(); ++k)
      EXPECT_NEAR(got[k], c.expected[k], c.tolerance) << "element " << k;
  }
  bool small = true;
  for (unsigned int v : c.n) small = small && v <= 1000;
  if (small) {
    const std::vector<oracle::real> want = enumerated(c.fn, c.n, c.pa, c.pb);
    for (std::size_t k = 0; k < got.size(); ++k)
      EXPECT_NEAR(got[k], static_cast<double>(want[k]), 1e-12) << "element " << k;
  }
}

std::string value_case_name(const ::testing::TestParamInfo<ValueCase>& info) {
  return std::string(name_of(info.param.fn)) + "_" + std::to_string(info.index);
}

const double worked = 5e-6;  // the worked values are rounded
const double exact = 1e-12;

INSTANTIATE_TEST_SUITE_P(
    JonesStage, CalculatorValue,
    ::testing::Values(
        // One design: the three branches sum to 1.
        ValueCase{Fn::PET_jones, {3, 4, 2, 1}, 0.3, 0, {0.1882384}, exact},
        ValueCase{Fn::EN1_jones, {3, 2, 4}, 0.3, 0, {0.216}, exact},
        ValueCase{Fn::EN2_jones, {4, 1, 3, 2}, 0.3, 0, {0.5957616}, exact},
        // r11 = 0: subgroup 1 always passes.
        ValueCase{Fn::PET_jones, {3, 4, 0, 2}, 0.3, 0, {0}, exact},
        ValueCase{Fn::EN2_jones, {4, 1, 3, 0}, 0.3, 0, {0}, exact},
        ValueCase{Fn::EN1_jones, {3, 0, 4}, 0.3, 0, {1}, exact},
        // r11 > n11, and r21 > n21 with r11 >= 1.
        ValueCase{Fn::EN1_jones, {3, 4, 2}, 0.3, 0, {0}, exact},
        ValueCase{Fn::PET_jones, {3, 4, 4, 2}, 0.3, 0, {}, 0},
        ValueCase{Fn::EN2_jones, {4, 5, 3, 2}, 0.3, 0, {0}, exact},
        ValueCase{Fn::PET_jones, {3, 4, 2, 5}, 0.3, 0, {}, 0},
        // p = 0 and p = 1.
        ValueCase{Fn::PET_jones, {3, 4, 2, 1}, 0, 0, {1}, exact},
        ValueCase{Fn::EN1_jones, {3, 0, 4}, 0, 0, {1}, exact},
        ValueCase{Fn::EN1_jones, {3, 1, 4}, 0, 0, {0}, exact},
        ValueCase{Fn::PET_jones, {3, 4, 4, 5}, 1, 0, {1}, exact},
        ValueCase{Fn::PET_jones, {3, 4, 3, 5}, 1, 0, {0}, exact},
        // No stage-1 patients: the trial always stops.
        ValueCase{Fn::PET_jones, {0, 0, 1, 1}, 0.7, 0, {1}, exact},
        ValueCase{Fn::PET_jones, {0, 0, 1, 1}, 0, 0, {1}, exact},
        ValueCase{Fn::PET_jones, {0, 0, 1, 1}, 1, 0, {1}, exact},
        // 32-bit extremes: lower sums up to 4294967294 over a small count,
        // upper sums that end at a count of 4294967295.
        ValueCase{Fn::PET_jones, {3, 2, kMax, kMax}, 0.3, 0, {1}, exact},
        ValueCase{Fn::EN1_jones, {kMax, kMax - 5, 0}, 1, 0, {1}, exact},
        ValueCase{Fn::EN1_jones, {kMax, kMax - 5, 0}, 0, 0, {0}, exact},
        ValueCase{Fn::EN2_jones, {kMax, kMax - 5, 3, 4}, 1, 0, {1}, exact}),
    value_case_name);

INSTANTIATE_TEST_SUITE_P(
    JonesRejection, CalculatorValue,
    ::testing::Values(
        ValueCase{Fn::R1_jones, {3, 3, 1, 4}, 0.3, 0.5, {0.07047, 0.34375}, worked},
        ValueCase{Fn::R2_jones, {3, 4, 3, 2, 1, 3, 4}, 0.3, 0.5,
                  {0.1499698557, 0.3849103125}, 1e-10},
        ValueCase{Fn::R3_jones, {3, 4, 3, 2, 1, 3}, 0.3, 0.5,
                  {0.2716150752, 0.60025}, 1e-10},
        // r1 <= r11: both elements are P(X11 >= r11); n12 = 0.
        ValueCase{Fn::R1_jones, {4, 3, 2, 1}, 0.3, 0.6, {}, 0},
        ValueCase{Fn::R1_jones, {4, 0, 1, 3}, 0.3, 0.6, {}, 0},
        ValueCase{Fn::R1_jones, {3, 3, 4, 1}, 0.3, 0.5, {0, 0}, exact},
        // r2 = 0: both elements are A; r11 > n11: both 0.
        ValueCase{Fn::R2_jones, {3, 4, 3, 2, 1, 0, 4}, 0.3, 0.5, {0.58653, 0.58653}, worked},
        ValueCase{Fn::R2_jones, {3, 4, 3, 2, 4, 3, 4}, 0.3, 0.5, {0, 0}, exact},
        // r11 = 0 and r21 > n21 in R3; r2s <= r21.
        ValueCase{Fn::R3_jones, {3, 4, 3, 0, 1, 3}, 0.3, 0.5, {0, 0}, exact},
        ValueCase{Fn::R3_jones, {3, 4, 3, 2, 5, 3}, 0.3, 0.5, {0, 0}, exact},
        ValueCase{Fn::R3_jones, {3, 4, 3, 2, 2, 1}, 0.3, 0.5, {}, 0},
        ValueCase{Fn::R1_jones, {6, 5, 2, 5}, 0.25, 0.25, {}, 0},
        ValueCase{Fn::R2_jones, {5, 4, 3, 6, 2, 4, 4}, 0.4, 0.4, {}, 0},
        ValueCase{Fn::R3_jones, {5, 4, 6, 2, 1, 5}, 0.35, 0.35, {}, 0},
        // 32-bit extremes: sums from 4294967290 up to a count of 4294967295.
        // With p = 1 only i = n has mass and r1 = 0 makes every factor 1.
        ValueCase{Fn::R1_jones, {kMax, 0, kMax - 5, 0}, 1, 0, {1, 0}, exact},
        ValueCase{Fn::R2_jones, {kMax, 0, 0, 0, kMax - 5, 0, kMax}, 1, 1, {0, 0}, exact},
        ValueCase{Fn::R3_jones, {3, kMax, 0, 4, kMax - 5, 0}, 1, 1, {1, 1}, exact}),
    value_case_name);

INSTANTIATE_TEST_SUITE_P(
    ParasharExpectedSize, CalculatorValue,
    ::testing::Values(
        ValueCase{Fn::EN1_parashar, {5, 0, 6}, 0.37, 0, {1}, exact},
        ValueCase{Fn::EN2_parashar, {3, 2, 10}, 0.5, 0, {0.5}, exact},
        ValueCase{Fn::EN1_parashar, {4, 0, 2}, 0, 0, {1}, exact},
        ValueCase{Fn::EN1_parashar, {4, 1, 3}, 0, 0, {0}, exact},
        ValueCase{Fn::EN2_parashar, {4, 2, 5}, 1, 0, {1}, exact},
        ValueCase{Fn::EN2_parashar, {4, 2, 4}, 1, 0, {0}, exact},
        ValueCase{Fn::EN1_parashar, {0, 0, 1}, 0.3, 0, {1}, exact},
        ValueCase{Fn::EN2_parashar, {7, 2, 5}, 0.45, 0, {}, 0},
        // A window up to 4294967294 over 5 patients, and one over the
        // largest count (p = 1 puts all mass on x = n, outside the window).
        ValueCase{Fn::EN1_parashar, {5, 0, kMax}, 0.3, 0, {1}, exact},
        ValueCase{Fn::EN2_parashar, {kMax, kMax - 5, kMax}, 1, 0, {0}, exact}),
    value_case_name);

INSTANTIATE_TEST_SUITE_P(
    ParasharRejection, CalculatorValue,
    ::testing::Values(
        ValueCase{Fn::R1_parashar, {2, 2, 1, 2}, 0.5, 1, {0.625, 1}, exact},
        ValueCase{Fn::R2_parashar, {2, 2, 3, 1, 2, 2}, 0.5, 1, {0.0625, 0.125}, exact},
        ValueCase{Fn::R3_parashar, {2, 2, 2, 1, 1, 2}, 0.5, 1, {0.15625, 0.25}, exact},
        ValueCase{Fn::R1_parashar, {3, 3, 1, 4}, 0.3, 0.5, {0.07047, 0.34375}, worked},
        // r11 = r1: the sum is empty, both elements are P(X11 >= 3).
        ValueCase{Fn::R1_parashar, {5, 5, 3, 3}, 0.5, 0.5, {0.5, 0.5}, exact},
        ValueCase{Fn::R2_parashar, {2, 2, 3, 3, 2, 4}, 0.5, 0.7, {0, 0}, exact},
        ValueCase{Fn::R1_parashar, {0, 3, 1, 2}, 0.4, 0.6, {0, 0}, exact},
        ValueCase{Fn::R1_parashar, {3, 3, 1, 2}, 0, 1, {0, 1}, exact},
        ValueCase{Fn::R1_parashar, {3, 3, 1, 7}, 0, 1, {0, 0}, exact},
        ValueCase{Fn::R1_parashar, {6, 4, 2, 5}, 0.3, 0.3, {}, 0},
        ValueCase{Fn::R2_parashar, {6, 4, 7, 2, 3, 5}, 0.3, 0.3, {}, 0},
        ValueCase{Fn::R3_parashar, {5, 6, 4, 2, 2, 4}, 0.3, 0.55, {}, 0},
        ValueCase{Fn::R3_parashar, {5, 6, 4, 2, 2, 4}, 0.4, 0.4, {}, 0},
        // 32-bit extremes. With p = 1 all mass sits at x = n: the end term
        // 1 - F(n - 1; n, 1) is 1; with p = 0 everything is 0.
        ValueCase{Fn::R1_parashar, {kMax, 0, kMax - 5, kMax}, 1, 0, {1, 0}, exact},
        ValueCase{Fn::R2_parashar, {kMax, 0, kMax, kMax - 5, kMax, kMax}, 1, 1, {0, 0}, exact},
        ValueCase{Fn::R3_parashar, {3, kMax, 0, 4, kMax - 5, kMax}, 1, 1, {1, 1}, exact}),
    value_case_name);

// ---------------------------------------------------------------------------
// Relations between the functions, over a grid of small designs.

TEST(JonesIdentities, BranchProbabilitiesSumToOne) {
  for (unsigned int n11 = 0; n11 <= 4; ++n11)
    for (unsigned int n21 = 0; n21 <= 4; ++n21)
      for (unsigned int r11 = 0; r11 <= n11 + 1; ++r11)
        for (unsigned int r21 = 0; r21 <= n21 + 1; ++r21)
          for (double p : {0.0, 0.3, 0.5, 1.0}) {
            const double total = PET_calc_jones(n11, n21, r11, r21, p) +
                                 EN1_sum_calc_jones(n11, r11, n21, p) +
                                 EN2_sum_calc_jones(n21, r21, n11, r11, p);
            EXPECT_NEAR(total, 1, 1e-13)
                << n11 << " " << n21 << " " << r11 << " " << r21 << " " << p;
          }
}

TEST(JonesIdentities, RejectionAndBelowAddUpToPassingStageOne) {
  // R1[0] + A = P(X11 >= r11) = EN1_sum_calc_jones, where A is what R2
  // returns with r2 = 0 (then G = 1 under both rates).
  for (unsigned int n11 = 0; n11 <= 4; ++n11)
    for (unsigned int n12 = 0; n12 <= 3; ++n12)
      for (unsigned int r11 = 0; r11 <= n11 + 1; ++r11)
        for (unsigned int r1 = 0; r1 <= n11 + n12 + 1; ++r1) {
          const double pa = 0.35, pb = 0.6;
          const std::vector<double> R1 = call(Fn::R1_jones, {n11, n12, r11, r1}, pa, pb);
          const std::vector<double> A =
              call(Fn::R2_jones, {n11, 2, n12, 1, r11, 0, r1}, pa, pb);
          EXPECT_EQ(A[0], A[1]);
          EXPECT_NEAR(R1[0] + A[0], EN1_sum_calc_jones(n11, r11, 2, pa), 1e-13)
              << n11 << " " << n12 << " " << r11 << " " << r1;
        }
}

TEST(JonesIdentities, AloneBranchWithoutStageTwoBarIsEN2) {
  // r2s <= r21: stage 1 decides, so R3[0] is the alone-branch probability.
  for (unsigned int r21 = 1; r21 <= 5; ++r21)
    for (unsigned int r2s = 0; r2s <= r21; ++r2s) {
      const std::vector<double> R3 = call(Fn::R3_jones, {4, 4, 3, 2, r21, r2s}, 0.3, 0.5);
      EXPECT_NEAR(R3[0], EN2_sum_calc_jones(4, r21, 4, 2, 0.3), 1e-13);
    }
}

TEST(ParasharIdentities, RejectionAndBelowAddUpToPassingStageOne) {
  for (unsigned int n11 = 0; n11 <= 4; ++n11)
    for (unsigned int n12 = 0; n12 <= 3; ++n12)
      for (unsigned int r11 = 1; r11 <= n11 + 1; ++r11)
        for (unsigned int r1 = r11; r1 <= n11 + n12 + 1; ++r1) {
          const double pa = 0.35;
          const std::vector<double> R1 = call(Fn::R1_parashar, {n11, n12, r11, r1}, pa, 0.6);
          const std::vector<double> A =
              call(Fn::R2_parashar, {n11, n12, 0, r11, 0, r1}, pa, 0.6);
          EXPECT_NEAR(R1[0] + A[0],
                      static_cast<double>(oracle::at_least(r11, n11, pa)), 1e-13)
              << n11 << " " << n12 << " " << r11 << " " << r1;
        }
}

TEST(ParasharIdentities, BothExpectedSizeTermsAreOneComputation) {
  for (unsigned int n = 0; n <= 5; ++n)
    for (unsigned int lo = 0; lo <= n + 1; ++lo)
      for (unsigned int hi = 0; hi <= n + 2; ++hi)
        EXPECT_EQ(EN1_sum_calc_parashar(n, lo, hi, 0.45),
                  EN2_sum_calc_parashar(n, lo, hi, 0.45));
}

TEST(PairIdentities, EqualRatesGiveEqualElements) {
  struct Row { Fn fn; std::vector<unsigned int> n; };
  const Row rows[] = {
      {Fn::R1_jones, {5, 4, 2, 4}},          {Fn::R2_jones, {5, 4, 3, 6, 2, 4, 4}},
      {Fn::R3_jones, {5, 4, 6, 2, 1, 5}},    {Fn::R1_parashar, {5, 4, 2, 4}},
      {Fn::R2_parashar, {5, 4, 7, 2, 4, 5}}, {Fn::R3_parashar, {5, 4, 6, 2, 1, 5}}};
  for (const Row& row : rows)
    for (double p : {0.0, 0.15, 0.5, 0.85, 1.0}) {
      const std::vector<double> got = call(row.fn, row.n, p, p);
      EXPECT_EQ(got[0], got[1]) << describe(row.fn, row.n, p, p);
    }
}

// ---------------------------------------------------------------------------
// Rates outside [0, 1]: whether they are tested, and by which kernel.

enum class Fires { nothing, dbinom, pbinom };

struct RateCase {
  Fn fn;
  std::vector<unsigned int> n;
  double pa;
  double pb;
  Fires fires;
};

std::string kernel_text(Fires fires) {
  // The text of Scythe's invalid-argument error, with the line of the
  // kernel's own rate check.
  if (fires == Fires::pbinom)
    return "SCYTHE_INVALID ARGUMENT in distributions.h, pbinom, " +
           std::to_string(PBINOM_RATE_CHECK_LINE) + ": p not in [0,1]!";
  return "SCYTHE_INVALID ARGUMENT in distributions.h, dbinom, " +
         std::to_string(DBINOM_RATE_CHECK_LINE) + ": p not in [0, 1]!";
}

void PrintTo(const RateCase& c, std::ostream* os) { *os << describe(c.fn, c.n, c.pa, c.pb); }

std::string rate_case_name(const ::testing::TestParamInfo<RateCase>& info) {
  return std::string(name_of(info.param.fn)) + "_" + std::to_string(info.index);
}

class CalculatorRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(CalculatorRate, TestedOnlyWhereUsedAndByTheExpectedKernel) {
  const RateCase& c = GetParam();
  SCOPED_TRACE(describe(c.fn, c.n, c.pa, c.pb));
  if (c.fires == Fires::nothing) {
    std::vector<double> got;
    ASSERT_NO_THROW(got = call(c.fn, c.n, c.pa, c.pb));
    for (double v : got) EXPECT_EQ(v, 0);  // every such row has empty sums
    return;
  }
  try {
    call(c.fn, c.n, c.pa, c.pb);
    ADD_FAILURE() << "no error raised";
  } catch (const scythe::scythe_invalid_arg& e) {
    EXPECT_EQ(std::string(e.what()), kernel_text(c.fires));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Jones, CalculatorRate,
    ::testing::Values(
        // The stage quantities use dbinom; a call without terms tests nothing.
        RateCase{Fn::PET_jones, {1, 1, 0, 0}, 1.5, 0, Fires::nothing},
        RateCase{Fn::PET_jones, {1, 1, 1, 0}, 1.5, 0, Fires::dbinom},
        RateCase{Fn::PET_jones, {1, 1, 0, 1}, -0.1, 0, Fires::dbinom},
        RateCase{Fn::EN1_jones, {1, 2, 0}, 1.5, 0, Fires::dbinom},
        RateCase{Fn::EN2_jones, {1, 2, 1, 0}, 1.5, 0, Fires::nothing},
        RateCase{Fn::EN2_jones, {1, 2, 1, 1}, 1.5, 0, Fires::dbinom},
        // The rejection probabilities report pbinom's message.
        RateCase{Fn::R1_jones, {2, 2, 3, 1}, 1.5, 0.5, Fires::nothing},
        RateCase{Fn::R1_jones, {2, 2, 3, 1}, 0.5, 1.5, Fires::nothing},
        RateCase{Fn::R1_jones, {2, 2, 1, 1}, 1.5, 0.5, Fires::pbinom},
        RateCase{Fn::R1_jones, {2, 2, 1, 1}, 0.5, -0.1, Fires::pbinom},
        RateCase{Fn::R2_jones, {1, 1, 1, 1, 2, 1, 1}, 1.5, 0.5, Fires::pbinom},
        RateCase{Fn::R2_jones, {1, 1, 1, 1, 2, 1, 1}, 0.5, 1.5, Fires::pbinom},
        RateCase{Fn::R2_jones, {2, 1, 1, 1, 1, 1, 2}, 1.5, 0.5, Fires::pbinom},
        RateCase{Fn::R3_jones, {2, 1, 1, 1, 2, 1}, 0.5, 1.5, Fires::nothing},
        RateCase{Fn::R3_jones, {2, 1, 1, 1, 2, 1}, 1.5, 0.5, Fires::pbinom},
        RateCase{Fn::R3_jones, {2, 2, 1, 1, 1, 2}, 0.5, 1.5, Fires::pbinom}),
    rate_case_name);

INSTANTIATE_TEST_SUITE_P(
    Parashar, CalculatorRate,
    ::testing::Values(
        RateCase{Fn::EN1_parashar, {3, 2, 2}, 1.5, 0, Fires::nothing},
        RateCase{Fn::EN2_parashar, {3, 3, 1}, -0.1, 0, Fires::nothing},
        RateCase{Fn::EN1_parashar, {3, 1, 2}, 1.5, 0, Fires::dbinom},
        RateCase{Fn::EN2_parashar, {3, 5, 6}, -0.1, 0, Fires::dbinom},
        // The end terms always run: both rates are tested even with empty sums.
        RateCase{Fn::R1_parashar, {2, 2, 3, 3}, 1.5, 0.5, Fires::pbinom},
        RateCase{Fn::R1_parashar, {2, 2, 3, 3}, 0.5, 1.5, Fires::pbinom},
        RateCase{Fn::R1_parashar, {2, 2, 1, 2}, 0.5, -0.1, Fires::pbinom},
        RateCase{Fn::R2_parashar, {2, 2, 3, 3, 2, 4}, 1.5, 0.5, Fires::pbinom},
        RateCase{Fn::R2_parashar, {2, 2, 3, 3, 2, 4}, 0.5, 1.5, Fires::pbinom},
        RateCase{Fn::R3_parashar, {2, 1, 1, 1, 2, 3}, 0.5, 1.5, Fires::pbinom},
        RateCase{Fn::R3_parashar, {2, 1, 1, 1, 2, 3}, 1.5, 0.5, Fires::pbinom}),
    rate_case_name);

TEST(CalculatorRate, NotANumberPassesTheRangeTests) {
  struct Row { Fn fn; std::vector<unsigned int> n; };
  const Row rows[] = {
      {Fn::PET_jones, {2, 2, 1, 1}},      {Fn::EN1_jones, {2, 1, 2}},
      {Fn::EN2_jones, {2, 1, 2, 1}},      {Fn::R1_jones, {2, 2, 1, 2}},
      {Fn::R2_jones, {2, 2, 2, 2, 1, 2, 3}}, {Fn::R3_jones, {2, 2, 2, 1, 1, 2}},
      {Fn::EN1_parashar, {2, 0, 2}},      {Fn::R1_parashar, {2, 2, 1, 2}},
      {Fn::R2_parashar, {2, 2, 3, 1, 2, 3}}, {Fn::R3_parashar, {2, 2, 2, 1, 1, 2}}};
  for (const Row& row : rows) {
    EXPECT_NO_THROW(call(row.fn, row.n, kNaN, 0.5)) << describe(row.fn, row.n, kNaN, 0.5);
    EXPECT_NO_THROW(call(row.fn, row.n, 0.5, kNaN)) << describe(row.fn, row.n, 0.5, kNaN);
  }
}

// ---------------------------------------------------------------------------
// The scenario entry points give the OC entry points' figures, bit for bit,
// at (p0, p0), (p1, p0) and (p0, p2). Neither entry point meets an error
// here, so neither calls into R.

struct OcCase {
  bool jones;
  // n11, n21, r11, r21, n12, n22, r1, r2, n22s, r2s
  std::vector<int> d;
  double p0, p1, p2;
};

struct OcFigures {
  double typeI_error, power, power1, power2, PET, EN, prob_both, prob_alone;
};

struct ScenarioColumns {
  std::vector<double> active1, active2, active2_only, any, PET, both, alone, EN;
  explicit ScenarioColumns(std::size_t k)
      : active1(k), active2(k), active2_only(k), any(k), PET(k), both(k), alone(k), EN(k) {}
};

OcFigures oc_entry(const OcCase& c) {
  std::vector<int> d = c.d;
  double p0 = c.p0, p1 = c.p1, p2 = c.p2;
  OcFigures f{};
  (c.jones ? Djones_oc : Dparashar_oc)(&p0, &p1, &p2, &d[0], &d[1], &d[2], &d[3], &d[4],
                                        &d[5], &d[6], &d[7], &d[8], &d[9], &f.typeI_error,
                                        &f.power, &f.power1, &f.power2, &f.PET, &f.EN,
                                        &f.prob_both, &f.prob_alone);
  return f;
}

ScenarioColumns scenario_entry(const OcCase& c, std::vector<double> q1,
                               std::vector<double> q2) {
  std::vector<int> d = c.d;
  int k = static_cast<int>(q1.size());
  ScenarioColumns out(q1.size());
  (c.jones ? Djones_scenarios : Dparashar_scenarios)(
      &d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6], &d[7], &d[8], &d[9], &k, q1.data(),
      q2.data(), out.active1.data(), out.active2.data(), out.active2_only.data(),
      out.any.data(), out.PET.data(), out.both.data(), out.alone.data(), out.EN.data());
  return out;
}

TEST(ScenarioEntries, GiveTheOcEntryPointsFiguresAtThePlannedRates) {
  const OcCase cases[] = {
      // Small designs with every branch, and designs of Nmax 300.
      {true, {6, 5, 2, 1, 7, 6, 4, 3, 8, 4}, 0.1, 0.35, 0.45},
      {true, {15, 15, 2, 2, 20, 18, 7, 6, 25, 6}, 0.1, 0.3, 0.3},
      {true, {60, 60, 8, 8, 90, 90, 22, 22, 180, 30}, 0.2, 0.4, 0.45},
      {true, {60, 60, 8, 8, 90, 90, 22, 22, 180, 30}, 0.1, 0.25, 0.3},
      {false, {6, 5, 1, 2, 6, 7, 4, 5, 6, 3}, 0.1, 0.35, 0.45},
      {false, {4, 4, 2, 1, 6, 5, 6, 4, 7, 6}, 0.2, 0.4, 0.4},
      {false, {60, 60, 8, 8, 90, 90, 25, 22, 180, 30}, 0.1, 0.25, 0.3},
      {false, {60, 60, 8, 8, 90, 90, 25, 22, 180, 30}, 0.2, 0.4, 0.45}};
  for (const OcCase& c : cases) {
    SCOPED_TRACE(std::string(c.jones ? "Jones" : "Parashar") + " n11 = " +
                 std::to_string(c.d[0]) + ", p0 = " + std::to_string(c.p0));
    const OcFigures f = oc_entry(c);
    // The planned scenarios come after two that share their rates.
    const ScenarioColumns s = scenario_entry(
        c, {0.5, c.p1, c.p0, c.p1, c.p0}, {c.p2, 0.5, c.p0, c.p0, c.p2});
    EXPECT_EQ(s.any[2], f.typeI_error);
    EXPECT_EQ(s.PET[2], f.PET);
    EXPECT_EQ(s.EN[2], f.EN);
    EXPECT_EQ(s.both[2], f.prob_both);
    EXPECT_EQ(s.alone[2], f.prob_alone);
    EXPECT_EQ(s.active1[3], f.power1);
    EXPECT_EQ(s.active2_only[4], f.power2);
    EXPECT_EQ(std::min(s.active1[3], s.active2_only[4]), f.power);
  }
}

TEST(ExportedConstant, SDtolIsOneBillionth) { EXPECT_EQ(SDtol, 1e-9); }

}  // namespace
