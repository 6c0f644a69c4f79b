// The fast Jones search of one stage 1 against the literal one for every
// stage 1 of small settings: the whole search and its reference both call
// the fast search of one stage 1, so it is here that the skips of its rows
// (some_r2s_passes(), which reads the ends of a row ordered by R3[0]) meet
// the literal search, on every stage 1 a whole search visits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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
