// The bounds on the alone branch's power of the fast Parashar search, with
// their proofs (see parashar_power_bounds.h).
#include "parashar_power_bounds.h"

#include <algorithm>
#include <limits>

namespace tarnwick {
namespace parashar_fast {

// A bound on fl(b1 s1) over the options of a set of cost levels that a
// candidate could still be reported with: the options affordable with an
// incumbent of at most `best` above a v of at least `v`, that pass the type
// I test with an R1[0] + R2[0] of at least `least_error`. Each of them is in
// the cost level of (best, v) (see cost_level(); a level found with a larger
// incumbent or a smaller v holds it too), and that level's staircase has a
// point with b0 no larger and b1 no smaller, which passes the type I test
// with least_error as well (rounding is monotone). The staircase's b1
// ascends, so the last point that passes has the largest b1 of them. When
// none passes or nothing is affordable, no candidate can be reported at
// all: minus infinity, which every power test then fails.
//
// level_power() is the part after the cost level: the fl(b1 s1) of the last
// point of `level` (none when it is -1) that passes the type I test.
double level_power(const KeptStaircases& st, int level, double least_error,
                   const Subgroup1& g1, double alpha) {
  constexpr double kNone = -std::numeric_limits<double>::infinity();
  if (level < 0) return kNone;
  const std::size_t at = static_cast<std::size_t>(level);
  const std::size_t passing = passing_points(st.b0.data() + st.offset[at],
                                             st.offset[at + 1] - st.offset[at], least_error,
                                             g1.s1, alpha);
  return passing == 0 ? kNone : st.b1[st.offset[at] + passing - 1] * g1.s1;
}

namespace {

double affordable_power(const KeptLevels& levels, double best, double v, const Subgroup1& g1,
                        double least_error, double alpha) {
  return level_power(levels.stairs, cost_level(levels, best, v, g1.inverse_s1), least_error, g1,
                     alpha);
}

}  // namespace

// The same over the whole menu of the branches below (n21, an N2 of at least
// least_N2, a v of at least v) that may still use rows 0 .. n22s_last: the
// largest of the bounds of the blocks of rows that hold those rows (each
// block's levels hold every option of its rows, so every option the
// branches may take is under one of them). A frontier search holds a
// design of largest total m only to the incumbent of m, and the largest
// total of an option in row n22s is at least max(N1 + least_N2, n11 + n21 +
// n22s): each block takes the incumbent of its first row. A search that
// keeps one design has one incumbent, which best_at() gives for every
// block alike; once it has one, the menu's levels of all options serve as
// well and take one query instead of one per block. They also hold the
// rows beyond n22s_last, which the branches of a large n11 never reach and
// which bring the most power for the least type I error, so with no
// incumbent (every option affordable) their bound seldom binds while the
// blocks' does: the blocks serve until there is one (reads_blocks()).
// Either is a bound on the same options.
double affordable_power(const ParasharFastShared& f, const AloneMenu& menu,
                        const SearchControl& control, const Subgroup1& g1, int n21, std::int64_t least_N2, double v,
                        int n22s_last, double least_error, double alpha) {
  const double held = f.best_at(control, g1.N1 + least_N2);
  if (!reads_blocks(control, held))
    return affordable_power(menu.all, held, v, g1, least_error, alpha);
  double most = -std::numeric_limits<double>::infinity();
  for (int row = 0; row <= n22s_last; row += kRowBlock) {
    const double best = f.best_at(control, 
        parashar_nmax(g1.n11, g1.N1, n21, least_N2, row));
    most = std::max(most, affordable_power(menu.blocks[static_cast<std::size_t>(row / kRowBlock)],
                                           best, v, g1, least_error, alpha));
  }
  return most;
}

// T = (1 - F(r2s - 1; n21)) + S, where S adds terms
// b(i; n21) (1 - F(.; n22s)), each at most b(i; n21) after rounding (the
// second factor lies in [0, 1]). Rounding is monotone, so S is at most the
// same running sum of the b(i; n21) alone, and T is at most
// (1 - F(r2s - 1; n21)) + that sum, formed in the same way. This is the
// largest of those values over every r2s >= r21; from r2s = n21 + 1 on it
// no longer changes.
double alone_pass_cap(const BinomialTable& t, int n21, std::int64_t r21) {
  double cap = 0;
  double masses = 0;
  for (std::int64_t r2s = r21; r2s <= n21 + 1; ++r2s) {
    if (r2s - 1 >= r21) masses += t.mass(n21, r2s - 1);
    cap = std::max(cap, (1 - t.cdf(n21, r2s - 1)) + masses);
  }
  return std::max(cap, masses);
}

}  // namespace parashar_fast
}  // namespace tarnwick
