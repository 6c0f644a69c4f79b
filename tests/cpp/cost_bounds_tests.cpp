// The least costs of the alone branch bound what every option costs: for
// every option (n22s, r2s) of every (n21, r21), its factors b0 and b1 summed
// afresh by decided_pass(), the table's least cost of the cell that such an
// option needs is no larger than the option's own cost. A table that ever
// holds more would let the search skip a subtree that holds a candidate.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "parashar_cost_bounds.h"
#include "parashar_menus.h"
#include "parashar_power_bounds.h"

namespace tarnwick {
namespace parashar_fast {
namespace {

struct Case {
  ParasharSetting setting;
  double bound;  // the incumbent the tables are built for
};

// Every binomial row of the record and the power caps, as the search's
// preparation fills them.
void fill_record(ParasharFastShared& f) {
  for (int n = 0; n <= f.call.nmax; ++n) {
    f.null_rate.fill_row(n);
    f.alt1.fill_row(n);
    f.alt2.fill_row(n);
    const BoundaryRange r21_range = stage1_range(n, f.call.p0, f.call.p2);
    for (std::int64_t r21 = std::max<std::int64_t>(r21_range.first, 0);
         r21 <= r21_range.last && r21 < f.cap_stride; ++r21)
      f.alone_power_cap[static_cast<std::size_t>(n) * f.cap_stride +
                        static_cast<std::size_t>(r21)] = alone_pass_cap(f.alt2, n, r21);
  }
}

TEST(AloneCostBounds, NoCellCostsMoreThanAnOptionThatNeedsIt) {
  // Rates at the ends of [0, 1] too, and bounds that end the enumeration of
  // rows early (small) and late (large).
  const Case cases[] = {
      {{0.05, 0.1, 0.2, 0.4, 0.4, 70}, 45},  {{0.1, 0.2, 0.1, 0.3, 0.3, 90}, 25},
      {{0.1, 0.1, 0.05, 0.2, 0.3, 60}, 200}, {{0.05, 0.2, 0.2, 0.5, 1.0, 50}, 30},
      {{0.2, 0.2, 0.0, 0.3, 0.4, 40}, 20},   {{0.05, 0.1, 0.3, 0.3, 0.6, 80}, 60},
  };
  for (const Case& c : cases) {
    ParasharFastShared f(c.setting);
    fill_record(f);
    AloneCostBounds bounds(f, c.bound, c.setting.nmax);
    for (int n21 = 0; n21 <= bounds.last_n21(); ++n21) bounds.build(n21);
    const double alpha = c.setting.alpha;
    long checked = 0;
    for (int n21 = 0; n21 <= bounds.last_n21(); ++n21) {
      const BoundaryRange r21_range = stage1_range(n21, c.setting.p0, c.setting.p2);
      for (std::int64_t r21 = r21_range.first; r21 <= r21_range.last; ++r21) {
        for (int n22s = 0; n22s <= c.setting.nmax - n21; ++n22s) {
          const BoundaryRange r2s_range = f.subgroup2_final(n21 + n22s, r21);
          double en2 = 0;
          for (std::int64_t x = r21; x < r2s_range.first; ++x) en2 += f.null_rate.mass(n21, x);
          for (std::int64_t r2s = r2s_range.first; r2s <= r2s_range.last; ++r2s) {
            const double b0 = decided_pass(f.null_rate, n21, n22s, r21, r2s);
            const double b1 = decided_pass(f.alt2, n21, n22s, r21, r2s);
            const double cost = static_cast<double>(n22s) * en2;
            // With s1 = 1, the cell of options with this b0 (or less) and
            // this b1 (or more).
            const AloneNeed need = bounds.need(alpha - b0, f.power_floor - b1, 1.0);
            ASSERT_LE(bounds.least_cost(n21, need), cost)
                << "alpha " << alpha << " p0 " << c.setting.p0 << " p2 " << c.setting.p2
                << " nmax " << c.setting.nmax << ": n21 " << n21 << " r21 " << r21 << " n22s "
                << n22s << " r2s " << r2s;
            en2 += f.null_rate.mass(n21, r2s);
            ++checked;
          }
        }
      }
    }
    EXPECT_GT(checked, 1000);
  }
}

}  // namespace
}  // namespace parashar_fast
}  // namespace tarnwick
