#include "parashar_smaller_search.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "parashar_fast_tasks.h"
#include "search_steps.h"

namespace tarnwick {
namespace parashar_fast {

std::atomic<int> smaller_nmax_setting{150};

namespace {

// The ranges of N1 = n11 + n12 that a smaller search of nmax m takes one
// after another, ending at m times these tenths (60, 90 and 135 for m =
// 150), the last range open: small trials first, which are cheap to search
// and often hold a design whose EN is close to the optimum's.
constexpr int kStageEndTenths[] = {4, 6, 9};
constexpr std::size_t kStages = sizeof kStageEndTenths / sizeof kStageEndTenths[0] + 1;

}  // namespace

// Searches the setting of the call at nmax = smaller, 2 smaller, 4 smaller, ...
// and last at the call's own nmax, until one of them finds a design, with the
// call's own starting bound, rule and limits, each visiting its tasks by
// ascending N1. A search for one design searches each nmax in stages of N1
// (kStageEndTenths), each stage a whole search of those N1 alone, and stops at
// the first stage that finds a design. A frontier search takes every N1 of the
// first nmax in one whole search, since the floors of the totals whose designs
// only later stages would hold would otherwise be missing, leaving the call's
// search of those totals without a bound; where that nmax holds no design,
// every design of the call is larger and dearer to find, and a search without
// floors has no least-cost bounds to prune it, so the later nmax are taken in
// stages too, the first stage that finds a design giving the floors (at nmax
// 300 of .05/.1/.2/.35/.35, the frontier's designs all have N1 of 106 to 148,
// and one whole search by N1 took 57 s where a stage of N1 <= 120 and the
// call's search with its floors took 22 s). A design of any stage is a design
// of the call, and only the EN of what they find is used, which is the same in
// every order (the best EN of a slot is the least EN of the designs it may
// hold, whichever of equal EN is kept; a slot of a frontier search that holds
// a beaten design still holds a design). The stages of one nmax are disjoint,
// so where none finds a design that nmax has none, at the cost of about one
// search of it; where one does, the larger N1 are left to the call's own
// search, which the bound holds. When no nmax has a design, the call has none:
// the last is the call's own search.
SearchOutcome search_smaller(const ParasharSetting& call, const RunOptions& options, Host& host,
                             SmallerResult& result) {
  const int nmax = call.nmax;
  const std::int64_t N1_lo = options.limits.lo[ParasharPlace::N1], N1_hi = options.limits.hi[ParasharPlace::N1];
  const int first = smaller_nmax_setting.load();
  for (int p = first; p > 0; p = p < nmax / 2 ? 2 * p : nmax) {
    ParasharSetting smaller = call;
    smaller.nmax = std::min(p, nmax);
    result.nmax = smaller.nmax;
    if (options.per_size) result.floors.assign(static_cast<std::size_t>(nmax) + 1, 0.0);
    // A part of a split search searches only its own share of each smaller
    // search (every parts-th task, see SearchWork::interleaved_parts): any
    // design is a design of the call, whichever part finds it. A frontier
    // search takes every N1 of the first nmax in one stage.
    const bool one_stage = options.per_size && p == first;
    std::int64_t stage_first = 0;
    for (std::size_t stage = one_stage ? kStages - 1 : 0; stage < kStages; ++stage) {
      const std::int64_t stage_last =
          stage + 1 < kStages ? std::int64_t{smaller.nmax} * kStageEndTenths[stage] / 10
                              : std::int64_t{smaller.nmax};
      // The call's own threads, rule, bound, limits and part, with N1 in
      // this stage's range.
      RunOptions whole = options;
      whole.limits.lo[ParasharPlace::N1] = std::max(N1_lo, stage_first);
      whole.limits.hi[ParasharPlace::N1] = std::min(N1_hi, stage_last);
      const bool last_stage = stage_last >= smaller.nmax;
      stage_first = stage_last + 1;
      if (whole.limits.lo[ParasharPlace::N1] > whole.limits.hi[ParasharPlace::N1]) {
        if (last_stage) break;
        continue;
      }
      // Stage k is shown as [1 - 2^-k, 1 - 2^-(k + 1)] of the host's span,
      // one stage as all of it.
      const int k = static_cast<int>(stage);
      StepHost stage_host(host, one_stage ? 0 : 1 - std::ldexp(1.0, -k),
                          one_stage ? 1 : 1 - std::ldexp(1.0, -k - 1));
      const SearchRun run = search_whole(smaller, whole, stage_host, TaskOrder::by_N1);
      if (run.outcome.status != SearchOutcome::completed) return run.outcome;
      if (!options.per_size) {
        result.found = run.slots[0].found;
        result.best = run.slots[0].design.EN;
      } else {
        // floors[m], the least EN of any design of largest total at most m.
        double lowest = 0;
        for (int m = 0; m <= nmax; ++m) {
          if (m <= smaller.nmax && run.slots[static_cast<std::size_t>(m)].found) {
            const double en = run.slots[static_cast<std::size_t>(m)].design.EN;
            if (!result.found || en < lowest) lowest = en;
            result.found = true;
          }
          result.floors[static_cast<std::size_t>(m)] = lowest;
        }
      }
      if (result.found || last_stage) break;
    }
    if (result.found || smaller.nmax == nmax) return SearchOutcome();
  }
  return SearchOutcome();
}

}  // namespace parashar_fast

int set_parashar_smaller_nmax(int nmax) { return parashar_fast::smaller_nmax_setting.exchange(nmax); }

}  // namespace tarnwick
