// Searches under error = "strong": the fast searches against the literal
// searches with the strong test added where a candidate has passed its
// error and power tests. On one thread, on three and in three parts, the
// optimal design and the frontier must be identical bit for bit (which of
// several with equal EN included). Every design kept must hold its strong
// familywise error within alpha, and the settings must include some whose
// global optimum fails the strong test, so that the test moves designs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "jones_search.h"
#include "jones_strong_error.h"
#include "parashar_search.h"
#include "parashar_strong_error.h"
#include "search_frame.h"

using namespace tarnwick;

namespace {

struct QuietHost final : Host {
  StopRequest stop_requested() override { return StopRequest::none; }
};

double rate(std::mt19937& rng, double lo, double hi) {
  const double p = std::round(std::uniform_real_distribution<double>(lo, hi)(rng) * 100) / 100;
  return std::min(1.0, std::max(0.0, p));
}

RunOptions options_of(int threads, bool per_size) {
  RunOptions options;
  options.nthreads = threads;
  options.per_size = per_size;
  return options;
}

std::vector<std::int64_t> places_of(const DesignRecord& d) {
  std::vector<std::int64_t> v(d.ints, d.ints + 10);
  v.insert(v.end(), {d.n12, d.n22, d.n22s, d.Nmax});
  return v;
}

std::string difference(const std::vector<SizeSlot>& a, const std::vector<SizeSlot>& b) {
  if (a.size() != b.size()) return "slot counts differ";
  for (std::size_t m = 0; m < a.size(); ++m) {
    const std::string at = "slot " + std::to_string(m);
    if (a[m].found != b[m].found) return at + ": found differs";
    if (!a[m].found) continue;
    const DesignRecord &x = a[m].design, &y = b[m].design;
    if (places_of(x) != places_of(y)) return at + ": integers differ";
    const double xd[4] = {x.typeI_error, x.power, x.PET, x.EN};
    const double yd[4] = {y.typeI_error, y.power, y.PET, y.EN};
    if (std::memcmp(xd, yd, sizeof xd) != 0) return at + ": figures differ";
  }
  return "";
}

template <class Run, class Setting>
std::vector<SizeSlot> in_parts(Run run, const Setting& s, bool per_size, int parts) {
  std::vector<std::vector<SizeSlot>> kept;
  for (int part = 0; part < parts; ++part) {
    RunOptions options = options_of(2, per_size);
    options.part = part;
    options.parts = parts;
    QuietHost host;
    kept.push_back(run(s, options, host).slots);
  }
  return merge_parts(kept, per_size);
}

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
      EXPECT_EQ(difference(literal.slots, fast_run(s, options_of(threads, per_size), h).slots),
                "")
          << what << (per_size ? " frontier" : " optimal") << " on " << threads << " threads";
    }
    EXPECT_EQ(difference(literal.slots, in_parts(fast_run, s, per_size, 3)), "")
        << what << " in 3 parts";
    for (const SizeSlot& slot : literal.slots)
      if (slot.found) EXPECT_TRUE(holds(s, slot.design)) << what;
    if (per_size) continue;
    const SizeSlot& strong = literal.slots[0];
    if (strong.found) ++tally.found;
    if (!global.found) continue;
    if (holds(s, global.design)) {
      ++tally.kept;
      EXPECT_EQ(difference({global}, {strong}), "") << what << ": a passing optimum moved";
    } else {
      ++tally.moved;
    }
  }
}

SearchRun parashar_literal(const ParasharSetting& s, const RunOptions& o, Host& h) {
  return run_parashar_literal(s, o, h);
}
SearchRun parashar_fast(const ParasharSetting& s, const RunOptions& o, Host& h) {
  return run_parashar_fast(s, o, h);
}
SearchRun jones_literal(const JonesSetting& s, const RunOptions& o, Host& h) {
  return run_jones_literal(s, o, h);
}
SearchRun jones_fast(const JonesSetting& s, const RunOptions& o, Host& h) {
  return run_jones_fast(s, o, h);
}

bool parashar_holds(const ParasharSetting& s, const DesignRecord& d) {
  return parashar_holds_strongly(d, s.p0, s.alpha);
}

}  // namespace

TEST(StrongSearches, ParasharFastMatchesTheLiteralSearchWithTheStrongTest) {
  std::mt19937 rng(3202);
  Tally tally;
  for (int k = 0; k < 16; ++k) {
    ParasharSetting s{};
    s.p0 = rate(rng, 0.05, 0.3);
    s.p1 = rate(rng, s.p0 + 0.3, s.p0 + 0.6);
    s.p2 = rate(rng, s.p0 + 0.3, s.p0 + 0.6);
    s.alpha = rate(rng, 0.15, 0.35);
    s.beta = rate(rng, 0.15, 0.35);
    s.nmax = std::uniform_int_distribution<int>(8, 13)(rng);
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
  struct SmallerRestorer {
    int before = set_parashar_smaller_nmax(4);
    ~SmallerRestorer() { set_parashar_smaller_nmax(before); }
  } restore;
  std::mt19937 rng(3203);
  Tally tally;
  for (int k = 0; k < 8; ++k) {
    ParasharSetting s{};
    s.p0 = rate(rng, 0.05, 0.3);
    s.p1 = rate(rng, s.p0 + 0.3, s.p0 + 0.6);
    s.p2 = rate(rng, s.p0 + 0.3, s.p0 + 0.6);
    s.alpha = rate(rng, 0.15, 0.35);
    s.beta = rate(rng, 0.15, 0.35);
    s.nmax = std::uniform_int_distribution<int>(9, 13)(rng);
    compare(parashar_literal, parashar_fast, s, parashar_holds, "case " + std::to_string(k),
            tally);
  }
  EXPECT_GE(tally.found, 3);
}

TEST(StrongSearches, JonesFastMatchesTheLiteralSearchWithTheStrongTest) {
  std::mt19937 rng(3204);
  Tally tally;
  for (int k = 0; k < 30; ++k) {
    JonesSetting s{};
    s.p0 = rate(rng, 0.05, 0.3);
    s.p1 = rate(rng, s.p0 + 0.3, s.p0 + 0.5);
    s.p2 = rate(rng, s.p0 + 0.3, s.p0 + 0.5);
    s.alpha = rate(rng, 0.15, 0.3);
    s.beta = rate(rng, 0.15, 0.35);
    s.prop2 = k % 8 == 0 ? 0.0 : k % 8 == 1 ? 1.0 : rate(rng, 0.2, 0.8);
    // p0 = 0 makes EN blind to the alone size, so that designs tie.
    if (k % 10 == 3) s.p0 = 0.0;
    s.n11 = std::uniform_int_distribution<int>(3, 8)(rng);
    s.n21 = std::uniform_int_distribution<int>(3, 8)(rng);
    s.r11 = std::uniform_int_distribution<int>(0, 2)(rng);
    s.r21 = std::uniform_int_distribution<int>(0, 2)(rng);
    s.nmax = s.n11 + s.n21 + std::uniform_int_distribution<int>(10, 24)(rng);
    compare(jones_literal, jones_fast, s, jones_holds_strongly, "case " + std::to_string(k),
            tally);
  }
  EXPECT_GE(tally.found, 10);
  EXPECT_GE(tally.moved, 2);
  EXPECT_GE(tally.kept, 2);
}
