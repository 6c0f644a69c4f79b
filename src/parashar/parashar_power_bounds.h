// Bounds on the power that the alone branch of subgroup 2 adds to a
// candidate of the fast Parashar search: R3 under p2, fl(b1 s1), over the
// options that could still be reported. The loops of subgroup 2 add one of
// them to R2[1] and end where even that sum fails the power test; each
// bound is formed here, once, beside the proof that no candidate that could
// be reported exceeds it.
#ifndef TARNWICK_PARASHAR_POWER_BOUNDS_H
#define TARNWICK_PARASHAR_POWER_BOUNDS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "binomial_table.h"
#include "parashar_fast_shared.h"
#include "parashar_menus.h"
#include "search_frame.h"

namespace tarnwick {
namespace parashar_fast {

// Each bound is declared here and proved where it is defined, in
// parashar_power_bounds.cpp, except the small ones of AlonePowerBounds.

// An upper bound on the subgroup-2 factor T of R3 under one rate, at
// (n21, r21) whatever n22s and r2s.
double alone_pass_cap(const BinomialTable& t, int n21, std::int64_t r21);

// Whether affordable_power() bounds from the blocks of a menu rather than
// from its levels of all options, for a branch whose incumbent is `best`
// (see there).
inline bool reads_blocks(const SearchControl& control, double best) {
  return control.distinguishes_sizes() || !(best > 0);
}

// A bound on fl(b1 s1) over the options of a menu that a candidate below
// (n21, an N2 of at least least_N2, a v of at least v) could still be
// reported with from rows 0 .. n22s_last, with an R1[0] + R2[0] of at least
// least_error; minus infinity when there is none.
double affordable_power(const ParasharFastShared& f, const AloneMenu& menu,
                        const SearchControl& control, const Subgroup1& g1, int n21, std::int64_t least_N2, double v,
                        int n22s_last, double least_error, double alpha);

// The same for a search that keeps one design, from the staircases `st`
// of the menu's levels of all options and the cost level that holds those
// options (see cost_level(); -1: none).
double level_power(const KeptStaircases& st, int level, double least_error,
                   const Subgroup1& g1, double alpha);

// The power bounds of one task (one outer index) and their room, kept from
// one subgroup-1 choice to the next: for each r21 of the n21 being searched
// a bound on the alone branch's power, the product that the staircase test
// adds to R2[1] for any candidate that could be reported.
class AlonePowerBounds {
 public:
  // For a task of subgroup-1 total N1.
  AlonePowerBounds(const ParasharFastShared& f, const SearchControl& control, int N1)
      : f_(f),
        control_(control),
        // Room for the r21 range of every n21 up to N1 (at most n21 + 1
        // values).
        bound_(static_cast<std::size_t>(N1 + 3)),
        tight_(bound_.size()),
        later_(bound_.size()) {}

  // fl(cap s1) with the cap of alone_pass_cap(), which no b1 of (n21, r21)
  // exceeds (rounding is monotone, s1 >= 0): the bound of an r21 while no
  // stored menu of it is built, and the one search_alone_branch() adds.
  double capped(int n21, std::int64_t r21, const Subgroup1& g1) const {
    return f_.power_cap(n21, r21) * g1.s1;
  }

