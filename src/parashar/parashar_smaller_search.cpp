// The smaller searches of a fast Parashar search of a large nmax, each in
// bands of N1.
#include "parashar_smaller_search.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "parashar_fast_tasks.h"
#include "parashar_task_sample.h"
#include "search_steps.h"

namespace tarnwick {
namespace parashar_fast {

std::atomic<int> smaller_nmax_setting{150};
// Whether a later nmax is sampled before its bands (see search_smaller()).
std::atomic<bool> sampling_setting{true};

namespace {

// The bands of N1 = n11 + n12 that a smaller search of nmax m takes one
// after another, ending at m times these tenths (60, 90 and 135 for m =
// 150), the last range open: small trials first, which are cheap to search
// and often hold a design whose EN is close to the optimum's.
constexpr int kBandEndTenths[] = {4, 6, 9};
constexpr std::size_t kBands = sizeof kBandEndTenths / sizeof kBandEndTenths[0] + 1;

}  // namespace

// Searches the setting of the call at nmax = smaller, 2 smaller, 4 smaller,
// ... and last at the call's own nmax, until one finds a design, with the
// call's starting bound, rule and limits, its tasks by ascending N1. Each
// nmax is searched in bands of N1 (kBandEndTenths), each a whole search of
// those N1 alone, up to the first band that finds a design: a design of any
// band is a design of the call, and only its EN is used, which is the same
// in every order. The bands of one nmax are disjoint, so where none finds a
// design that nmax has none. A frontier search takes its first nmax in one
// band, since the floors of the totals whose designs only later bands would
// hold would be missing; a later nmax, which it reaches only where the first
// holds no design, it takes in bands too. When no nmax has a design, the call
// has none: the last is the call's own search.
SearchOutcome search_smaller(const ParasharSetting& call, const RunOptions& options, Host& host,
                             SmallerResult& result) {
  const int nmax = call.nmax;
  const std::int64_t N1_lo = options.limits.lo[ParasharPlace::N1];
  const std::int64_t N1_hi = options.limits.hi[ParasharPlace::N1];
  const int first = smaller_nmax_setting.load();
  for (int p = first; p > 0; p = p < nmax / 2 ? 2 * p : nmax) {
    ParasharSetting smaller = call;
    smaller.nmax = std::min(p, nmax);
    result.nmax = smaller.nmax;
    if (options.per_size) result.floors.assign(static_cast<std::size_t>(nmax) + 1, 0.0);
    // Where the smaller search of `first` found nothing, samples of this
    // nmax's outer indices in the literal order first: their designs bound
    // the call as a band's would (see sample_tasks()). One record serves
    // every sample: its rows are filled once, and the menus one sample
    // builds serve the next (a menu depends on the setting alone).
    if (p > first && sampling_setting.load()) {
      SearchWork work;
      std::unique_ptr<ParasharFastShared> record = make_record(smaller, options.limits, work);
      const SearchOutcome filled = fill_rows(options, host, *record, 0, smaller.nmax);
      if (filled.status != SearchOutcome::completed) return filled;
      const SearchRun run = sample_tasks(
          options, [&](const RunOptions& o) { return run_search(work, o, host); });
      if (run.outcome.status != SearchOutcome::completed) return run.outcome;
      if (options.per_size) {
        result.floors = floors_of(run.slots, smaller.nmax, nmax, result.found);
      } else {
        result.found = !run.slots.empty() && run.slots[0].found;
        if (result.found) result.best = run.slots[0].design.EN;
      }
      if (result.found) return SearchOutcome();
    }
    // A part of a split search searches only its own share of each smaller
    // search (every parts-th task, see SearchWork::interleaved_parts): any
    // design is a design of the call, whichever part finds it. A frontier
    // search takes every N1 of the first nmax in one band.
    const bool one_band = options.per_size && p == first;
    std::int64_t band_first = 0;
    for (std::size_t band = one_band ? kBands - 1 : 0; band < kBands; ++band) {
      const std::int64_t band_last =
          band + 1 < kBands ? std::int64_t{smaller.nmax} * kBandEndTenths[band] / 10
                              : std::int64_t{smaller.nmax};
      // The call's own threads, rule, bound, limits and part, with N1 in
      // this band's range.
      RunOptions whole = options;
      whole.limits.lo[ParasharPlace::N1] = std::max(N1_lo, band_first);
      whole.limits.hi[ParasharPlace::N1] = std::min(N1_hi, band_last);
      const bool last_band = band_last >= smaller.nmax;
      band_first = band_last + 1;
      if (whole.limits.lo[ParasharPlace::N1] > whole.limits.hi[ParasharPlace::N1]) {
        if (last_band) break;
        continue;
      }
      // Each band tells the host the work it holds (Host::expect_work()).
      const SearchRun run = search_whole(smaller, whole, host, TaskOrder::by_N1);
      if (run.outcome.status != SearchOutcome::completed) return run.outcome;
      if (!options.per_size) {
        result.found = run.slots[0].found;
        result.best = run.slots[0].design.EN;
      } else {
        result.floors = floors_of(run.slots, smaller.nmax, nmax, result.found);
      }
      if (result.found || last_band) break;
    }
    if (result.found || smaller.nmax == nmax) return SearchOutcome();
  }
  return SearchOutcome();
}

}  // namespace parashar_fast

int set_parashar_smaller_nmax(int nmax) { return parashar_fast::smaller_nmax_setting.exchange(nmax); }

bool set_parashar_sampling(bool on) { return parashar_fast::sampling_setting.exchange(on); }

}  // namespace tarnwick
