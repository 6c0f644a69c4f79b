// The fast Jones search of one stage 1 against the literal one for every
// stage 1 of small settings: the whole search and its reference both call
// the fast search of one stage 1, so it is here that the skips of its rows
// (some_r2s_passes(), which reads the ends of a row ordered by R3[0]) meet
// the literal search, on every stage 1 a whole search visits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "jones_fast_shared.h"
#include "jones_search.h"
#include "tarnwick.h"

using namespace tarnwick;

namespace {

struct QuietHost final : Host {
  StopRequest stop_requested() override { return StopRequest::none; }
};

SizeSlot best(JonesRun (*run)(const JonesSetting&, const RunOptions&, Host&),
              const JonesSetting& s) {
  QuietHost host;
  RunOptions options;
  options.nthreads = 1;
  const JonesRun r = run(s, options, host);
  EXPECT_EQ(r.outcome.status, SearchOutcome::completed);
  return r.slots.empty() ? SizeSlot{} : r.slots[0];
}

}  // namespace

TEST(FastJonesSearch, MatchesTheLiteralSearchOnEveryStage1OfSmallSettings) {
  // alpha, beta, p0, p1, p2, prop2 and nmax.
  const double settings[][7] = {{0.2, 0.3, 0.1, 0.6, 0.5, 0.5, 16},
                                {0.3, 0.2, 0.05, 0.45, 0.55, 0.7, 14},
                                {0.1, 0.2, 0.1, 0.6, 0.5, 0.3, 10},
                                {0.2, 0.2, 0.1, 0.6, 0.3, 0.5, 14}};
  int found = 0;
  for (const auto& v : settings) {
    JonesSetting s{v[0], v[1], v[2], v[3], v[4], v[5], static_cast<int>(v[6]), 0, 0, 0, 0};
    for (s.n11 = 0; s.n11 <= s.nmax; ++s.n11) {
      for (s.n21 = 0; s.n11 + s.n21 <= s.nmax; ++s.n21) {
        for (s.r11 = 0; s.r11 <= s.n11 + 1; ++s.r11) {
          for (s.r21 = 0; s.r21 <= s.n21 + 1; ++s.r21) {
            const SizeSlot literal = best(run_jones_literal, s);
            const SizeSlot fast = best(run_jones_fast, s);
            const std::string where = "nmax " + std::to_string(s.nmax) + ", stage 1 " +
                                      std::to_string(s.n11) + "/" + std::to_string(s.r11) +
                                      " " + std::to_string(s.n21) + "/" +
                                      std::to_string(s.r21);
            ASSERT_EQ(literal.found, fast.found) << where;
            if (!literal.found) continue;
            ++found;
            ASSERT_EQ(std::memcmp(&literal.design, &fast.design, sizeof literal.design), 0)
                << where << ": literal EN " << literal.design.EN << ", fast EN "
                << fast.design.EN;
          }
        }
      }
    }
  }
  EXPECT_GE(found, 100);
}

// The points of BothBounds against the (r1, r2) they stand for: whenever
// some member passes both final tests with some r2s of a row (by every pair
// tried one by one), some_pass() must say so, and it must also cut rows
// (else it bounds nothing). Values on a grid of 1/64 make sums exact, so
// that type I errors that equal alpha and powers that equal 1 - beta, where
// an off-by-one would show, come up often.
TEST(JonesRowBounds, NeverCutARowThatSomeMemberPasses) {
  std::mt19937 random(20270104);
  const auto grid = [&](int most) {
    return std::uniform_int_distribution<int>(0, most)(random) / 64.0;
  };
  int passing = 0, cut = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    const double alpha = grid(32), power_floor = grid(64);
    jones_fast::BothBounds bounds;
    bounds.clear(alpha);
    std::vector<std::pair<double, double>> members;
    const int count = std::uniform_int_distribution<int>(0, 6)(random);
    for (int k = 0; k < count; ++k) {
      // Listed (r1, r2) have error_so_far <= alpha.
      const double e = std::min(alpha, grid(32)), p = grid(64);
      members.emplace_back(e, p);
      bounds.add(e, p);
    }
    bounds.finish();
    ASSERT_EQ(bounds.empty(), members.empty());
    for (const auto& m : members) ASSERT_GE(bounds.most_power(), m.second);
    // A row: R3 of each r2s, and its order by R3[0] as alone_branch() forms it.
    std::vector<std::pair<double, double>> row;
    const int size = std::uniform_int_distribution<int>(0, 5)(random);
    for (int k = 0; k < size; ++k) row.emplace_back(grid(32), grid(32));
    std::stable_sort(row.begin(), row.end(),
                     [](const std::pair<double, double>& a, const std::pair<double, double>& b) {
                       return a.first < b.first;
                     });
    std::vector<double> nulls, most_alt;
    double most = -1;
    for (const auto& r : row) {
      nulls.push_back(r.first);
      most = std::max(most, r.second);
      most_alt.push_back(most);
    }
    jones_fast::AloneBranch alone{};
    alone.ordered = true;
    alone.null_in_order = ArenaArray<double>(nulls.data(), nulls.size());
    alone.most_alt = ArenaArray<double>(most_alt.data(), most_alt.size());
    bool some = false;
    for (const auto& m : members)
      for (const auto& r : row)
        if (!(m.first + r.first > alpha) && !(power_floor > m.second + r.second)) some = true;
    const bool said = bounds.some_pass(alone, alpha, power_floor);
    if (some) {
      ++passing;
      ASSERT_TRUE(said) << "trial " << trial;
    } else if (!said) {
      ++cut;
    }
  }
  EXPECT_GE(passing, 1000);
  EXPECT_GE(cut, 1000);
}
