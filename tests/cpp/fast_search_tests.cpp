// The fast searches against the literal ones on a seeded grid of random
// settings: on one thread every output must be identical bit for bit (which
// design of several with equal EN is reported included); on several threads
// the same EN must be found.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "jones_search.h"
#include "parashar_fast_reference.h"
#include "parashar_search.h"
#include "parashar_task_sample.h"
#include "tarnwick.h"

using namespace tarnwick;

namespace {

struct QuietHost final : Host {
  StopRequest stop_requested() override { return StopRequest::none; }
};

struct ParasharCase {
  double alpha, beta, p0, p1, p2;
  int nmax;
  double bound;
};

struct ParasharOutputs {
  int ints[10];
  double doubles[4];  // typeI_error, power, PET, EN
};

using ParasharSearch = SearchRun (*)(const ParasharSetting&, const RunOptions&, Host&);

ParasharSetting setting_of(const ParasharCase& s) {
  return ParasharSetting{s.alpha, s.beta, s.p0, s.p1, s.p2, s.nmax};
}

RunOptions options_of(double bound, int threads, bool per_size = false) {
  RunOptions options;
  options.nthreads = threads;
  options.bound = bound;
  options.per_size = per_size;
  return options;
}

// The outputs of one search as Dparashar writes them: -5 where nothing was
// written, EN the bound when no design was found.
ParasharOutputs search(ParasharSearch run, ParasharCase s, int threads) {
  ParasharOutputs out;
  for (int& v : out.ints) v = -5;
  out.doubles[0] = out.doubles[1] = out.doubles[2] = -5;
  out.doubles[3] = s.bound;
  QuietHost host;
  const SearchRun r = run(setting_of(s), options_of(s.bound, threads), host);
  EXPECT_EQ(r.outcome.status, SearchOutcome::completed);
  if (r.slots[0].found) {
    const DesignRecord& d = r.slots[0].design;
    std::memcpy(out.ints, d.ints, sizeof out.ints);
    out.doubles[0] = d.typeI_error;
    out.doubles[1] = d.power;
    out.doubles[2] = d.PET;
    out.doubles[3] = d.EN;
  }
  return out;
}

// The frontier search: the best design of every largest total 0 .. nmax.
std::vector<SizeSlot> frontier(ParasharSearch run, ParasharCase s, int threads) {
  QuietHost host;
  const SearchRun r = run(setting_of(s), options_of(s.bound, threads, true), host);
  EXPECT_EQ(r.outcome.status, SearchOutcome::completed);
  return r.slots;
}

// Slot by slot: the same found flags, integers and figures, bit for bit.
// Where a slot holds no design its contents are not compared.
std::string frontier_difference(const std::vector<SizeSlot>& a,
                                const std::vector<SizeSlot>& b) {
  if (a.size() != b.size()) return "slot counts differ";
  for (std::size_t m = 0; m < a.size(); ++m) {
    if (a[m].found != b[m].found) return "slot " + std::to_string(m) + ": found differs";
    if (!a[m].found) continue;
    const DesignRecord &x = a[m].design, &y = b[m].design;
    if (std::memcmp(x.ints, y.ints, sizeof x.ints) != 0)
      return "slot " + std::to_string(m) + ": integers differ";
    const double xd[4] = {x.typeI_error, x.power, x.PET, x.EN};
    const double yd[4] = {y.typeI_error, y.power, y.PET, y.EN};
    if (std::memcmp(xd, yd, sizeof xd) != 0)
      return "slot " + std::to_string(m) + ": figures differ";
  }
  return "";
}

struct JonesCase {
  double alpha, beta, p0, p1, p2, prop2;
  int nmax, r11, r21, n11, n21;
  double bound;
};

struct JonesOutputs {
  int ints[5];
  double doubles[4];
};

using JonesSearch = JonesRun (*)(const JonesSetting&, const RunOptions&, Host&);

JonesSetting setting_of(const JonesCase& s) {
  return JonesSetting{s.alpha, s.beta, s.p0,  s.p1,  s.p2, s.prop2,
                      s.nmax,  s.r11,  s.r21, s.n11, s.n21};
}

// The outputs of one search as Djones writes them: -5 where nothing was
// written, EN the bound when no design was found.
JonesOutputs search(JonesSearch run, JonesCase s, int threads) {
  JonesOutputs out;
  for (int& v : out.ints) v = -5;
  out.doubles[0] = out.doubles[1] = out.doubles[2] = -5;
  out.doubles[3] = s.bound;
  QuietHost host;
  const JonesRun r = run(setting_of(s), options_of(s.bound, threads), host);
  EXPECT_EQ(r.outcome.status, SearchOutcome::completed);
  if (r.stage1_formed) out.doubles[2] = r.PET;
  if (!r.slots.empty() && r.slots[0].found) {
    const DesignRecord& d = r.slots[0].design;
    std::memcpy(out.ints, d.ints, sizeof out.ints);
    out.doubles[0] = d.typeI_error;
    out.doubles[1] = d.power;
    out.doubles[3] = d.EN;
  }
  return out;
}

template <class Outputs>
bool identical(const Outputs& a, const Outputs& b) {
  return std::memcmp(a.ints, b.ints, sizeof a.ints) == 0 &&
         std::memcmp(a.doubles, b.doubles, sizeof a.doubles) == 0;
}

// Sets the smaller nmax of the fast Parashar search to 0 for a test, which
// sets it as it needs, and gives back the one it found when the test ends.
struct SmallerNmaxRestorer {
  int before = set_parashar_smaller_nmax(0);
  ~SmallerNmaxRestorer() { set_parashar_smaller_nmax(before); }
};

// The fast Parashar search run as `parts` parts with `options`, each on its
// own, and merged as the frame merges them.
std::vector<SizeSlot> parashar_in_parts(const ParasharSetting& setting, RunOptions options,
                                        int parts) {
  std::vector<std::vector<SizeSlot>> each;
  for (int part = 0; part < parts; ++part) {
    QuietHost host;
    options.part = part;
    options.parts = parts;
    each.push_back(run_parashar_fast(setting, options, host).slots);
  }
  return merge_parts(each, options.per_size);
}

// A setting as a failure message names it.
std::string described(const ParasharCase& s) {
  return "alpha " + std::to_string(s.alpha) + " beta " + std::to_string(s.beta) + " p0 " +
         std::to_string(s.p0) + " p1 " + std::to_string(s.p1) + " p2 " + std::to_string(s.p2) +
         " nmax " + std::to_string(s.nmax);
}

double rate(std::mt19937& rng, double lo, double hi) {
  // Two decimals, as a statistician would give them; clamped into [0, 1].
  const double p = std::round(std::uniform_real_distribution<double>(lo, hi)(rng) * 100) / 100;
  return std::min(1.0, std::max(0.0, p));
}

}  // namespace

