// Lower bounds on the expected sample size of whole subtrees of the fast
// Parashar search, from what the alone branch of subgroup 2 must cost.
//
// Below a subgroup-1 choice every candidate's EN is v + s1 n22s alone_goes_on
// (as the search rounds it), v = (n12 + n22) both_go_on + (n11 + n21), and it
// passes only if its alone option (n22s, r2s) of (n21, r21), with the factors
// b0, b1 of the menus (R3 = b s1 under p0 and p2), keeps the type I error
// within what R1[0] + R2[0] leave and adds the power that R2[1] lacks:
//   fl(R1[0] + R2[0]) + fl(b0 s1) <= alpha, fl(R2[1] + fl(b1 s1)) >= 1 - beta.
// Power is bought with patients: the more power an option adds within a given
// type I error, the larger its stage 2 or the likelier it is entered under p0,
// so the larger its cost n22s alone_goes_on. A table per n21 holds, for every
// cell of a grid in (b0, b1), the least cost of any option of that n21 (any
// r21) with b0 at most the cell's column and b1 at least its row; a subtree
// whose v plus s1 times the least cost of what it needs exceeds the incumbent
// holds no candidate that could be reported.
//
// Such a bound cuts whole ranges of large sizes: a subgroup 1 that goes on
// rarely (a small both_go_on, as a large n12 needs) leaves little power to
// R2[1] <= A <= both_go_on, so its alone branch must supply nearly all of it,
// and the table says how much that costs at least. Per (n11, r11) this gives
// one bound for every n12 at once, and with it the largest N1 of any task that
// may hold a reportable candidate: the search ends there, and reads no binomial
// table row and builds no menu row beyond it.
//
// The tables are built for a search that starts with a bound on EN (an
// incumbent found by a smaller search first): options whose cost exceeds
// what could ever be affordable below that bound are not enumerated, and
// one point stands for all of them (see build()).
#ifndef TARNWICK_PARASHAR_COST_BOUNDS_H
#define TARNWICK_PARASHAR_COST_BOUNDS_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "parashar_fast_shared.h"

namespace tarnwick {
namespace parashar_fast {

// The cell of the grid a subtree's candidates need: every candidate below
// it has b0 <= X[column] and b1 >= Y[row]. `free` when s1 is 0: the alone
// branch then adds nothing to EN, and its table bounds nothing.
struct AloneNeed {
  int column = 0;
  int row = 0;
  bool free = false;
};

class AloneCostBounds {
 public:
  // Columns X[0 .. kColumns - 1] = i * 2 alpha / kColumns, X[kColumns] =
  // infinity; rows Y[0] = -infinity, Y[j] = j / kRows.
  static constexpr int kColumns = 64;
  static constexpr int kRows = 128;

  // For the search of record `f`, whose binomial rows 0 .. filled_rows are
  // filled, started with `bound`, the largest EN any incumbent of it will
  // ever hold (positive). Builds nothing yet.
  AloneCostBounds(const ParasharFastShared& f, double bound, int filled_rows);

  // The tables are for n21 = 0 .. last_n21(): a candidate with a larger n21
  // has an EN above the bound.
  int last_n21() const { return last_n21_; }
  // Builds the table of n21; different n21 may be built at once.
  void build(int n21);
  // Once every table is built: the bounds of every (n11, r11) and the
  // largest N1 that may hold a candidate (see largest_N1()), each subtree's
  // bound taken as `bound_at(N1)`, which must be at least what the search
  // will hold at that largest total (positive, or 0 or less for none).
  template <class BoundAt>
  void finish(const BoundAt& bound_at);

  // The cell that a subtree needs whose candidates all have an R1[0] +
  // R2[0] of at least error_floor (R1[0] serves), an R2[1] of at most
  // power_ceiling and the factor s1 of their subgroup-1 choice.
  AloneNeed need(double error_floor, double power_ceiling, double s1) const;
  // The same with only the row changed.
  AloneNeed with_power(AloneNeed need, double power_ceiling, double s1) const;

  // A number no larger than fl(n22s alone_goes_on) of any option of n21 in the
  // cell `need` (infinity when there is none).
  double least_cost(int n21, const AloneNeed& need) const {
    if (n21 > last_n21_) return 0;
    return tables_[static_cast<std::size_t>(n21) * kCells + cell(need.column, need.row)];
  }

  // Whether every candidate of a subtree with a v of at least `v` whose
  // options all cost at least `cost` (from least_cost()) has an EN above a
  // positive `best`.
  static bool exceeds(double v, double s1, double cost, double best);

