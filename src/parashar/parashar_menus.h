// The menus of the fast Parashar search: the alone branch of subgroup 2
// summed once per (n21, r21), with the staircases and cost levels that let
// one bisection decide for most branches that no affordable option passes
// both the type I and the power test. A menu is built by the first thread
// that needs it and lives in the search's arena.
#ifndef TARNWICK_PARASHAR_MENUS_H
#define TARNWICK_PARASHAR_MENUS_H

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "binomial_table.h"
#include "search_arena.h"
#include "search_frame.h"

namespace tarnwick {
namespace parashar_fast {

// The two-stage pass probability of a subgroup that stops early for efficacy:
// (1 - F(s - 1; na)) + sum over i = ra .. min(na, s - 1) of
// b(i; na) (1 - F(s - i - 1; nb)), formed as the calculators form it. R1 is
// one under each rate, and so is each b of a menu.
double decided_pass(const BinomialTable& t, int na, int nb, std::int64_t ra,
                    std::int64_t s);

// Staircases of growing sets of options: set j's staircase holds the
// options of the set that no other option of it beats or equals in both b0
// (lower) and b1 (higher), by ascending b0 and then strictly ascending b1,
// at b0/b1[offset[j] .. offset[j + 1] - 1].
struct Staircases {
  std::vector<std::size_t> offset;
  std::vector<double> b0, b1;
};

// Staircases of growing prefixes of a set of options sorted by ascending
// cost n22s * en2 (as a double): prefix j holds the cheapest ends[j]
// options, and next_cost[j] is the cost of the first option after it
// (infinity after the last prefix); least_cost is the cheapest cost.
struct CostLevels {
  std::vector<std::size_t> ends;
  std::vector<double> next_cost;
  double least_cost = std::numeric_limits<double>::infinity();
  Staircases stairs;
};

// The same, as a menu keeps them: in the search's arena.
struct KeptStaircases {
  ArenaArray<std::size_t> offset;
  ArenaArray<double> b0, b1;
};
struct KeptLevels {
  ArenaArray<std::size_t> ends;
  ArenaArray<double> next_cost;
  double least_cost = std::numeric_limits<double>::infinity();
  KeptStaircases stairs;
};

// The rows of a block of a menu. A frontier search holds each block to the
// incumbent of its first row, though a later row's largest total is larger
// and its incumbent often far smaller: smaller blocks hold rows to tighter
// incumbents, at the cost of more tests of their own. 16 rows was the
// fastest of 8, 16 and 32 for the frontier search, and as fast as 32 for
// the search that keeps one design.
constexpr int kRowBlock = 16;

// The alone branch of subgroup 2 for one (n21, r21): every option
// (n22s, r2s) with n22s = 0 .. nmax - n21 and r2s in its final range, each
// with the two numbers that R3 is formed from and the one that EN is. None
// depends on subgroup 1 nor on the both-continue choice (n22, r2), so they
// are summed once per call instead of once per candidate:
//   b0, b1  (1 - F(r2s - 1; n21)) + pass_sum(n21, n22s, r21 .. min(n21,
//           r2s - 1), r2s), under p0 and p2: R3 = b * s1 under each rate;
//   en2     P(r21 <= X21 <= r2s - 1) under p0, the running sum of masses
//           from r21 on, a function of r2s alone.
// Each is formed by the very operations the candidate loop used to run, so
// the doubles are the same. A menu lives in the search's arena.
struct AloneMenu {
  bool stored = false;  // false: over the memory budget, summed per candidate
  int rows = 0;         // n22s = 0 .. rows - 1
  ArenaArray<int> first, last;      // r2s range of row n22s, empty: first > last
  ArenaArray<std::size_t> offset;   // where row n22s starts in b0 and b1
  ArenaArray<char> row_falls;       // b0 and b1 never rise with r2s in row n22s
  ArenaArray<double> b0, b1;
  ArenaArray<double> en2;           // en2[k]: alone_goes_on at r2s = r21 + k
  // most_power[c]: the largest b1 over rows 0 .. c.
  ArenaArray<double> most_power;
  // The cost levels of all options, and of the options of each block of
  // kRowBlock rows (block j: rows j kRowBlock .. (j + 1) kRowBlock - 1).
  KeptLevels all;
  ArenaArray<KeptLevels> blocks;
};

// Whether a branch whose alone rows end at n22s_last may read them from
// `menu`: only a stored menu with those rows; the search sums the branch per
// candidate otherwise.
inline bool covers(const AloneMenu& menu, int n22s_last) {
  return menu.stored && menu.rows > n22s_last;
}

// A menu built by the first thread that needs it. `state`: 0 not built, 1
// being built, 2 built (or given up because the search stopped); once it
// reads 2 (acquire), `menu` may be read.
struct LazyMenu {
  std::atomic<int> state{0};
  AloneMenu menu;
  bool built() const { return state.load(std::memory_order_acquire) == 2; }
};

// The menus of one n21, set up (not yet built) by the first thread that
// needs them.
struct MenusOfN21 {
  std::once_flag set_up;
  LazyMenu* by_r21 = nullptr;  // r21 = first r21 of n21 + index; in the arena
};

// How many of a staircase's points (b0 ascending, `points` of them at fb0)
// pass the type I test fl(error + fl(b0 s1)) <= alpha: a prefix, the test
// being monotone in b0 (rounding is monotone, s1 >= 0).
inline std::size_t passing_points(const double* fb0, std::size_t points, double error,
                                  double s1, double alpha) {
  std::size_t passing = 0, failing = points;
  while (passing < failing) {
    const std::size_t mid = passing + (failing - passing) / 2;
    if (error + fb0[mid] * s1 > alpha)
      failing = mid;
    else
      passing = mid + 1;
  }
  return passing;
}

// Margins of the cost bound in cost_level().
const double kTwoToMinus40 = std::ldexp(1.0, -40);
const double kTwoToMinus48 = std::ldexp(1.0, -48);
const double kTwoToMinus1000 = std::ldexp(1.0, -1000);

// The cheapest cost level of a set that holds every option whose EN can
// stay within the incumbent below v; -1 when no option can.
//
// EN = fl(x + v), x = fl(fl(s1 n22s) en2): when fl(x + v) <= best, x + v <=
// best (1 + 2^-52) + 2^-1075, and x >= s1 n22s en2 (1 - 2^-53)^2 - 2^-1073,
// so the cost fl(n22s en2) is at most (best - v) / s1 widened by far more
// than these rounding errors and those of the bound itself (inverse_s1 =
// fl(1 / s1) among them; infinity when s1 is 0, and then a bound of 0 or
// less, or not a number, means v alone exceeds best). With no positive
// incumbent every option counts.
inline int cost_level(const KeptLevels& menu, double best, double v, double inverse_s1) {
  if (menu.ends.empty()) return -1;  // no option at all
  const int top = static_cast<int>(menu.ends.size()) - 1;
  if (!(best > 0)) return top;
  const double most_cost =
      ((best - v) + best * kTwoToMinus48 + kTwoToMinus1000) * inverse_s1 *
          (1 + kTwoToMinus40) +
      kTwoToMinus1000;
  if (!(menu.least_cost <= most_cost)) return -1;
  int level = 0;
  while (level < top && menu.next_cost[static_cast<std::size_t>(level)] <= most_cost)
    ++level;
  return level;
}

// The menus of one search, one for each (n21, r21) that a branch needs,
// built on first use by whichever thread asks first. They take at most the
// memory budget in force when the search starts (set_parashar_menu_budget());
// menus beyond it are not kept and their candidates are summed as they are
// met (the same doubles, slower).
class AloneMenus {
 public:
  // For a search of nmax with rates p0 and p2, whose tables these are.
  AloneMenus(const BinomialTable& null_rate, const BinomialTable& alt2, int nmax, double p0,
             double p2);
  AloneMenus(const AloneMenus&) = delete;
  AloneMenus& operator=(const AloneMenus&) = delete;