TEST(FastParasharSearch, MatchesTheLiteralSearchOnASeededGrid) {
  std::mt19937 rng(20261222);
  int found = 0;
  for (int k = 0; k < 45; ++k) {
    ParasharCase s{};
    // Large effects and loose limits, so that small trials have designs.
    s.p0 = rate(rng, 0.0, 0.3);
    s.p1 = rate(rng, s.p0 + 0.3, s.p0 + 0.7);
    s.p2 = rate(rng, s.p0 + 0.1, s.p0 + 0.7);
    s.alpha = rate(rng, 0.15, 0.35);
    s.beta = rate(rng, 0.2, 0.45);
    s.nmax = k % 9 == 0 ? -1 : std::uniform_int_distribution<int>(4, 12)(rng);
    const int bound_kind = k % 4;
    s.bound = bound_kind == 0 ? 0 : bound_kind == 1 ? -1 : rate(rng, 0.3, 1.2) * s.nmax;

    const ParasharOutputs literal = search(run_parashar_literal, s, 1);
    const ParasharOutputs fast = search(run_parashar_fast, s, 1);
    const std::string where = "case " + std::to_string(k);
    EXPECT_TRUE(identical(literal, fast)) << where << " literal EN " << literal.doubles[3]
                                          << " fast EN " << fast.doubles[3];
    const ParasharOutputs threaded = search(run_parashar_fast, s, 4);
    EXPECT_TRUE(identical(threaded, literal)) << where;
    if (literal.ints[0] != -5) ++found;
  }
  // The grid is only a test if many of its settings have a design.
  EXPECT_GE(found, 12);
}

TEST(FastParasharSearch, MatchesTheLiteralSearchWhereDesignsTie) {
  // Settings in which several admissible designs share the smallest EN (a
  // zero-probability branch makes EN blind to some sizes): the one visited
  // last must be reported.
  for (ParasharCase s : {ParasharCase{0.3, 0.3, 0.0, 0.6, 0.6, 10, 0},
                            ParasharCase{0.3, 0.4, 0.2, 1.0, 0.7, 10, 0},
                            ParasharCase{0.25, 0.3, 0.1, 0.6, 1.0, 10, 0}}) {
    const ParasharOutputs literal = search(run_parashar_literal, s, 1);
    const ParasharOutputs fast = search(run_parashar_fast, s, 1);
    EXPECT_NE(literal.ints[0], -5) << "p0 " << s.p0 << " p1 " << s.p1;
    EXPECT_TRUE(identical(literal, fast)) << "p0 " << s.p0 << " p1 " << s.p1;
  }
}

// Settings in which the alone branch's menus decide: p0 = 0 makes every
// mass above 0 vanish, so EN2 is 0 and every alone option costs nothing
// (all candidates below one both-continue choice tie); rates of 1 make
// whole ranges of options equal in both factors; loose limits let many
// options pass, tight ones few. Every thread count must give the literal
// one-thread design.
TEST(FastParasharSearch, MatchesTheLiteralSearchWhereTheMenusDecide) {
  int found = 0;
  for (ParasharCase s : {ParasharCase{0.3, 0.3, 0.0, 0.5, 0.5, 11, 0},
                            ParasharCase{0.4, 0.4, 0.0, 0.3, 0.8, 12, 0},
                            ParasharCase{0.2, 0.2, 0.0, 1.0, 1.0, 12, 0},
                            ParasharCase{0.35, 0.3, 0.05, 0.6, 1.0, 12, 0},
                            ParasharCase{0.3, 0.3, 0.1, 1.0, 0.7, 12, 0},
                            ParasharCase{0.25, 0.25, 0.2, 0.7, 0.7, 13, 8},
                            ParasharCase{0.5, 0.5, 0.3, 0.6, 0.6, 12, 0},
                            ParasharCase{0.1, 0.3, 0.0, 0.9, 0.9, 12, 0},
                            ParasharCase{0.2, 0.3, 0.1, 0.6, 0.6, 14, 0},
                            ParasharCase{0.3, 0.3, 1.0, 1.0, 1.0, 8, 0}}) {
    const std::string where = described(s);
    const ParasharOutputs literal = search(run_parashar_literal, s, 1);
    if (literal.ints[0] != -5) ++found;
    for (int threads : {1, 2, 8}) {
      const ParasharOutputs fast = search(run_parashar_fast, s, threads);
      EXPECT_TRUE(identical(literal, fast))
          << where << " on " << threads << " threads: literal EN " << literal.doubles[3]
          << " fast EN " << fast.doubles[3];
    }
  }
  EXPECT_GE(found, 7);
}