  // Sets the bound of every r21 of n21 below g1, for branches that may
  // still use rows 0 .. n22s_last of its menu: from a menu that is built,
  // menu_bound() with the smallest v and N2 below (those of n22 = 0) and
  // the incumbents now; else capped(). A menu is built only when a branch
  // passes that looser bound. Also the largest of them, and the largest
  // from each r21 on.
  void set_n21(const Subgroup1& g1, int n21, const BoundaryRange& r21_range,
               const MenusOfN21& menus, int n22s_last) {
    const double least_v =
        static_cast<double>(g1.n12) * g1.both_go_on + static_cast<double>(g1.n11 + n21);
    double most = 0;
    for (std::int64_t r21 = r21_range.first; r21 <= r21_range.last; ++r21) {
      const std::size_t k = static_cast<std::size_t>(r21 - r21_range.first);
      const LazyMenu& lazy = menus.by_r21[k];
      const bool tight = lazy.built() && covers(lazy.menu, n22s_last);
      bound_[k] = tight ? menu_bound(lazy.menu, g1, n21, least_v, n22s_last)
                        : capped(n21, r21, g1);
      tight_[k] = tight;
      most = std::max(most, bound_[k]);
    }
    most_ = most;
    double from_here = 0;
    for (std::size_t k = static_cast<std::size_t>(r21_range.last - r21_range.first) + 1;
         k-- > 0;) {
      from_here = std::max(from_here, bound_[k]);
      later_[k] = from_here;
    }
  }

  // The bound of r21 = first r21 of n21 + k.
  double of(std::size_t k) const { return bound_[k]; }
  // The largest bound of r21 = first + k and after. Bounds only fall when
  // a menu is built later, so it stays an upper bound.
  double from(std::size_t k) const { return later_[k]; }
  // The largest bound of all r21 of n21; an upper bound for the same reason.
  double most() const { return most_; }

  // affordable_power() of one branch (n21, N2, v) from its stored menu, for
  // an R1[0] + R2[0] of at least least_error. The branch's v and incumbent
  // hold for every later n22 of this n21 too (its v is no smaller, its
  // incumbent no larger). With one incumbent it is read from `level`, the
  // cost level that the branch has just found in the menu's levels of all
  // options with its own v and incumbent, as affordable_power() would.
  double branch(const AloneMenu& menu, int level, const Subgroup1& g1, const BothContinue& b,
                int n22s_last, double least_error) const {
    return reads_blocks(control_, f_.best_at(control_, std::int64_t{g1.N1} + b.N2))
               ? affordable_power(f_, menu, control_, g1, b.n21, b.N2, b.v, n22s_last, least_error,
                                  f_.call.alpha)
               : level_power(menu.all.stairs, level, least_error, g1, f_.call.alpha);
  }

  // Once the menu of r21 = first + k is built and stored below branch b: the
  // bound of menu_bound() from that menu with b's v and N2 (from its cost
  // level), unless r21 has it already.
  void tighten(std::size_t k, const AloneMenu& menu, int level, const Subgroup1& g1,
               const BothContinue& b, int n22s_last) {
    if (tight_[k]) return;
    bound_[k] = menu_power(menu, n22s_last, g1, branch(menu, level, g1, b, n22s_last, g1.R1_0));
    tight_[k] = true;
  }

 private:
  // The bound of a built and stored menu for the branches below (n21, an N2
  // of at least n21, a v of at least least_v) that may still use rows 0 ..
  // n22s_last: menu_power() with their affordable_power() at R1[0].
  double menu_bound(const AloneMenu& menu, const Subgroup1& g1, int n21, double least_v,
                    int n22s_last) const {
    return menu_power(menu, n22s_last, g1,
                      affordable_power(f_, menu, control_, g1, n21, n21, least_v, n22s_last,
                                       g1.R1_0, f_.call.alpha));
  }

  // fl(most_power s1) for rows 0 .. n22s_last (no b1 of them is larger, and
  // rounding is monotone), or `affordable`, whichever is smaller.
  static double menu_power(const AloneMenu& menu, int n22s_last, const Subgroup1& g1,
                           double affordable) {
    return std::min(menu.most_power[n22s_last] * g1.s1, affordable);
  }

  const ParasharFastShared& f_;
  const SearchControl& control_;
  // By r21 - first r21 of n21: the bound, whether it is from a built menu,
  // and the largest bound from there on.
  std::vector<double> bound_;
  std::vector<char> tight_;
  std::vector<double> later_;
  double most_ = 0;
};

}  // namespace parashar_fast
}  // namespace tarnwick

#endif
