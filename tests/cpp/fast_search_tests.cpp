// The fast searches against the literal ones on a seeded grid of random
// settings: on one thread every output must be identical bit for bit (which
// design of several with equal EN is reported included); on several threads
// the same EN must be found.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "jones_search.h"
#include "parashar_search.h"

using namespace tarnwick;

namespace {

struct QuietHost final : Host {
  bool interrupt_requested() override { return false; }
};

struct ParasharSetting {
  double alpha, beta, p0, p1, p2;
  int nmax;
  double bound;
};

struct ParasharOutputs {
  int ints[10];
  double doubles[4];  // typeI_error, power, PET, EN
};

using ParasharSearch = SearchOutcome (*)(const ParasharArguments&, Host&,
                                         const SearchOptions&, std::vector<SizeSlot>*);

ParasharOutputs search(ParasharSearch run, ParasharSetting s, int threads) {
  ParasharOutputs out;
  for (int& v : out.ints) v = -5;
  out.doubles[0] = out.doubles[1] = out.doubles[2] = -5;
  out.doubles[3] = s.bound;
  ParasharArguments a{&s.alpha, &s.beta, &s.p0, &s.p1, &s.p2, &s.nmax,
                      &out.ints[0], &out.ints[1], &out.ints[2], &out.ints[3],
                      &out.ints[4], &out.ints[5], &out.ints[6], &out.ints[7],
                      &out.ints[8], &out.ints[9], &out.doubles[0],
                      &out.doubles[1], &out.doubles[2], &out.doubles[3],
                      &threads};
  QuietHost host;
  EXPECT_EQ(run(a, host, SearchOptions(), nullptr).status, SearchOutcome::completed);
  return out;
}

// The frontier search: the best design of every largest total 0 .. nmax.
std::vector<SizeSlot> frontier(ParasharSearch run, ParasharSetting s, int threads) {
  ParasharOutputs out{};
  out.doubles[3] = s.bound;
  ParasharArguments a{&s.alpha, &s.beta, &s.p0, &s.p1, &s.p2, &s.nmax,
                      &out.ints[0], &out.ints[1], &out.ints[2], &out.ints[3],
                      &out.ints[4], &out.ints[5], &out.ints[6], &out.ints[7],
                      &out.ints[8], &out.ints[9], &out.doubles[0],
                      &out.doubles[1], &out.doubles[2], &out.doubles[3],
                      &threads};
  QuietHost host;
  std::vector<SizeSlot> slots;
  EXPECT_EQ(run(a, host, SearchOptions{true, 0, 1}, &slots).status,
            SearchOutcome::completed);
  return slots;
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

// The slots whose design no smaller largest total beats: on several threads
// only these are the same as on one (a design found before a better one of
// a smaller total stays in its slot, and which comes first depends on the
// threads; the frame's tie rule fixes the rest).
std::vector<SizeSlot> on_the_frontier(std::vector<SizeSlot> slots) {
  double least = 0;
  bool any = false;
  for (SizeSlot& slot : slots) {
    if (!slot.found) continue;
    if (any && slot.design.EN > least) {
      slot.found = false;
      continue;
    }
    least = slot.design.EN;
    any = true;
  }
  return slots;
}

struct JonesSetting {
  double alpha, beta, p0, p1, p2, prop2;
  int nmax, r11, r21, n11, n21;
  double bound;
};

struct JonesOutputs {
  int ints[5];
  double doubles[4];
};

using JonesSearch = SearchOutcome (*)(const JonesArguments&, Host&,
                                      const SearchOptions&, std::vector<SizeSlot>*);

JonesOutputs search(JonesSearch run, JonesSetting s, int threads) {
  JonesOutputs out;
  for (int& v : out.ints) v = -5;
  out.doubles[0] = out.doubles[1] = out.doubles[2] = -5;
  out.doubles[3] = s.bound;
  JonesArguments a{&s.alpha, &s.beta, &s.p0, &s.p1, &s.p2, &s.prop2,
                   &s.nmax, &s.r11, &s.r21, &s.n11, &s.n21, &out.ints[0],
                   &out.ints[1], &out.ints[2], &out.ints[3], &out.ints[4],
                   &out.doubles[0], &out.doubles[1], &out.doubles[2],
                   &out.doubles[3], &threads};
  QuietHost host;
  EXPECT_EQ(run(a, host, SearchOptions(), nullptr).status, SearchOutcome::completed);
  return out;
}

template <class Outputs>
bool identical(const Outputs& a, const Outputs& b) {
  return std::memcmp(a.ints, b.ints, sizeof a.ints) == 0 &&
         std::memcmp(a.doubles, b.doubles, sizeof a.doubles) == 0;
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
    ParasharSetting s{};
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
  for (ParasharSetting s : {ParasharSetting{0.3, 0.3, 0.0, 0.6, 0.6, 10, 0},
                            ParasharSetting{0.3, 0.4, 0.2, 1.0, 0.7, 10, 0},
                            ParasharSetting{0.25, 0.3, 0.1, 0.6, 1.0, 10, 0}}) {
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
  for (ParasharSetting s : {ParasharSetting{0.3, 0.3, 0.0, 0.5, 0.5, 11, 0},
                            ParasharSetting{0.4, 0.4, 0.0, 0.3, 0.8, 12, 0},
                            ParasharSetting{0.2, 0.2, 0.0, 1.0, 1.0, 12, 0},
                            ParasharSetting{0.35, 0.3, 0.05, 0.6, 1.0, 12, 0},
                            ParasharSetting{0.3, 0.3, 0.1, 1.0, 0.7, 12, 0},
                            ParasharSetting{0.25, 0.25, 0.2, 0.7, 0.7, 13, 8},
                            ParasharSetting{0.5, 0.5, 0.3, 0.6, 0.6, 12, 0},
                            ParasharSetting{0.1, 0.3, 0.0, 0.9, 0.9, 12, 0},
                            ParasharSetting{0.2, 0.3, 0.1, 0.6, 0.6, 14, 0},
                            ParasharSetting{0.3, 0.3, 1.0, 1.0, 1.0, 8, 0}}) {
    const std::string where = "alpha " + std::to_string(s.alpha) + " p0 " +
                              std::to_string(s.p0) + " p1 " + std::to_string(s.p1) +
                              " p2 " + std::to_string(s.p2);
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

// The frontier search against the literal search run the same way, on a
// seeded grid of small settings (some with zero rates): every slot must hold
// the same design, on one thread and on several.
TEST(FastParasharSearch, FrontierMatchesTheLiteralFrontierSlotBySlot) {
  std::mt19937 rng(1222026);
  int found = 0;
  for (int k = 0; k < 24; ++k) {
    ParasharSetting s{};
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
    EXPECT_EQ(frontier_difference(on_the_frontier(literal),
                                  on_the_frontier(frontier(run_parashar_fast, s, 3))),
              "")
        << "case " << k << " on 3 threads";
  }
  // Many slots must hold a design for the grid to test anything.
  EXPECT_GE(found, 40);
}

TEST(FastJonesSearch, MatchesTheLiteralSearchOnASeededGrid) {
  std::mt19937 rng(1222);
  int found = 0;
  for (int k = 0; k < 100; ++k) {
    JonesSetting s{};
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

TEST(FastSearches, ServeOnlyRatesInTheUnitInterval) {
  double alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3, prop2 = 0.5;
  int nmax = 10, r11 = 1, r21 = 1, n11 = 3, n21 = 3, out[10] = {}, threads = 1;
  double figures[4] = {};
  const ParasharArguments parashar{&alpha, &beta, &p0, &p1, &p2, &nmax,
                                   &out[0], &out[1], &out[2], &out[3], &out[4],
                                   &out[5], &out[6], &out[7], &out[8], &out[9],
                                   &figures[0], &figures[1], &figures[2],
                                   &figures[3], &threads};
  const JonesArguments jones{&alpha, &beta, &p0, &p1, &p2, &prop2, &nmax,
                             &r11, &r21, &n11, &n21, &out[0], &out[1],
                             &out[2], &out[3], &out[4], &figures[0],
                             &figures[1], &figures[2], &figures[3], &threads};
  EXPECT_TRUE(parashar_fast_applies(parashar));
  EXPECT_TRUE(jones_fast_applies(jones));
  for (double bad : {-0.01, 1.01, std::nan("")}) {
    for (double* p : {&p0, &p1, &p2}) {
      const double kept = *p;
      *p = bad;
      EXPECT_FALSE(parashar_fast_applies(parashar));
      EXPECT_FALSE(jones_fast_applies(jones));
      *p = kept;
    }
  }
  prop2 = 1.5;
  EXPECT_FALSE(jones_fast_applies(jones));
  prop2 = 0.5;
  r11 = -1;
  EXPECT_FALSE(jones_fast_applies(jones));
}