// A menu keeps staircases for a number of cost levels over all its options
// and over each block of rows; fewer levels make every staircase test
// looser (a level holds more options) and must change nothing. One level
// each is the loosest; the others cut the options at other points (a
// planted off-by-one in a level's next cost fails at 5 and 3); with menus
// of more than 6 rows at fewer levels, one search mixes both. The
// settings are those where the menus decide, and random ones, each with
// no smaller search and with one of nmax 5, whose bound reaches the
// staircase tests from the first task; optimal and frontier, on one thread
// and three.
TEST(FastParasharSearch, AnyNumberOfCostLevelsGivesTheLiteralResults) {
  const SmallerNmaxRestorer restore_smaller;
  struct LevelsRestorer {
    MenuLevels before = set_parashar_menu_levels(MenuLevels{32, 8});
    ~LevelsRestorer() { set_parashar_menu_levels(before); }
  } restore;
  std::mt19937 rng(20270104);
  std::vector<ParasharCase> settings{ParasharCase{0.3, 0.3, 0.0, 0.5, 0.5, 11, 0},
                                     ParasharCase{0.35, 0.3, 0.05, 0.6, 1.0, 12, 0},
                                     ParasharCase{0.25, 0.25, 0.2, 0.7, 0.7, 13, 8},
                                     ParasharCase{0.2, 0.3, 0.1, 0.6, 0.6, 14, 0}};
  for (int k = 0; k < 8; ++k) {
    ParasharCase s{};
    s.p0 = rate(rng, 0.0, 0.3);
    s.p1 = rate(rng, s.p0 + 0.3, s.p0 + 0.6);
    s.p2 = rate(rng, s.p0 + 0.2, s.p0 + 0.6);
    s.alpha = rate(rng, 0.1, 0.3);
    s.beta = rate(rng, 0.15, 0.35);
    s.nmax = std::uniform_int_distribution<int>(12, 15)(rng);
    settings.push_back(s);
  }
  int found = 0;
  for (const ParasharCase& s : settings) {
    const std::string where = described(s);
    const ParasharOutputs literal = search(run_parashar_literal, s, 1);
    const std::vector<SizeSlot> literal_frontier = frontier(run_parashar_literal, s, 1);
    if (literal.ints[0] != -5) ++found;
    for (const MenuLevels levels : {MenuLevels{1, 1}, MenuLevels{16, 2}, MenuLevels{5, 3},
                                    MenuLevels{32, 8, 6}}) {
      set_parashar_menu_levels(levels);
      for (int smaller : {0, 5}) {  // 0: none, the call searched whole
        set_parashar_smaller_nmax(smaller);
        for (int threads : {1, 3}) {
          const std::string run = where + ", levels " + std::to_string(levels.all) + "/" +
                                  std::to_string(levels.block) + ", smaller " +
                                  std::to_string(smaller) + ", " + std::to_string(threads) +
                                  " threads";
          EXPECT_TRUE(identical(literal, search(run_parashar_fast, s, threads))) << run;
          EXPECT_EQ(frontier_difference(literal_frontier, frontier(run_parashar_fast, s, threads)),
                    "")
              << run;
        }
      }
    }
    set_parashar_smaller_nmax(0);
  }
  EXPECT_GE(found, 7);
}

// A menu over the memory budget, or one another thread is still building,
// leaves its branches to be summed per candidate. With no budget every
// branch is; with room for a few menus the two ways mix within one search.
// A branch summed per candidate keeps its sums for the next branch of the
// same n21 up to a cap: all of them, a few rows (a cap of 40 doubles), or
// none. Each way must give the literal designs and frontiers, on every
// thread count.
TEST(FastParasharSearch, BranchesSummedPerCandidateGiveTheLiteralResults) {
  struct BudgetRestorer {
    std::size_t before = set_parashar_menu_budget(0);
    std::size_t cap_before = set_parashar_alone_sums_cap(std::size_t{1} << 21);
    ~BudgetRestorer() {
      set_parashar_menu_budget(before);
      set_parashar_alone_sums_cap(cap_before);
    }
  } restore;
  struct Ways {
    std::size_t budget, sums_cap;
  };
  std::mt19937 rng(20261223);
  std::vector<ParasharCase> settings{ParasharCase{0.3, 0.3, 0.0, 0.5, 0.5, 11, 0},
                                        ParasharCase{0.2, 0.2, 0.0, 1.0, 1.0, 12, 0},
                                        ParasharCase{0.3, 0.3, 0.1, 1.0, 0.7, 12, 0},
                                        ParasharCase{0.25, 0.25, 0.2, 0.7, 0.7, 13, 8}};
  for (int k = 0; k < 8; ++k) {
    ParasharCase s{};
    s.p0 = rate(rng, 0.0, 0.3);
    s.p1 = rate(rng, s.p0 + 0.3, s.p0 + 0.6);
    s.p2 = rate(rng, s.p0 + 0.2, s.p0 + 0.6);
    s.alpha = rate(rng, 0.1, 0.3);
    s.beta = rate(rng, 0.15, 0.35);
    s.nmax = std::uniform_int_distribution<int>(10, 14)(rng);
    settings.push_back(s);
  }
  int found = 0;
  for (const ParasharCase& s : settings) {
    const std::string where = described(s);
    const ParasharOutputs literal = search(run_parashar_literal, s, 1);
    const std::vector<SizeSlot> literal_frontier = frontier(run_parashar_literal, s, 1);
    if (literal.ints[0] != -5) ++found;
    for (const Ways ways : {Ways{0, std::size_t{1} << 21}, Ways{0, 40}, Ways{0, 0},
                            Ways{std::size_t{3} << 10, std::size_t{1} << 21}}) {
      set_parashar_menu_budget(ways.budget);
      set_parashar_alone_sums_cap(ways.sums_cap);
      for (int threads : {1, 2, 8}) {
        const std::string run = where + ", budget " + std::to_string(ways.budget) +
                                ", sums cap " + std::to_string(ways.sums_cap) + ", " +
                                std::to_string(threads) + " threads";
        EXPECT_TRUE(identical(literal, search(run_parashar_fast, s, threads))) << run;
        EXPECT_EQ(frontier_difference(literal_frontier, frontier(run_parashar_fast, s, threads)),
                  "")
            << run;
      }
    }
  }
  EXPECT_GE(found, 8);
}

// Trial-sized settings, beyond what the literal search ends in a test: the
// fast search against the fast search as it stood before its menus and
// skips (itself held to the literal search), optimal and frontier, on one
// thread and on four.
TEST(FastParasharSearch, MatchesTheSearchBeforeItsMenusAtTrialSizes) {
  std::mt19937 rng(20261224);
  int found = 0;
  for (int k = 0; k < 8; ++k) {
    ParasharCase s{};
    s.alpha = k < 4 ? 0.05 : rate(rng, 0.05, 0.2);
    s.beta = k < 4 ? 0.15 : rate(rng, 0.1, 0.25);
    s.p0 = rate(rng, 0.05, 0.3);
    s.p1 = rate(rng, s.p0 + 0.3, s.p0 + 0.45);
    s.p2 = rate(rng, s.p0 + 0.25, s.p0 + 0.45);
    s.nmax = std::uniform_int_distribution<int>(40, 55)(rng);
    s.bound = 0;
    const std::string where = "case " + std::to_string(k) + ": " + described(s);
    const ParasharOutputs before = search(run_parashar_fast_reference, s, 1);
    if (before.ints[0] != -5) ++found;
    const std::vector<SizeSlot> before_frontier = frontier(run_parashar_fast_reference, s, 1);
    for (int threads : {1, 4}) {
      EXPECT_TRUE(identical(before, search(run_parashar_fast, s, threads)))
          << where << " on " << threads << " threads";
      EXPECT_EQ(frontier_difference(before_frontier, frontier(run_parashar_fast, s, threads)), "")
          << where << " on " << threads << " threads";
    }
  }
  EXPECT_GE(found, 6);
}

