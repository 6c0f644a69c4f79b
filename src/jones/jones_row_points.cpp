// The points that cut whole rows of the Jones search (see
// jones_row_points.h).
#include "jones_row_points.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "binomial_sums.h"
#include "binomial_table.h"
#include "jones_search.h"

namespace tarnwick {
namespace jones_fast {

// The r1 of r1_range, ascending, whose R1 passes both its tests, with R1
// and A: from the cache when there is one (formed there once), else into
// `buffer`. Null when the search must stop.
const std::vector<Subgroup1Pass>* subgroup1_passes(const JonesFastShared& f, std::int64_t n2both,
                                                   BoundaryRange r1_range, int n12,
                                                   std::vector<Subgroup1Pass>& buffer,
                                                   SearchControl& control) {
  const JonesSetting& s = f.call;
  std::vector<Subgroup1Pass>* out = &buffer;
  if (f.cache != nullptr) {
    JonesSubgroup1Cache& c = *f.cache;
    const std::size_t r11 = static_cast<std::size_t>(s.r11);
    if (c.passes.size() <= r11) {
      c.passes.resize(r11 + 1);
      c.formed.resize(r11 + 1);
    }
    const std::size_t n = static_cast<std::size_t>(n2both);
    if (c.passes[r11].size() <= n) {
      c.passes[r11].resize(n + 1);
      c.formed[r11].resize(n + 1, 0);
    }
    out = &c.passes[r11][n];
    if (c.formed[r11][n]) return out;
  }
  out->clear();
  // The F the sums read: of n12 at r1 - i - 1 for i = r11 .. n11.
  if (!r1_range.empty())
    for (const LazyCdf* t : {&f.null_cdf, &f.alt1_cdf})
      if (!t->fill(n12, r1_range.first - s.n11 - 1, r1_range.last - s.r11 - 1, control))
        return nullptr;
  for (std::int64_t r1 = r1_range.first; r1 <= r1_range.last; ++r1) {
    if (control.should_stop()) return nullptr;
    const Pair R1{pass_sum(f.null_rate, s.n11, n12, s.r11, s.n11, r1),
                  pass_sum(f.alt1, s.n11, n12, s.r11, s.n11, r1)};
    if (R1.null_value > s.alpha || f.power_floor > R1.alt_value) continue;
    const double A = below_sum(f.null_rate, s.n11, n12, s.r11, s.n11, r1);
    out->push_back({r1, R1.null_value, R1.alt_value, A});
  }
  if (f.cache != nullptr) f.cache->formed[static_cast<std::size_t>(s.r11)][static_cast<std::size_t>(n2both)] = 1;
  return out;
}

namespace {

// The points of one kind (kWideFormed or kCoarseFormed) that the thread's
// cache keeps for n2both under the (n21, r11) of `s`, and whether they are
// formed already.
BothBounds& kept_points(JonesSubgroup1Cache& c, const JonesSetting& s, std::size_t n2both,
                        char kind, bool& formed) {
  auto& points = c.points_of(s.n21, s.r11, n2both);
  formed = (c.bounds_formed[n2both] & kind) != 0;
  return kind == kWideFormed ? points.wide : points.coarse;
}

}  // namespace

// The dominating points of a list (see BothBounds).
void bound_list(const std::vector<BothBranch>& both, double alpha, BothBounds& bounds) {
  bounds.clear(alpha);
  for (const BothBranch& b : both) bounds.add(b.error_so_far, b.R2_alt);
  bounds.finish();
}

// Points that dominate every (r1, r2) that both_branches() lists for this
// n2both, for every r21 of the n11, n21 and r11 of `f`: formed once per
// n2both and shared by the stage 1s of each r21 (in a whole search). Only
// r21 and what rests on it vary between them, and of that both_branches()
// reads two things alone: the r2 range, from the larger of r21 + 1 and
// round(N2 p0), within the one from round(N2 p0) taken here; and the
// power bound U, whose filter only drops members. R1, A and R2 read n11,
// r11, n2both, r1, r2 and N2 alone: each listed (r1, r2) has here the very
// doubles it has there, and is dominated. Null when the search must stop.
const BothBounds* wide_bounds(const JonesFastShared& f, std::int64_t n2both,
                              SearchControl& control) {
  const JonesSetting& s = f.call;
  JonesSubgroup1Cache& c = *f.cache;
  const std::size_t n = static_cast<std::size_t>(n2both);
  bool formed = false;
  BothBounds& bounds = kept_points(c, s, n, kWideFormed, formed);
  if (formed) return &bounds;
  bounds.clear(s.alpha);
  // As both_branches(), with the r2 of every r21.
  const int n12 = static_cast<int>(jones_n12(n2both, s.prop2));
  const int N2 = s.n21 + static_cast<int>(n2both) - n12;
  const DesignLimits& limits = control.limits();
  const BoundaryRange r1_range =
      limits.clamp(r1_place, final_boundaries(s.n11 + n12, s.r11, s.p0, s.p1));
  const BoundaryRange r2_range = limits.clamp(r2_place, final_boundaries(N2, -1, s.p0, s.p2));
  if (!r1_range.empty() && !r2_range.empty()) {
    for (const LazyCdf* t : {&f.null_cdf, &f.alt2_cdf})
      if (!t->fill(N2, r2_range.first - 1, r2_range.last - 1, control)) return nullptr;
  }
  std::vector<Subgroup1Pass> buffer;
  const std::vector<Subgroup1Pass>* passes =
      subgroup1_passes(f, n2both, r1_range, n12, buffer, control);
  if (passes == nullptr) return nullptr;
  for (const Subgroup1Pass& pass : *passes) {
    if (control.should_stop()) return nullptr;
    for (std::int64_t r2 = r2_range.first; r2 <= r2_range.last; ++r2) {
      const double R2_null = (1 - f.null_rate.cdf(N2, r2 - 1)) * pass.A;
      const double error_so_far = pass.R1_null + R2_null;
      if (error_so_far > s.alpha) continue;
      bounds.add(error_so_far, (1 - f.alt2.cdf(N2, r2 - 1)) * pass.A);
    }
  }
  bounds.finish();
  c.bounds_formed[n] |= kWideFormed;
  return &bounds;
}

// Points that dominate every (r1, r2) that both_branches() lists for this
// n2both, for every r21 of the stage 1 of `f`, one per passing r1, read
// without a pass over r2: R2 = (1 - F(r2 - 1; N2)) A, and over every r2 of
// the range of wide_bounds() (which holds the range of every r21), m0, the
// least 1 - F under p0, and M2, the largest under p2, are formed once per
// N2. Rounded multiplication and addition are monotone, so a listed
// error_so_far, R1[0] + (1 - F) A, is no smaller than R1[0] + m0 A, and its
// R2[1] no larger than M2 A. Formed once per n2both and shared, like the
// points of wide_bounds(), by the stage 1s of every r21 (nothing they read
// rests on r21). Null when the search must stop.
const BothBounds* coarse_bounds(const JonesFastShared& f, std::int64_t n2both,
                                SearchControl& control) {
  const JonesSetting& s = f.call;
  JonesSubgroup1Cache& c = *f.cache;
  const std::size_t n = static_cast<std::size_t>(n2both);
  bool formed = false;
  BothBounds& bounds = kept_points(c, s, n, kCoarseFormed, formed);
  if (formed) return &bounds;
  const int n12 = static_cast<int>(jones_n12(n2both, s.prop2));
  const int N2 = s.n21 + static_cast<int>(n2both) - n12;
  const DesignLimits& limits = control.limits();
  const BoundaryRange r1_range =
      limits.clamp(r1_place, final_boundaries(s.n11 + n12, s.r11, s.p0, s.p1));
  const std::size_t at = static_cast<std::size_t>(N2);
  if (c.r2_formed.size() <= at) {
    c.r2_formed.resize(at + 1, 0);
    c.r2_least_null.resize(at + 1);
    c.r2_most_alt.resize(at + 1);
  }
  if (!c.r2_formed[at]) {
    const BoundaryRange r2_range =
        limits.clamp(r2_place, final_boundaries(N2, -1, s.p0, s.p2));
    double least = std::numeric_limits<double>::infinity();
    double most = -std::numeric_limits<double>::infinity();
    for (std::int64_t r2 = r2_range.first; r2 <= r2_range.last; ++r2) {
      if (control.should_stop()) return nullptr;
      least = std::min(least, 1 - f.null_rate.cdf(N2, r2 - 1));
      most = std::max(most, 1 - f.alt2.cdf(N2, r2 - 1));
    }
    c.r2_least_null[at] = least;
    c.r2_most_alt[at] = most;
    c.r2_formed[at] = 1;
  }
  bounds.clear(s.alpha);
  // No r2: nothing is listed.
  if (c.r2_least_null[at] <= 1) {
    std::vector<Subgroup1Pass> buffer;
    const std::vector<Subgroup1Pass>* passes =
        subgroup1_passes(f, n2both, r1_range, n12, buffer, control);
    if (passes == nullptr) return nullptr;
    for (const Subgroup1Pass& pass : *passes) {
      const double error_so_far = pass.R1_null + c.r2_least_null[at] * pass.A;
      // Every listed error_so_far is at most alpha (both_branches()).
      if (error_so_far > s.alpha) continue;
      bounds.add(error_so_far, c.r2_most_alt[at] * pass.A);
    }
  }
  bounds.finish();
  c.bounds_formed[n] |= kCoarseFormed;
  return &bounds;
}

}  // namespace jones_fast
}  // namespace tarnwick
