// The fast Jones search of one given stage 1 as a search of the frame:
// whether it applies, the stage quantities, the tables, and the weights by
// which the frame shares out the n2both.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "binomial_table.h"
#include "jones_fast_shared.h"
#include "tarnwick.h"

namespace tarnwick {

using jones_fast::JonesFastShared;
using binomial::is_rate;

bool jones_fast_applies(const JonesSetting& s) {
  return describes_jones_designs(s) && is_rate(s.p0) && is_rate(s.p1) && is_rate(s.p2) &&
         s.nmax >= 0 && s.nmax <= kLargestTabulatedN && s.n11 <= kLargestTabulatedN &&
         s.n21 <= kLargestTabulatedN;
}

JonesRun run_jones_fast(const JonesSetting& given, const RunOptions& options, Host& host) {
  JonesSearchShared shared{};
  JonesRun run;
  // The candidates of Nmax at most m are exactly those of the search with
  // nmax = m, met in the same order: a bound on Nmax below nmax is searched
  // as that smaller nmax, and the slots of the larger totals stay empty.
  JonesSetting call = given;
  const std::int64_t most_nmax = options.limits.hi[nmax_place];
  if (most_nmax < call.nmax) call.nmax = static_cast<int>(std::max<std::int64_t>(most_nmax, -1));
  if (!prepare_jones(call, shared, run.outcome)) {
    static_cast<SearchRun&>(run).slots = empty_run(options, given.nmax).slots;
    return run;
  }

  const std::int64_t S = std::int64_t{call.n11} + call.n21;
  const std::int64_t last_n = call.nmax - S;
  // The largest count whose F a search reads: n11, n21 + n22 and n22s.
  const int max_n = static_cast<int>(
      std::max<std::int64_t>({call.n11, call.n21 + std::max<std::int64_t>(last_n, 0), 0}));
  const std::shared_ptr<const JonesFastTables> tables = make_jones_fast_tables(call, max_n);
  std::unique_ptr<JonesFastShared> f(new JonesFastShared(shared, S, last_n, *tables));
  f->alone_power_bound = alone_power_bound(*f);
  f->power_reachable = power_is_reachable(*f);

  SearchWork work;
  work.outer_bound = call.nmax;
  work.nmax = call.nmax;
  const JonesFastShared& record = *f;
  work.search_one = [&record](std::int64_t n2both, SearchControl& control) {
    jones_fast_worker(record, n2both, control);
  };
  // The work of an n2both that is not cut off at once is, above all, the
  // kernel values its (r1, r2) list reads: F of n12 under p0 and p1 over its
  // r1 range widened by n11 - r11, and F of N2 under p0 and p2 over its r2
  // range. (The alone-branch rows are shared by all n2both, and how many are
  // read depends on where the best design lies.) Beyond nmax - S an index
  // ends at once.
  work.weights.assign(static_cast<std::size_t>(std::max(call.nmax, 0)) + 1, 0.0);
  const double r1_share = std::max(call.p1 - call.p0, 0.0);
  const double r2_share = std::max(call.p2 - call.p0, 0.0);
  const double stage1_width = std::max(call.n11 - call.r11, 0) + 1;
  const DesignLimits& limits = options.limits;
  for (std::int64_t n2both = 0; n2both <= last_n; ++n2both) {
    // An n2both outside the limits ends at once (see jones_fast_worker()).
    const std::int64_t n12 = jones_n12(n2both, call.prop2);
    if (!limits.holds(n2both_place, n2both) || !limits.holds(n12_place, n12) ||
        !limits.holds(n22_place, n2both - n12))
      continue;
    const double n = static_cast<double>(n2both);
    const double N1 = call.n11 + n * (1 - call.prop2), N2 = call.n21 + n * call.prop2;
    work.weights[static_cast<std::size_t>(n2both)] =
        2 * (N1 * r1_share + 2 + stage1_width) + 2 * (N2 * r2_share + 2);
  }
  static_cast<SearchRun&>(run) = run_search(work, options, host);
  if (options.per_size && call.nmax < given.nmax)
    run.slots.resize(static_cast<std::size_t>(given.nmax) + 1);
  run.stage1_formed = true;
  run.PET = shared.PET;
  return run;
}

}  // namespace tarnwick