  // The menus of n21 (a non-empty r21 range), set up once by whichever
  // thread first asks.
  MenusOfN21& of_n21(int n21, const BoundaryRange& r21_range) {
    MenusOfN21& m = by_n21_[n21];
    std::call_once(m.set_up, [&] {
      m.by_r21 = arena_
                     .array<LazyMenu>(
                         static_cast<std::size_t>(r21_range.last - r21_range.first + 1))
                     .data();
    });
    return m;
  }

  // From the next menu built on, rows beyond n22s = last_row are not kept:
  // a search that can show that no branch needs them sets this before it
  // searches (see covers()).
  void set_last_row(int last_row) { last_row_ = last_row; }

  // The menu of (n21, r21), built once by whichever thread first asks. A
  // thread that finds it being built by another does not wait: it gets a
  // menu that is not stored, with which the candidate loop sums the branch
  // per candidate (the same candidates in the same order, the same
  // doubles), and asks again at its next branch. Waiting cost more than
  // summing: early in a search on many threads every thread needs the same
  // few menus at once. Once a menu is there, asking is a load; the state is
  // written only while the menu is claimed and built, so the line that
  // holds it is not bounced between the threads that read the menu.
  const AloneMenu& built(LazyMenu& lazy, int n21, std::int64_t r21, SearchControl& control) {
    const int state = lazy.state.load(std::memory_order_acquire);
    if (state == 2) return lazy.menu;
    return claimed(lazy, state, n21, r21, control);
  }

 private:
  // built() for a menu whose state read `state`, not 2: builds it if this
  // thread claims it.
  const AloneMenu& claimed(LazyMenu& lazy, int state, int n21, std::int64_t r21,
                           SearchControl& control);
  // Fills the menu of (n21, r21), unless it would take the budget over.
  void build(int n21, std::int64_t r21, AloneMenu& menu, SearchControl& control);

  const BinomialTable& null_rate_;  // p0
  const BinomialTable& alt2_;       // p2
  int nmax_;
  int last_row_;
  double p0_, p2_;
  std::size_t budget_;
  std::size_t all_levels_, block_levels_;  // see set_parashar_menu_levels()
  int many_rows_;
  // The menus by n21, and the bytes they hold against the budget. The
  // menus themselves are in the arena, with the tables they are made of.
  SearchArena arena_;
  std::unique_ptr<MenusOfN21[]> by_n21_;
  std::atomic<std::size_t> bytes_{0};
};

}  // namespace parashar_fast
}  // namespace tarnwick

#endif