// The frontier search against the literal search run the same way, on a
// seeded grid of small settings (some with zero rates): every slot must hold
// the same design, on one thread and on several.
TEST(FastParasharSearch, FrontierMatchesTheLiteralFrontierSlotBySlot) {
  std::mt19937 rng(1222026);
  int found = 0;
  for (int k = 0; k < 24; ++k) {
    ParasharCase s{};
    s.p0 = k % 6 == 0 ? 0.0 : rate(rng, 0.0, 0.3);
    s.p1 = rate(rng, s.p0 + 0.3, s.p0 + 0.7);
    s.p2 = k % 7 == 0 ? 1.0 : rate(rng, s.p0 + 0.1, s.p0 + 0.7);
    s.alpha = rate(rng, 0.15, 0.4);
    s.beta = rate(rng, 0.2, 0.45);
    s.nmax = std::uniform_int_distribution<int>(6, 14)(rng);
    s.bound = k % 5 == 4 ? rate(rng, 0.5, 1.0) * s.nmax : 0;
    const std::vector<SizeSlot> literal = frontier(run_parashar_literal, s, 1);
    for (const SizeSlot& slot : literal) found += slot.found;
    EXPECT_EQ(frontier_difference(literal, frontier(run_parashar_fast, s, 1)), "")
        << "case " << k;
    // The frame keeps only the slots that beat every smaller one, the same
    // on every thread count.
    EXPECT_EQ(frontier_difference(literal, frontier(run_parashar_fast, s, 3)), "")
        << "case " << k << " on 3 threads";
  }
  // Many frontier rows must hold a design for the grid to test anything.
  EXPECT_GE(found, 15);
}


// A search of nmax above the smaller nmax first searches that one and then
// skips, by the least costs of the alone branch, every size that cannot beat
// what it found (the sizes where these bounds bind), and searches the rest
// (where they fail to bind). Here the smaller nmax is set low, so that the
// skips decide in small settings, against the literal search (optimal and
// frontier, one thread and several) and, at trial sizes, against the search
// as it stood before them; smaller nmax 1 leaves most settings without a
// design there, so that the doubling runs too.
TEST(FastParasharSearch, SkipsBySmallerSearchGiveTheLiteralResults) {
  const SmallerNmaxRestorer restore;
  std::mt19937 rng(20261225);
  int found = 0;
  for (int k = 0; k < 18; ++k) {
    ParasharCase s{};
    s.p0 = k % 6 == 0 ? 0.0 : rate(rng, 0.0, 0.3);
    s.p1 = rate(rng, s.p0 + 0.3, s.p0 + 0.7);
    s.p2 = k % 7 == 0 ? 1.0 : rate(rng, s.p0 + 0.1, s.p0 + 0.7);
    s.alpha = rate(rng, 0.15, 0.4);
    s.beta = rate(rng, 0.2, 0.45);
    s.nmax = std::uniform_int_distribution<int>(8, 14)(rng);
    s.bound = k % 5 == 4 ? rate(rng, 0.5, 1.0) * s.nmax : 0;
    int smaller = k % 3 == 0 ? 1 : std::uniform_int_distribution<int>(3, 7)(rng);
    set_parashar_smaller_nmax(0);
    const ParasharOutputs literal = search(run_parashar_literal, s, 1);
    const std::vector<SizeSlot> literal_frontier = frontier(run_parashar_literal, s, 1);
    if (literal.ints[0] != -5) ++found;
    // Just below the smallest largest total of any design, with the next
    // doubling past nmax: the smaller search finds nothing, and the call's
    // own nmax is searched first in its other order.
    std::size_t least = 0;
    while (least < literal_frontier.size() && !literal_frontier[least].found) ++least;
    if (k % 3 == 2 && least < literal_frontier.size() && 2 * (least - 1) >= std::size_t(s.nmax))
      smaller = static_cast<int>(least) - 1;
    set_parashar_smaller_nmax(smaller);
    const std::string where = "case " + std::to_string(k) + ": " + described(s) +
                              " smaller " + std::to_string(smaller);
    for (int threads : {1, 3}) {
      EXPECT_TRUE(identical(literal, search(run_parashar_fast, s, threads)))
          << where << " on " << threads << " threads";
      EXPECT_EQ(frontier_difference(literal_frontier, frontier(run_parashar_fast, s, threads)),
                "")
          << where << " on " << threads << " threads";
    }
    // Parts given a bound on EN: each takes its bound from its own share of
    // the smaller searches, which search within the given one. The bound is
    // the optimum's EN itself (a design of equal EN must still be kept), a
    // looser one, or none (0).
    if (literal.ints[0] != -5) {
      for (double loosen : {1.0, 1.25, 0.0}) {
        ParasharCase bounded = s;
        bounded.bound = literal.doubles[3] * loosen;
        const std::vector<SizeSlot> merged =
            parashar_in_parts(setting_of(bounded), options_of(bounded.bound, 2), 3);
        ASSERT_FALSE(merged.empty()) << where;
        EXPECT_TRUE(merged[0].found) << where << " in parts, bound x" << loosen;
        if (merged[0].found) {
          EXPECT_EQ(std::memcmp(merged[0].design.ints, literal.ints, sizeof literal.ints), 0)
              << where << " in parts, bound x" << loosen;
          EXPECT_EQ(merged[0].design.EN, literal.doubles[3]) << where << " in parts";
          EXPECT_EQ(merged[0].design.power, literal.doubles[1]) << where << " in parts";
        }
      }
    }
    // A frontier in parts, each part with the floors of its own share of
    // the smaller searches.
    for (int parts : {2, 3})
      EXPECT_EQ(frontier_difference(literal_frontier,
                                    parashar_in_parts(setting_of(s), options_of(s.bound, 2, true),
                                                      parts)),
                "")
          << where << " frontier in " << parts << " parts";
  }
  EXPECT_GE(found, 8);
  for (int k = 0; k < 4; ++k) {
    ParasharCase s{};
    s.alpha = k < 2 ? 0.05 : rate(rng, 0.05, 0.2);
    s.beta = k < 2 ? 0.15 : rate(rng, 0.1, 0.25);
    s.p0 = rate(rng, 0.05, 0.3);
    s.p1 = rate(rng, s.p0 + 0.3, s.p0 + 0.45);
    s.p2 = rate(rng, s.p0 + 0.25, s.p0 + 0.45);
    s.nmax = std::uniform_int_distribution<int>(45, 55)(rng);
    s.bound = 0;
    set_parashar_smaller_nmax(std::uniform_int_distribution<int>(20, 35)(rng));
    const std::string where = "trial case " + std::to_string(k) + ": " + described(s);
    const ParasharOutputs before = search(run_parashar_fast_reference, s, 1);
    const std::vector<SizeSlot> before_frontier = frontier(run_parashar_fast_reference, s, 1);
    for (int threads : {1, 4}) {
      EXPECT_TRUE(identical(before, search(run_parashar_fast, s, threads)))
          << where << " on " << threads << " threads";
      EXPECT_EQ(frontier_difference(before_frontier, frontier(run_parashar_fast, s, threads)), "")
          << where << " on " << threads << " threads";
    }
  }
}
// The smaller search takes N1 in stages and concludes that an nmax has no
// design only when no stage finds one, so the stages must cover every N1
// between them. With N1 held to one value v at a time, every design has
// N1 = v, whichever stage v falls in (or between): the fast search must
// find what the literal search finds under the same limit, for every v,
// and so must its frontier, whose nmax after the first are staged too.
TEST(FastParasharSearch, StagesOfTheSmallerSearchCoverEveryN1) {
  const SmallerNmaxRestorer restore;
  const ParasharSetting setting{0.3, 0.35, 0.1, 0.55, 0.5, 10};
  int found = 0;
  for (int v = 0; v <= setting.nmax; ++v) {
    RunOptions options;
    options.limits.lo[8] = options.limits.hi[8] = v;  // N1, the ninth integer
    RunOptions frontier_options = options;
    frontier_options.per_size = true;
    QuietHost host;
    set_parashar_smaller_nmax(0);
    const SearchRun literal = run_parashar_literal(setting, options, host);
    const SearchRun literal_frontier = run_parashar_literal(setting, frontier_options, host);
    if (literal.slots[0].found) ++found;
    for (int smaller : {3, 5}) {
      set_parashar_smaller_nmax(smaller);
      const SearchRun fast = run_parashar_fast(setting, options, host);
      const std::string where = "smaller " + std::to_string(smaller) + ", N1 " + std::to_string(v);
      EXPECT_EQ(frontier_difference(literal_frontier.slots,
                                    run_parashar_fast(setting, frontier_options, host).slots),
                "")
          << where << ", frontier";
      ASSERT_EQ(fast.slots[0].found, literal.slots[0].found) << where;
      if (!literal.slots[0].found) continue;
      EXPECT_EQ(std::memcmp(fast.slots[0].design.ints, literal.slots[0].design.ints,
                            sizeof literal.slots[0].design.ints),
                0)
          << where;
      EXPECT_EQ(fast.slots[0].design.EN, literal.slots[0].design.EN) << where;
    }
  }
  EXPECT_GE(found, 4);
}

