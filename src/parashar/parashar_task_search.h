// The search below one task (n11, n12) of the fast Parashar search, depths
// 3 to 10: TaskSearch walks subgroup 1 and the stage-1 and both-continue
// sizes of subgroup 2 (parashar_task_search.cpp) and, below each, the r21
// and r2 loops and the alone branch (parashar_alone_branch.cpp), where
// most of the time goes.
#ifndef TARNWICK_PARASHAR_TASK_SEARCH_H
#define TARNWICK_PARASHAR_TASK_SEARCH_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "binomial_sums.h"
#include "binomial_table.h"
#include "parashar_cost_bounds.h"
#include "parashar_fast_shared.h"
#include "parashar_menus.h"
#include "parashar_power_bounds.h"

namespace tarnwick {
namespace parashar_fast {

// P(lo <= X <= hi - 1), as EN1_sum_calc_parashar and EN2_sum_calc_parashar
// form it.
inline double continue_window(const BinomialTable& t, int n, std::int64_t lo,
                       std::int64_t hi) {
  if (lo >= hi) return 0;
  return ascending_mass_sum(t, n, lo, hi - 1);
}

constexpr std::size_t kUnknownCount = static_cast<std::size_t>(-1);

// What the n21 loop fixes for every branch below it.
struct Subgroup2Stage1 {
  int n21;
  BoundaryRange r21_range;
  MenusOfN21* menus;  // the menus of n21, by r21 - r21_range.first
  // n22s beyond nmax - n11 - n21 fails the nmax test; N1 + N2 <= nmax holds
  // by the bounds of the loops above. Both ends are cut to the caller's
  // limits on n22s and N2s.
  int n22s_first;
  int n22s_last;
};

// What the loops below one (n21, n22) know of its N2.
struct Subgroup2Total {
  bool null_cdf_rises;  // F(.; N2, p0) never falls
  bool alt_cdf_rises;   // F(.; N2, p2) never falls
  // Where F(.; N2, p0) never falls, the first r2 that passes the type I
  // test with R1[0] (see first_passing_r2()); else 0.
  std::int64_t first_r2;
};

// The menu of one r21 as the r2 loop of a branch reads it, opened at the
// first r2 that needs it (see open_menu()): the staircase of its cost
// level, how many of its points passed the type I test at the last r2 that
// asked, and a bound on the alone branch's power at every r2 of this r21,
// infinity while there is none.
struct OpenMenu {
  const AloneMenu* menu = nullptr;
  const double* fb0 = nullptr;
  const double* fb1 = nullptr;
  std::size_t points = 0;
  std::size_t passing_before = kUnknownCount;
  double branch_power = std::numeric_limits<double>::infinity();
};

// What the staircase test of one r2 says of its alone branch: some
// affordable option may pass both tests; none does; none does at this r2
// or at any later r2 of the r21.
enum class StaircaseTest { passes, fails, fails_from_here };

// The search below one outer index (n11, n12), depths 3 to 10, with what
// its bounds keep from one subgroup-1 choice to the next: the alone
// branch's power bounds and the first passing r2 of every N2. Each function
// that runs a loop of subgroup 2 returns false when the search must stop.
class TaskSearch {
 public:
  TaskSearch(const ParasharFastShared& shared, SearchControl& search_control, int n11, int n12);
  TaskSearch(const TaskSearch&) = delete;
  TaskSearch& operator=(const TaskSearch&) = delete;
  ~TaskSearch();
  void run();

 private:
  void search_subgroup2();
  bool search_n21(const Subgroup2Stage1& stage1);
  std::int64_t first_passing_r2(int N2);
  bool search_n22(BothContinue& b, const Subgroup2Stage1& stage1, const Subgroup2Total& total);
  bool search_r21(BothContinue& b, const Subgroup2Stage1& stage1, const Subgroup2Total& total,
                  std::size_t k, std::int64_t r2_start, std::int64_t r2_last);
  bool open_menu(OpenMenu& open, const BothContinue& b, const Subgroup2Stage1& stage1,
                 const Subgroup2Total& total, std::size_t k, std::int64_t r2_last);
  StaircaseTest test_staircase(OpenMenu& open, const BothContinue& b,
                               const Subgroup2Total& total) const;
  void scan_blocks(const AloneMenu& menu, const BothContinue& b, int n22s_first,
                   int n22s_last);
  void scan_alone_rows(const BothContinue& b, const AloneMenu& menu, int first_row,
                       int last_row);
  void search_alone_branch(const BothContinue& b, const Subgroup2Stage1& stage1, std::size_t k,
                           int n22s_first, int n22s_last);
  AloneSums& alone_sums();
  bool offer(const BothContinue& b, int n22s, std::int64_t r2s, double EN,
             std::int64_t design_total, double typeI_error, double power);
  int alone_first_row(const BothContinue& b, const Subgroup2Stage1& stage1) const;

  // What every depth reads, by the short names the bounds' proofs use.
  const ParasharFastShared& f;
  SearchControl& control;
  Subgroup1 g1{};
  // first_passing_r2_[N2]: see first_passing_r2(); -1 until found.
  std::vector<std::int64_t> first_passing_r2_;
  AlonePowerBounds alone_power_;
  // The cell of the alone costs that every candidate below the subgroup-1
  // choice needs, with R1[0] and A (see search_subgroup2()).
  AloneNeed need_;
  // Taken from f.idle_alone_sums on first use, given back at the end.
  std::unique_ptr<AloneSums> alone_sums_;
};

// Searches every candidate of outer index `task` (see make_record()).
void parashar_fast_worker(const ParasharFastShared& f, std::int64_t task,
                          SearchControl& control);

}  // namespace parashar_fast
}  // namespace tarnwick

#endif
