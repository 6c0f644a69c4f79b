// Searches under limits on the design integers: the fast searches, which cut
// their loops to the limits, against the literal searches, which visit every
// candidate and pass over those outside the limits. On one thread every
// design must be identical bit for bit (which of several with equal EN
// included), optimal and frontier alike; on several threads and in parts
// too. The limits are drawn around the unconstrained optimum, so that most
// of them bind: a value fixed to the optimum's or next to it, a range that
// holds it, one that excludes it, and bounds on Nmax.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "search_test_support.h"

using namespace tarnwick;
using namespace search_tests;

namespace {

// Limits on a few of the places `used` (the others left open), drawn around
// `centre`, the values of a design (or of nothing: small numbers).
DesignLimits draw_limits(std::mt19937& rng, const std::vector<int>& used,
                         const std::vector<std::int64_t>& centre) {
  DesignLimits limits;
  std::uniform_int_distribution<int> kind(0, 6);
  std::uniform_int_distribution<int> width(0, 4);
  // At least one place is limited.
  const int forced = used[std::uniform_int_distribution<std::size_t>(0, used.size() - 1)(rng)];
  for (int place : used) {
    if (place != forced && kind(rng) > 1) continue;
    const std::int64_t v = centre[static_cast<std::size_t>(place)];
    switch (kind(rng)) {
      case 0:  // fixed at the optimum's value
        limits.lo[place] = limits.hi[place] = v;
        break;
      case 1:  // fixed next to it
        limits.lo[place] = limits.hi[place] = std::max<std::int64_t>(v + (width(rng) % 2 ? 1 : -1), 0);
        break;
      case 2:  // below it
        limits.lo[place] = 0;
        limits.hi[place] = std::max<std::int64_t>(v - 1 - width(rng), 0);
        break;
      case 3:  // above it
        limits.lo[place] = v + 1;
        limits.hi[place] = v + 1 + 3 * width(rng);
        break;
      case 4:  // only a lower end
        limits.lo[place] = std::max<std::int64_t>(v - width(rng) + 1, 0);
        break;
      default:  // a range that holds it
        limits.lo[place] = std::max<std::int64_t>(v - width(rng), 0);
        limits.hi[place] = v + width(rng);
    }
  }
  return limits;
}

std::string described(const DesignLimits& limits) {
  std::string s;
  for (int k = 0; k < DesignLimits::kPlaces; ++k) {
    if (limits.lo[k] == DesignLimits::kOpenLow && limits.hi[k] == DesignLimits::kOpenHigh)
      continue;
    s += " [" + std::to_string(k) + "] " +
         (limits.lo[k] == DesignLimits::kOpenLow ? "-" : std::to_string(limits.lo[k])) + ".." +
         (limits.hi[k] == DesignLimits::kOpenHigh ? "-" : std::to_string(limits.hi[k]));
  }
  return s;
}

// The places a family's designs fill: Parashar all ten integers, Jones the
// first five; then n12, n22, n22s and Nmax.
const std::vector<int> parashar_places{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
const std::vector<int> jones_places{0, 1, 2, 3, 4, 10, 11, 13};

// Where most Parashar settings are drawn.
const ParasharDraw kParasharDraw{0.0, 0.3, 0.3, 0.7, 0.2, 0.4, 7, 11};

struct Tally {
  int found = 0;       // constrained designs found
  int moved = 0;       // constrained optima that differ from the unconstrained one
};

// One setting under one draw of limits: the literal search against the
// fast one, optimal and frontier, on one thread, on three and in three
// parts.
template <class Run, class Setting>
void compare(Run literal_run, Run fast_run, const Setting& s, const DesignLimits& limits,
             const SizeSlot& free_optimum, const std::string& where, Tally& tally) {
  for (bool per_size : {false, true}) {
    QuietHost host;
    const SearchRun literal = literal_run(s, options_of(1, per_size, limits), host);
    ASSERT_EQ(literal.outcome.status, SearchOutcome::completed);
    const std::string what = where + (per_size ? " frontier" : " optimal") + described(limits);
    for (int threads : {1, 3}) {
      QuietHost h;
      const SearchRun fast = fast_run(s, options_of(threads, per_size, limits), h);
      EXPECT_EQ(slots_difference(literal.slots, fast.slots, limits), "")
          << what << " on " << threads << " threads";
    }
    EXPECT_EQ(slots_difference(literal.slots,
                               in_parts(fast_run, s, options_of(2, per_size, limits), 3), limits),
              "")
        << what << " in 3 parts";
    if (!per_size && literal.slots[0].found) {
      ++tally.found;
      if (!free_optimum.found ||
          places_of(free_optimum.design) != places_of(literal.slots[0].design))
        ++tally.moved;
    }
  }
}

// The unconstrained optimum, from the fast search (held to the literal one
// by fast_search_tests).
template <class Run, class Setting>
SizeSlot free_optimum(Run run, const Setting& s) {
  QuietHost host;
  return run(s, options_of(1, false), host).slots[0];
}

std::vector<std::int64_t> centre_of(const SizeSlot& slot, std::mt19937& rng) {
  if (slot.found) return places_of(slot.design);
  std::vector<std::int64_t> c(14);
  for (auto& v : c) v = std::uniform_int_distribution<int>(0, 6)(rng);
  return c;
}

// The k-th case of a test: a setting from `draw()`, drawn anew up to
// `tries` times until it has a design (so that limits have one to move),
// limits drawn around its optimum, and the comparison under them.
template <class Run, class Draw>
void compare_drawn(std::mt19937& rng, Run literal_run, Run fast_run, Draw draw, int tries,
                   const std::vector<int>& places, int k, Tally& tally) {
  decltype(draw()) s{};
  SizeSlot optimum;
  for (int t = 0; t < tries && !optimum.found; ++t) {
    s = draw();
    optimum = free_optimum(fast_run, s);
  }
  const DesignLimits limits = draw_limits(rng, places, centre_of(optimum, rng));
  compare(literal_run, fast_run, s, limits, optimum, "case " + std::to_string(k), tally);
}

}  // namespace

TEST(LimitedSearches, ParasharFastMatchesTheLiteralSearchWithItsFilter) {
  std::mt19937 rng(20261224);
  Tally tally;
  for (int k = 0; k < 24; ++k) {
    compare_drawn(rng, parashar_literal, parashar_fast,
                  [&] {
                    return draw_parashar(rng, kParasharDraw, k % 7 == 0 ? 0.0 : kDrawn,
                                         k % 9 == 0 ? 1.0 : kDrawn);
                  },
                  20, parashar_places, k, tally);
  }
  // Most draws must leave a design, and many of those must move the optimum.
  EXPECT_GE(tally.found, 8);
  EXPECT_GE(tally.moved, 4);
}

// A search of nmax above the smaller nmax first searches that one within
// the same limits, and skips by what it found: set low here, so that it
// decides in these small settings.
TEST(LimitedSearches, ParasharSkipsBySmallerSearchMatchTheLiteralSearch) {
  const HookValue<int> smaller(set_parashar_smaller_nmax, 3);
  std::mt19937 rng(20261226);
  Tally tally;
  for (int k = 0; k < 12; ++k) {
    compare_drawn(rng, parashar_literal, parashar_fast,
                  [&] { return draw_parashar(rng, kParasharDraw, k % 7 == 0 ? 0.0 : kDrawn); },
                  20, parashar_places, k, tally);
  }
  // Some draws must leave a design for the skips to be tested.
  EXPECT_GE(tally.found, 3);
}

// With no menu budget every alone branch is summed per candidate, whose
// loops take the limits in their own way.
TEST(LimitedSearches, ParasharBranchesSummedPerCandidateMatchTheLiteralSearch) {
  const HookValue<std::size_t> budget(set_parashar_menu_budget, 0);
  std::mt19937 rng(1224);
  Tally tally;
  for (int k = 0; k < 8; ++k) {
    compare_drawn(rng, parashar_literal, parashar_fast,
                  [&] { return draw_parashar(rng, {0.0, 0.3, 0.3, 0.6, 0.2, 0.4, 8, 11}); }, 20,
                  parashar_places, k, tally);
  }
  EXPECT_GE(tally.found, 3);
}

TEST(LimitedSearches, JonesFastMatchesTheLiteralSearchWithItsFilter) {
  std::mt19937 rng(2412);
  Tally tally;
  for (int k = 0; k < 40; ++k) {
    compare_drawn(rng, jones_literal, jones_fast, [&] { return draw_jones(rng, k); }, 30,
                  jones_places, k, tally);
  }
  EXPECT_GE(tally.found, 15);
  EXPECT_GE(tally.moved, 6);
}

// Limits that hold the unconstrained optimum, or that no candidate fails,
// change nothing; limits that no candidate meets leave nothing found.
TEST(LimitedSearches, LimitsThatDoNotBindChangeNothingAndEmptyOnesFindNothing) {
  const ParasharSetting p{0.3, 0.3, 0.0, 0.5, 0.5, 11};
  const JonesSetting j{0.15, 0.2, 0.1, 0.4, 0.4, 0.5, 30, 1, 1, 6, 6};
  for (bool per_size : {false, true}) {
    QuietHost host;
    const SearchRun p_free = run_parashar_fast(p, options_of(1, per_size), host);
    const SearchRun j_free = run_jones_fast(j, options_of(1, per_size), host);
    const auto some_found = [](const SearchRun& run) {
      return std::any_of(run.slots.begin(), run.slots.end(),
                         [](const SizeSlot& slot) { return slot.found; });
    };
    ASSERT_TRUE(some_found(p_free)) << per_size;
    ASSERT_TRUE(some_found(j_free)) << per_size;
    DesignLimits loose;
    for (int k = 0; k < DesignLimits::kPlaces; ++k) {
      loose.lo[k] = 0;
      loose.hi[k] = 1000;
    }
    EXPECT_EQ(
        slots_difference(
            p_free.slots, run_parashar_fast(p, options_of(2, per_size, loose), host).slots, loose),
        "");
    EXPECT_EQ(slots_difference(
                  j_free.slots, run_jones_fast(j, options_of(2, per_size, loose), host).slots, loose),
              "");
    DesignLimits none;
    none.lo[DesignLimits::nmax_place] = 1000;
    for (const SearchRun& run : {run_parashar_fast(p, options_of(2, per_size, none), host),
                                 SearchRun(run_jones_fast(j, options_of(2, per_size, none), host))}) {
      EXPECT_EQ(run.outcome.status, SearchOutcome::completed);
      for (const SizeSlot& slot : run.slots) EXPECT_FALSE(slot.found);
    }
  }
}

// Bounds on Nmax alone, which the fast searches meet by a smaller nmax (an
// upper bound), by skipping tasks and raising the first alone row (a lower
// one): frontier and optimal against the literal search.
TEST(LimitedSearches, BoundsOnNmaxMatchTheLiteralSearch) {
  const ParasharSetting p{0.3, 0.3, 0.1, 0.6, 0.6, 10};
  const JonesSetting j{0.2, 0.2, 0.2, 0.5, 0.5, 0.5, 30, 1, 1, 10, 10};
  const std::pair<int, int> bounds[] = {{0, 6}, {7, 8}, {9, 9}, {8, 1000}};
  const std::pair<int, int> jones_bounds[] = {{0, 29}, {30, 30}, {29, 29}, {30, 1000}};
  Tally tally;
  for (int k = 0; k < 4; ++k) {
    DesignLimits limits;
    limits.lo[DesignLimits::nmax_place] = bounds[k].first;
    limits.hi[DesignLimits::nmax_place] = bounds[k].second;
    compare(parashar_literal, parashar_fast, p, limits, free_optimum(parashar_fast, p),
            "Parashar Nmax bound " + std::to_string(k), tally);
    limits.lo[DesignLimits::nmax_place] = jones_bounds[k].first;
    limits.hi[DesignLimits::nmax_place] = jones_bounds[k].second;
    compare(jones_literal, jones_fast, j, limits, free_optimum(jones_fast, j),
            "Jones Nmax bound " + std::to_string(k), tally);
  }
  EXPECT_GE(tally.found, 6);
}