// A part of a split search takes its bound from its own share of each
// smaller search; where its shares of the call's own stages hold no design,
// its share of the call may still hold one, and it must search that share.
// In these settings (found among random ones) some part meets exactly that,
// and with the optimum in its share; so does the frontier of each, which
// takes the nmax after its first in stages too.
TEST(FastParasharSearch, APartWhoseStagesFindNothingSearchesItsShare) {
  const SmallerNmaxRestorer restore;
  struct Split {
    ParasharSetting setting;
    int smaller, parts;
  };
  const Split splits[] = {
      {{0.2392676565852026, 0.40320738674333878, 0.044144271349648219, 0.60764357560947091,
        0.18569551248498203, 10}, 3, 4},
      {{0.27835025116571432, 0.24460643866373827, 0.22133978358003226, 0.5379689836109105,
        0.77600799735465387, 10}, 3, 3},
      {{0.35647992477295087, 0.35480886659455496, 0.24187376456663207, 0.64334618117990838,
        0.54689862085927288, 8}, 2, 3},
  };
  for (const Split& c : splits) {
    QuietHost host;
    set_parashar_smaller_nmax(0);
    const SearchRun literal = run_parashar_literal(c.setting, RunOptions(), host);
    ASSERT_TRUE(literal.slots[0].found);
    set_parashar_smaller_nmax(c.smaller);
    for (int threads : {1, 2}) {
      RunOptions options;
      options.nthreads = threads;
      const std::vector<SizeSlot> merged = parashar_in_parts(c.setting, options, c.parts);
      ASSERT_TRUE(merged[0].found) << "nmax " << c.setting.nmax << " in " << c.parts << " parts";
      EXPECT_EQ(std::memcmp(merged[0].design.ints, literal.slots[0].design.ints,
                            sizeof merged[0].design.ints),
                0)
          << "nmax " << c.setting.nmax << " in " << c.parts << " parts";
      EXPECT_EQ(merged[0].design.EN, literal.slots[0].design.EN);
    }
    RunOptions whole_frontier;
    whole_frontier.per_size = true;
    set_parashar_smaller_nmax(0);
    const SearchRun literal_frontier = run_parashar_literal(c.setting, whole_frontier, host);
    set_parashar_smaller_nmax(c.smaller);
    EXPECT_EQ(frontier_difference(literal_frontier.slots,
                                  parashar_in_parts(c.setting, whole_frontier, c.parts)),
              "")
        << "nmax " << c.setting.nmax << " frontier in " << c.parts << " parts";
  }
}