  // A bound on the alone branch's share, n21 + s1 n22s alone_goes_on, of every
  // candidate below a choice (n11, r11, r1) of this subgroup-1 stage 1
  // (infinity when no r1 of it passes the power test). With n12 both_go_on +
  // n11 it bounds the candidate's EN (see exceeds_with_stage1()).
  double stage1_share(int n11, std::int64_t r11) const;
  // Whether every candidate below (n11, n12, r11, r1) with this both_go_on has
  // an EN above a positive `best`.
  bool exceeds_with_stage1(int n11, int n12, std::int64_t r11, double both_go_on, double best) const;

  // No task with a larger N1 holds a candidate whose EN is within the
  // bound of finish().
  int largest_N1() const { return largest_N1_; }

 private:
  static constexpr int kCells = (kColumns + 1) * (kRows + 1);
  static int cell(int column, int row) { return column * (kRows + 1) + row; }
  // The smallest column with X >= x, the largest row with Y <= y.
  int column_at_least(double x) const;
  int row_at_most(double y) const;
  // stage1_share() of (n11, r11), formed by finish().
  double stage1_share_of(int n11, std::int64_t r11) const;

  const ParasharFastShared& f_;
  double bound_;
  int filled_rows_;
  int last_n21_;
  double column_step_;
  double inverse_step_;  // 1 / column_step_, 0 when that is 0
  // tables_[n21 * kCells + cell]: the least cost of the cell for n21.
  std::vector<float> tables_;
  // stage1_share of (n11, r11) at stage1_[stage1_start_[n11] + r11 - first r11].
  std::vector<std::size_t> stage1_start_;
  std::vector<double> stage1_;
  int largest_N1_;
};

// A bound on EN as the search compares it: a value that loses against a
// positive best only when every candidate it bounds does, with the margins
// of AloneCostBounds::exceeds().
bool bound_exceeds(double lower_bound, double best);

template <class BoundAt>
void AloneCostBounds::finish(const BoundAt& bound_at) {
  const ParasharSetting& s = f_.call;
  const BinomialTable& t0 = f_.null_rate;
  const int last_n11 = last_n21_;  // the same reason: n11 <= EN <= bound
  stage1_start_.assign(static_cast<std::size_t>(last_n11) + 2, 0);
  for (int n11 = 0; n11 <= last_n11; ++n11) {
    const BoundaryRange r11_range = stage1_range(n11, s.p0, s.p1);
    stage1_start_[n11] = stage1_.size();
    if (r11_range.empty()) continue;
    for (std::int64_t r11 = r11_range.first; r11 <= r11_range.last; ++r11)
      stage1_.push_back(stage1_share_of(n11, r11));
  }
  stage1_start_[static_cast<std::size_t>(last_n11) + 1] = stage1_.size();

  // The largest N1 whose task may hold a candidate. Below one (n11, r11) the
  // search tests exceeds_with_stage1() at every r1 with that r1's both_go_on, a
  // running sum that never falls as r1 rises, and the first r1 of N1, max(r11,
  // round(N1 p0) - 1), never falls as N1 rises: the bound at the first r1 of
  // each N1 never falls with n12 (rounding is monotone), while bound_at(N1)
  // never rises. So from the first n12 at which it loses, every larger n12
  // loses at every r1; a task with an N1 larger than every N1 kept here loses
  // at every (r11, r1), and so does every n11 beyond last_n11 at once (EN >=
  // n11 > bound).
  largest_N1_ = -1;
  const FinalRanges subgroup1_final(s.nmax, s.p0, s.p1);
  std::vector<double> running;
  for (int n11 = 0; n11 <= last_n11; ++n11) {
    const BoundaryRange r11_range = stage1_range(n11, s.p0, s.p1);
    if (r11_range.empty()) continue;
    for (std::int64_t r11 = r11_range.first; r11 <= r11_range.last; ++r11) {
      if (!(stage1_share(n11, r11) < std::numeric_limits<double>::infinity())) continue;
      // running[k]: both_go_on at r1 = r11 + k, as continue_window() sums it.
      running.assign(1, 0.0);
      for (std::int64_t x = r11; x <= n11; ++x) running.push_back(running.back() + t0.mass(n11, x));
      for (int n12 = 0; n12 <= s.nmax - n11; ++n12) {
        const int N1 = n11 + n12;
        const BoundaryRange r1_range = subgroup1_final(N1, r11);
        if (r1_range.empty()) continue;
        const std::size_t k = static_cast<std::size_t>(
            std::min<std::int64_t>(r1_range.first - r11, static_cast<std::int64_t>(running.size()) - 1));
        if (exceeds_with_stage1(n11, n12, r11, running[k], bound_at(N1))) break;
        largest_N1_ = std::max(largest_N1_, N1);
      }
    }
  }
}

}  // namespace parashar_fast
}  // namespace tarnwick

#endif
