// Searches under error = "strong": the fast searches against the literal
// searches with the strong test added where a candidate has passed its
// error and power tests. On one thread, on three and in three parts, the
// optimal design and the frontier must be identical bit for bit (which of
// several with equal EN included). Every design kept must hold its strong
// familywise error within alpha, and the settings must include some whose
// global optimum fails the strong test, so that the test moves designs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jones_strong_error.h"
#include "parashar_strong_error.h"
#include "search_test_support.h"

using namespace tarnwick;
using namespace search_tests;

namespace {

struct Tally {
  int found = 0;  // strong optima found
  int moved = 0;  // settings whose global optimum fails the strong test
  int kept = 0;   // settings whose global optimum passes and is returned
};

// One setting: the literal strong search against the fast one, optimal and
// frontier, on one thread, on three and in three parts; every kept design
// holds the strong test; the global optimum is kept when it passes.
template <class Run, class Setting, class Holds>
void compare(Run literal_run, Run fast_run, Setting s, Holds holds, const std::string& what,
             Tally& tally) {
  s.strong = false;
  QuietHost host;
  const SizeSlot global = fast_run(s, options_of(1, false), host).slots[0];
  s.strong = true;
  for (bool per_size : {false, true}) {
    const SearchRun literal = literal_run(s, options_of(1, per_size), host);
    for (int threads : {1, 3}) {
      QuietHost h;
      EXPECT_EQ(
          slots_difference(literal.slots, fast_run(s, options_of(threads, per_size), h).slots),
          "")
          << what << (per_size ? " frontier" : " optimal") << " on " << threads << " threads";
    }
    EXPECT_EQ(slots_difference(literal.slots, in_parts(fast_run, s, options_of(2, per_size), 3)),
              "")
        << what << " in 3 parts";
    for (const SizeSlot& slot : literal.slots)
      if (slot.found) EXPECT_TRUE(holds(s, slot.design)) << what;
    if (per_size) continue;
    const SizeSlot& strong = literal.slots[0];
    if (strong.found) ++tally.found;
    if (!global.found) continue;
    if (holds(s, global.design)) {
      ++tally.kept;
      EXPECT_EQ(slots_difference({global}, {strong}), "") << what << ": a passing optimum moved";
    } else {
      ++tally.moved;
    }
  }
}

bool parashar_holds(const ParasharSetting& s, const DesignRecord& d) {
  return parashar_holds_strongly(d, s.p0, s.alpha);
}

}  // namespace

TEST(StrongSearches, ParasharFastMatchesTheLiteralSearchWithTheStrongTest) {
  std::mt19937 rng(3202);
  Tally tally;
  for (int k = 0; k < 16; ++k) {
    ParasharSetting s = draw_parashar(rng, {0.05, 0.3, 0.3, 0.6, 0.15, 0.35, 8, 13});
    if (k % 7 == 3) s.p0 = 0.0;
    compare(parashar_literal, parashar_fast, s, parashar_holds, "case " + std::to_string(k),
            tally);
  }
  EXPECT_GE(tally.found, 6);
  EXPECT_GE(tally.moved, 2);
  EXPECT_GE(tally.kept, 2);
}

// The smaller search a larger one runs first for its bound is under the
// same rule: set low here, so that it decides in these small settings.
TEST(StrongSearches, ParasharSkipsBySmallerSearchMatchTheLiteralSearch) {
  const HookValue<int> smaller(set_parashar_smaller_nmax, 4);
  std::mt19937 rng(3203);
  Tally tally;
  for (int k = 0; k < 8; ++k) {
    const ParasharSetting s = draw_parashar(rng, {0.05, 0.3, 0.3, 0.6, 0.15, 0.35, 9, 13});
    compare(parashar_literal, parashar_fast, s, parashar_holds, "case " + std::to_string(k),
            tally);
  }
  EXPECT_GE(tally.found, 3);
}

TEST(StrongSearches, JonesFastMatchesTheLiteralSearchWithTheStrongTest) {
  std::mt19937 rng(3204);
  Tally tally;
  for (int k = 0; k < 30; ++k) {
    const JonesSetting s = draw_jones(rng, k);
    compare(jones_literal, jones_fast, s, jones_holds_strongly, "case " + std::to_string(k),
            tally);
  }
  EXPECT_GE(tally.found, 10);
  EXPECT_GE(tally.moved, 2);
  EXPECT_GE(tally.kept, 2);
}