namespace {

// Sets the sample strides of the fast Parashar search for a test and gives
// back the ones it found when the test ends.
struct SampleStridesRestorer {
  parashar_fast::SampleStrides before = parashar_fast::set_sample_strides({0, 0});
  ~SampleStridesRestorer() { parashar_fast::set_sample_strides(before); }
};

// The least EN of the designs that the literal search meets below the outer
// indices (n11, n12) of a sample of stride k (every k-th pair with a stage-1
// boundary, in the literal order, from the first), 0 for none: for each
// pair, the literal search's loops below that n11 alone, with N1 held to
// n11 + n12.
double sample_best(const ParasharSetting& s, int stride) {
  double best = 0;
  int index = 0;
  for (int n11 = 0; n11 <= s.nmax; ++n11) {
    if (stage1_range(n11, s.p0, s.p1).empty()) continue;
    for (int n12 = 0; n12 <= s.nmax - n11; ++n12, ++index) {
      if (index % stride != 0) continue;
      RunOptions options;
      options.limits.lo[8] = options.limits.hi[8] = n11 + n12;  // N1, the ninth integer
      SearchWork work;
      work.outer_bound = 0;
      work.nmax = s.nmax;
      work.search_one = [&s, n11](std::int64_t, SearchControl& control) {
        parashar_search_worker(s, n11, control);
      };
      QuietHost host;
      const SearchRun run = run_search(work, options, host);
      if (run.slots[0].found && (best == 0 || run.slots[0].design.EN < best))
        best = run.slots[0].design.EN;
    }
  }
  return best;
}

}  // namespace

// Where the smaller search finds nothing, samples of the call's outer
// indices give the bound: their best EN is the optimum's own where the
// sample holds the optimum or a design of equal EN (the bound just binds,
// and the tie rule must still pick the literal design), and larger where
// it does not (it just fails to bind). Both happen in this grid; in both
// the optimal and the frontier search give the literal results on one and
// three threads, and in parts.
TEST(FastParasharSearch, SamplesOfTheOuterIndicesGiveTheLiteralResults) {
  const SmallerNmaxRestorer restore_smaller;
  const SampleStridesRestorer restore_strides;
  std::mt19937 rng(20270104);
  int binds = 0, fails_to_bind = 0;
  for (int k = 0; k < 20; ++k) {
    ParasharCase s{};
    s.p0 = rate(rng, 0.0, 0.3);
    s.p1 = rate(rng, s.p0 + 0.3, s.p0 + 0.6);
    s.p2 = rate(rng, s.p0 + 0.2, s.p0 + 0.6);
    s.alpha = rate(rng, 0.15, 0.35);
    s.beta = rate(rng, 0.2, 0.4);
    s.nmax = std::uniform_int_distribution<int>(9, 12)(rng);
    set_parashar_smaller_nmax(0);
    const ParasharOutputs literal = search(run_parashar_literal, s, 1);
    const std::vector<SizeSlot> literal_frontier = frontier(run_parashar_literal, s, 1);
    std::size_t least = 0;
    while (least < literal_frontier.size() && !literal_frontier[least].found) ++least;
    if (least >= literal_frontier.size()) continue;
    // A smaller nmax that holds no design, from which the next is the
    // call's own: the only sample is of the call's outer indices.
    const int smaller = static_cast<int>(least) - 1;
    if (smaller < s.nmax / 2) continue;
    set_parashar_smaller_nmax(smaller);
    const parashar_fast::SampleStrides strides =
        k % 2 == 0 ? parashar_fast::SampleStrides{32, 2} : parashar_fast::SampleStrides{3, 3};
    parashar_fast::set_sample_strides(strides);
    // The bound the samples give: that of the first stride whose sample
    // holds a design.
    double bound = 0;
    for (int stride = strides.sparsest; stride >= strides.densest && bound == 0;
         stride /= parashar_fast::kStrideStep)
      bound = sample_best(setting_of(s), stride);
    if (bound == literal.doubles[3]) ++binds;
    if (bound > literal.doubles[3]) ++fails_to_bind;
    const std::string where = "case " + std::to_string(k) + ": " + described(s) +
                              " sample bound " + std::to_string(bound);
    for (int threads : {1, 3}) {
      EXPECT_TRUE(identical(literal, search(run_parashar_fast, s, threads)))
          << where << " on " << threads << " threads";
      EXPECT_EQ(frontier_difference(literal_frontier, frontier(run_parashar_fast, s, threads)),
                "")
          << where << " on " << threads << " threads";
    }
    const std::vector<SizeSlot> merged =
        parashar_in_parts(setting_of(s), options_of(0, 2), 2);
    ASSERT_TRUE(merged[0].found) << where;
    EXPECT_EQ(std::memcmp(merged[0].design.ints, literal.ints, sizeof literal.ints), 0)
        << where << " in parts";
    EXPECT_EQ(frontier_difference(literal_frontier,
                                  parashar_in_parts(setting_of(s), options_of(0, 1, true), 2)),
              "")
        << where << " frontier in parts";
  }
  EXPECT_GE(binds, 2);
  EXPECT_GE(fails_to_bind, 2);
}

TEST(FastJonesSearch, MatchesTheLiteralSearchOnASeededGrid) {
  std::mt19937 rng(1222);
  int found = 0;
  for (int k = 0; k < 100; ++k) {
    JonesCase s{};
    s.p0 = rate(rng, 0.05, 0.4);
    s.p1 = rate(rng, s.p0 + 0.1, s.p0 + 0.5);
    s.p2 = rate(rng, s.p0 - 0.05, s.p0 + 0.5);
    s.alpha = rate(rng, 0.05, 0.3);
    s.beta = rate(rng, 0.1, 0.4);
    const double prop2_values[] = {0, 0.25, 0.5, 0.5, 0.6, 1};
    s.prop2 = prop2_values[std::uniform_int_distribution<int>(0, 5)(rng)];
    s.n11 = std::uniform_int_distribution<int>(0, 20)(rng);
    s.n21 = std::uniform_int_distribution<int>(0, 20)(rng);
    s.r11 = std::uniform_int_distribution<int>(0, s.n11 / 3 + 1)(rng);
    s.r21 = std::uniform_int_distribution<int>(0, s.n21 / 3 + 1)(rng);
    s.nmax = k % 9 == 0 ? -1 : std::uniform_int_distribution<int>(0, 60)(rng);
    const int bound_kind = k % 4;
    s.bound = bound_kind == 0 ? 0 : bound_kind == 1 ? -1 : rate(rng, 0.3, 1.0) * s.nmax;

    const JonesOutputs literal = search(run_jones_literal, s, 1);
    const JonesOutputs fast = search(run_jones_fast, s, 1);
    const std::string where = "case " + std::to_string(k);
    EXPECT_TRUE(identical(literal, fast)) << where << " literal EN " << literal.doubles[3]
                                          << " fast EN " << fast.doubles[3];
    const JonesOutputs threaded = search(run_jones_fast, s, 4);
    EXPECT_TRUE(identical(threaded, literal)) << where;
    if (literal.ints[0] != -5) ++found;
  }
  EXPECT_GE(found, 12);
}

// Jones settings in which many candidates share an EN: with EN2 == 0 every
// n22s of one n2both gives the same EN (p0 = 0 with r21 >= 1, r11 = 0, or a
// subgroup 2 whose empty stage 1 never passes), and prop2 0 or 1 leaves one
// subgroup without a second stage. The design the literal search meets last
// must be reported: the fast search finds it by scanning from the end.
JonesCase tie_setting(std::mt19937& rng, int kind) {
  JonesCase s{};
  s.p0 = rate(rng, 0.05, 0.3);
  s.p1 = rate(rng, s.p0 + 0.3, s.p0 + 0.6);
  s.p2 = rate(rng, s.p0 + 0.2, s.p0 + 0.6);
  s.alpha = rate(rng, 0.15, 0.35);
  s.beta = rate(rng, 0.2, 0.4);
  s.prop2 = 0.5;
  s.n11 = std::uniform_int_distribution<int>(1, 12)(rng);
  s.n21 = std::uniform_int_distribution<int>(1, 12)(rng);
  s.r11 = std::uniform_int_distribution<int>(1, s.n11 / 3 + 1)(rng);
  s.r21 = std::uniform_int_distribution<int>(1, s.n21 / 3 + 1)(rng);
  switch (kind) {
    case 0: s.p0 = 0; break;
    case 1: s.r11 = 0; break;
    case 2: s.n21 = 0; s.r21 = 1; break;
    case 3: s.prop2 = 0; break;
    case 4: s.prop2 = 1; break;
    default: s.p0 = 0; s.prop2 = std::uniform_int_distribution<int>(0, 1)(rng); break;
  }
  s.nmax = std::uniform_int_distribution<int>(10, 42)(rng);
  return s;
}

// EN2 of the setting, as the search forms it.
double alone_share(const JonesCase& s) {
  return EN2_sum_calc_jones(static_cast<unsigned>(s.n21), static_cast<unsigned>(s.r21),
                            static_cast<unsigned>(s.n11), static_cast<unsigned>(s.r11), s.p0);
}

TEST(FastJonesSearch, MatchesTheLiteralSearchWhereTiesDecide) {
  std::mt19937 rng(20261223);
  int found = 0, last_of_ties = 0;
  for (int k = 0; k < 72; ++k) {
    JonesCase s = tie_setting(rng, k % 6);
    s.bound = k % 5 == 0 ? -1 : k % 5 == 1 ? rate(rng, 0.5, 1.0) * s.nmax : 0;
    const JonesOutputs literal = search(run_jones_literal, s, 1);
    const std::string where = "case " + std::to_string(k) + " kind " + std::to_string(k % 6);
    for (int threads : {1, 2, 8}) {
      const JonesOutputs fast = search(run_jones_fast, s, threads);
      EXPECT_TRUE(identical(literal, fast))
          << where << ", " << threads << " threads: literal n22s " << literal.ints[3]
          << " EN " << literal.doubles[3] << ", fast n22s " << fast.ints[3] << " EN "
          << fast.doubles[3];
    }
    if (literal.ints[0] == -5) continue;
    ++found;
    // With EN2 == 0 the last n22s the literal search tries has the same EN
    // as the first: reporting it shows the tie went to the last one met.
    if (alone_share(s) == 0 && literal.ints[3] == s.nmax - s.n11 - s.n21) ++last_of_ties;
  }
  EXPECT_GE(found, 25);
  EXPECT_GE(last_of_ties, 12);
}

// A frontier search: the best design of every largest total.
std::vector<SizeSlot> frontier(JonesSearch run, JonesCase s, int threads) {
  QuietHost host;
  const JonesRun r = run(setting_of(s), options_of(s.bound, threads, true), host);
  EXPECT_EQ(r.outcome.status, SearchOutcome::completed);
  return r.slots;
}

bool same_design(const SizeSlot& a, const SizeSlot& b) {
  return a.found == b.found &&
         (!a.found || std::memcmp(&a.design, &b.design, sizeof a.design) == 0);
}

// The rows of a frontier among slots, as the frame leaves them.
std::vector<SizeSlot> undominated(std::vector<SizeSlot> slots) {
  clear_beaten_slots(slots);
  return slots;
}

TEST(FastJonesSearch, FrontierMatchesTheLiteralFrontierSlotBySlot) {
  std::mt19937 rng(1223);
  int slots_found = 0;
  for (int k = 0; k < 60; ++k) {
    JonesCase s{};
    if (k % 3 == 2) {
      s = tie_setting(rng, k % 6);
    } else {
      s.p0 = rate(rng, 0.05, 0.4);
      s.p1 = rate(rng, s.p0 + 0.1, s.p0 + 0.5);
      s.p2 = rate(rng, s.p0 - 0.05, s.p0 + 0.5);
      s.alpha = rate(rng, 0.05, 0.3);
      s.beta = rate(rng, 0.1, 0.4);
      const double prop2_values[] = {0, 0.3, 0.5, 0.6, 1};
      s.prop2 = prop2_values[std::uniform_int_distribution<int>(0, 4)(rng)];
      s.n11 = std::uniform_int_distribution<int>(0, 15)(rng);
      s.n21 = std::uniform_int_distribution<int>(0, 15)(rng);
      s.r11 = std::uniform_int_distribution<int>(0, s.n11 / 3 + 1)(rng);
      s.r21 = std::uniform_int_distribution<int>(0, s.n21 / 3 + 1)(rng);
      s.nmax = std::uniform_int_distribution<int>(0, 50)(rng);
    }
    s.bound = k % 4 == 3 ? rate(rng, 0.5, 1.0) * s.nmax : 0;
    const std::vector<SizeSlot> literal = frontier(run_jones_literal, s, 1);
    const std::vector<SizeSlot> fast = frontier(run_jones_fast, s, 1);
    const std::string where = "case " + std::to_string(k);
    ASSERT_EQ(literal.size(), fast.size()) << where;
    for (std::size_t m = 0; m < literal.size(); ++m) {
      EXPECT_TRUE(same_design(literal[m], fast[m]))
          << where << ", largest total " << m << ": literal found " << literal[m].found
          << " EN " << literal[m].design.EN << ", fast found " << fast[m].found << " EN "
          << fast[m].design.EN;
      slots_found += literal[m].found;
    }
    // The frame keeps only the slots that beat every smaller one, the same
    // on every thread count.
    for (int threads : {2, 8}) {
      const std::vector<SizeSlot> threaded = frontier(run_jones_fast, s, threads);
      for (std::size_t m = 0; m < literal.size(); ++m)
        EXPECT_TRUE(same_design(literal[m], threaded[m]))
            << where << ", " << threads << " threads, largest total " << m;
    }
  }
  EXPECT_GE(slots_found, 12);
}

// A search run as `parts` parts, cut by the search's weights, each on its
// own, and merged by the frame's rule: per slot the smaller EN, at equal EN
// the design a one-thread run meets later.
std::vector<SizeSlot> in_parts(JonesCase s, bool per_size, int parts) {
  std::vector<SizeSlot> merged;
  std::vector<std::vector<SizeSlot>> each;
  for (int part = 0; part < parts; ++part) {
    QuietHost host;
    RunOptions options = options_of(s.bound, 2, per_size);
    options.part = part;
    options.parts = parts;
    const JonesRun r = run_jones_fast(setting_of(s), options, host);
    EXPECT_EQ(r.outcome.status, SearchOutcome::completed);
    const std::vector<SizeSlot>& slots = r.slots;
    each.push_back(slots);
    merged.resize(slots.size());
    for (std::size_t m = 0; m < slots.size(); ++m) {
      const SizeSlot& slot = slots[m];
      SizeSlot& best = merged[m];
      if (slot.found &&
          (!best.found || slot.design.EN < best.design.EN ||
           (slot.design.EN == best.design.EN && comes_before(best.key, slot.key))))
        best = slot;
    }
  }
  // The frame's own merge of the parts keeps the same designs, and clears
  // the beaten slots of a frontier as a whole search does.
  const std::vector<SizeSlot> by_frame = merge_parts(each, per_size);
  const std::vector<SizeSlot> expected = per_size ? undominated(merged) : merged;
  EXPECT_EQ(by_frame.size(), expected.size());
  for (std::size_t m = 0; m < std::min(by_frame.size(), expected.size()); ++m)
    EXPECT_TRUE(same_design(by_frame[m], expected[m])) << "merged slot " << m;
  return merged;
}

TEST(FastJonesSearch, PartsCutByItsWeightsMergeToTheWholeSearch) {
  std::mt19937 rng(2212);
  int found = 0;
  for (int k = 0; k < 16; ++k) {
    JonesCase s = k % 4 == 3 ? tie_setting(rng, k % 6) : JonesCase{};
    if (k % 4 != 3) {
      s.p0 = rate(rng, 0.05, 0.3);
      s.p1 = rate(rng, s.p0 + 0.2, s.p0 + 0.5);
      s.p2 = rate(rng, s.p0 + 0.1, s.p0 + 0.5);
      s.alpha = rate(rng, 0.1, 0.3);
      s.beta = rate(rng, 0.15, 0.3);
      s.prop2 = 0.5;
      s.n11 = std::uniform_int_distribution<int>(3, 15)(rng);
      s.n21 = std::uniform_int_distribution<int>(3, 15)(rng);
      s.r11 = std::uniform_int_distribution<int>(1, s.n11 / 3 + 1)(rng);
      s.r21 = std::uniform_int_distribution<int>(1, s.n21 / 3 + 1)(rng);
      s.nmax = std::uniform_int_distribution<int>(30, 60)(rng);
    }
    const std::string where = "case " + std::to_string(k);
    const JonesOutputs whole = search(run_jones_literal, s, 1);
    for (int parts : {2, 5}) {
      const std::vector<SizeSlot> merged = in_parts(s, false, parts);
      ASSERT_EQ(merged.size(), 1u);
      EXPECT_EQ(merged[0].found, whole.ints[0] != -5) << where << ", " << parts << " parts";
      if (!merged[0].found || whole.ints[0] == -5) continue;
      const DesignRecord& d = merged[0].design;
      EXPECT_TRUE(std::memcmp(d.ints, whole.ints, sizeof whole.ints) == 0 &&
                  std::memcmp(&d.typeI_error, &whole.doubles[0], sizeof(double)) == 0 &&
                  std::memcmp(&d.power, &whole.doubles[1], sizeof(double)) == 0 &&
                  std::memcmp(&d.EN, &whole.doubles[3], sizeof(double)) == 0)
          << where << ", " << parts << " parts";
    }
    const std::vector<SizeSlot> expected = undominated(frontier(run_jones_literal, s, 1));
    const std::vector<SizeSlot> merged = undominated(in_parts(s, true, 3));
    ASSERT_EQ(merged.size(), expected.size()) << where;
    for (std::size_t m = 0; m < expected.size(); ++m)
      EXPECT_TRUE(same_design(expected[m], merged[m])) << where << ", largest total " << m;
    found += whole.ints[0] != -5;
  }
  EXPECT_GE(found, 6);
}

TEST(FastSearches, ServeOnlyRatesInTheUnitInterval) {
  double alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3, prop2 = 0.5;
  int nmax = 10, r11 = 1, r21 = 1, n11 = 3, n21 = 3;
  ParasharSetting parashar{};
  JonesSetting jones{};
  // The settings of the values above, as they are when tested.
  const auto refresh = [&] {
    parashar = ParasharSetting{alpha, beta, p0, p1, p2, nmax};
    jones = JonesSetting{alpha, beta, p0, p1, p2, prop2, nmax, r11, r21, n11, n21};
  };
  refresh();
  EXPECT_TRUE(parashar_fast_applies(parashar));
  EXPECT_TRUE(jones_fast_applies(jones));
  for (double bad : {-0.01, 1.01, std::nan("")}) {
    for (double* p : {&p0, &p1, &p2}) {
      const double kept = *p;
      *p = bad;
      refresh();
      EXPECT_FALSE(parashar_fast_applies(parashar));
      EXPECT_FALSE(jones_fast_applies(jones));
      *p = kept;
    }
  }
  prop2 = 1.5;
  refresh();
  EXPECT_FALSE(jones_fast_applies(jones));
  prop2 = 0.5;
  r11 = -1;
  refresh();
  EXPECT_FALSE(jones_fast_applies(jones));
}
