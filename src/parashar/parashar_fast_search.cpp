// The Parashar search from tabulated kernel values: its strategy and entry.
//
// It visits the candidates of the literal search in the same order and
// evaluates every test that decides a candidate with the same operations on
// the same doubles, so it accepts the same candidates in the same order and
// writes bit-identical outputs. It is faster for these reasons:
//  - every b(x; n, p) and F(x; n, p) is computed once per call, in tables;
//  - values that depend on fewer loops than the one they sit in (R1,
//    both_go_on, s1 and the subgroup-1 factor A of R2 per depth 4) are
//    computed once;
//  - the alone branch of subgroup 2 (depths 9 and 10) depends on subgroup 1
//    only through s1 and on the both-continue choice not at all, so its
//    factors are summed once per (n21, r21) into a menu (AloneMenu);
//  - a menu keeps staircases of its options (those no other beats in both
//    factors) by cost, and one bisection in a staircase decides for most
//    branches that no affordable option passes both the type I and the
//    power test; only branches that it lets through are scanned row by row;
//  - subtrees are skipped where every candidate in them provably fails a
//    test of the literal search or loses to the incumbent. Each skip says
//    why; all rest on rounding to nearest being monotone;
//  - a search of a large nmax first runs smaller searches, whose best
//    designs bound EN (see below and parashar_smaller_search.cpp);
//  - with that bound, the least costs of the alone branch
//    (parashar_cost_bounds.cpp) rule out whole tasks and subtrees, and the
//    binomial rows only they would read are never filled.
//
// Rates outside [0, 1] or NaN take the literal search, which reports them
// at the first kernel that uses them.
//
// The rooms of the search: the record, its tasks and their preparation in
// parashar_fast_tasks.cpp; the search below one task in
// parashar_task_search.cpp and parashar_alone_branch.cpp; the menus in
// parashar_menus.cpp, the power bounds in parashar_power_bounds.cpp; what
// they share is declared in parashar_fast_shared.h.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "parashar_cost_bounds.h"
#include "parashar_fast_shared.h"
#include "parashar_fast_tasks.h"
#include "parashar_menus.h"
#include "parashar_search.h"
#include "parashar_smaller_search.h"
#include "search_steps.h"

namespace tarnwick {
namespace parashar_fast {
namespace {

// The loop heads a unit of task_weight() costs the main search, bounded by
// a sample's design, at nmax 200 .. 404 in nine settings of large answers:
// from 1e-4 to 4e-3, most near 1e-3. It sizes that search before it runs,
// so that the runs before it take their share of the bar; the main search
// mends it as it runs (see WorkShares).
constexpr double kMainHeadsPerWeight = 8e-4;

// The main search has spent at least this many times the heads of the
// samples that found its bound in every one of those settings (2.3 ..
// 3400):
// where the samples are long, the search they bound is longer still,
// whatever its weights say. The samples are the runs of the call not
// weighed in loop heads.
constexpr double kMainPerSampleHeads = 2;

// The main search's weight of a task of stage-1 size n11 under a bound on
// EN, for its progress: its task_weight() times (1 + n11)^2 (1 - n11 / (0.6
// bound)), 0 from n11 = 0.6 bound on. Under a bound the heads of that
// search lie in the tasks of n11 from about a tenth to three fifths of the
// bound (measured in five settings at nmax 200 .. 300): a design's EN is at
// least n11 and more the larger its stage 1, so a task of a larger n11
// meets its bound at once, while a smaller stage 1 has little room for
// both tests. The weights alone, which fall with n11, put half the share
// in tasks that the bound ends at once.
double bounded_progress_weight(double weight, int n11, double bound) {
  if (!(bound > 0)) return weight;
  const double x = static_cast<double>(n11) / (0.6 * bound);
  if (!(x < 1)) return 0.0;
  return weight * (1.0 + n11) * (1.0 + n11) * (1 - x);
}

// The search of run_parashar_fast() once a limit on Nmax is taken into
// nmax. The smaller searches are searched within the same limits: their
// designs are designs of the call.
SearchRun run_fast(const ParasharSetting& call, const RunOptions& options, Host& host) {
  // A smaller nmax of 0 (or less) is none: the call is searched whole.
  const int smaller_nmax = smaller_nmax_setting.load();
  if (!(1 - call.beta > 0) || smaller_nmax <= 0 || call.nmax <= smaller_nmax)
    return search_whole(call, options, host);
  // The smaller searches may take a few milliseconds or nearly all of the
  // call, and so may the rest: each run is shown by the work it holds, and
  // what follows it by the work of the main search, estimated from its
  // tasks' weights (see kMainHeadsPerWeight).
  SearchWork work;
  std::unique_ptr<ParasharFastShared> f = make_record(call, options.limits, work);
  double main_weight = 0;
  for (double w : work.weights) main_weight += w;
  WorkShares step(host);
  step.set_later_work(kMainHeadsPerWeight * main_weight);
  step.set_later_floor(kMainPerSampleHeads);
  SmallerResult smaller;
  {
    const SearchOutcome outcome = search_smaller(call, options, step, smaller);
    if (outcome.status != SearchOutcome::completed) {
      SearchRun run = empty_run(options, call.nmax);
      run.outcome = outcome;
      return run;
    }
  }
  // The call's own bands found nothing: there is nothing to find. A part
  // of a split search has searched only its share of the call's bands,
  // which are not its share of the call: it searches that share whole,
  // without a bound.
  if (!smaller.found) {
    step.set_later_work(0);
    step.set_later_floor(0);
    if (options.parts > 1) return search_whole(call, options, step);
    return empty_run(options, call.nmax);
  }
  // The largest bound any subtree is held to, and the bound of a subtree of
  // largest totals at least m, which the search never exceeds there.
  const double user_bound = options.bound;
  double bound = smaller.best;
  if (options.per_size)
    for (double floor : smaller.floors) bound = std::max(bound, floor);
  const auto bound_at = [&](int m) {
    if (!options.per_size) return smaller.best;
    const double floor = smaller.floors[static_cast<std::size_t>(m)];
    return floor > 0 ? floor : user_bound;
  };

  SearchRun failed = empty_run(options, call.nmax);
  // The rows the least costs of the alone branch read, then those tables,
  // then the rows up to the largest N1 of a task that may still hold a
  // candidate.
  const int first_rows =
      std::min(call.nmax, std::max(smaller.nmax, static_cast<int>(std::ceil(3 * bound))));
  failed.outcome = fill_rows(options, step, *f, 0, first_rows);
  if (failed.outcome.status != SearchOutcome::completed) return failed;
  AloneCostBounds cost_bounds(*f, bound, first_rows);
  failed.outcome = prepare_only(options, step, cost_bounds.last_n21(), [&cost_bounds](std::int64_t n21) {
    cost_bounds.build(static_cast<int>(n21));
  });
  if (failed.outcome.status != SearchOutcome::completed) return failed;
  if (!run_guarded(failed.outcome, [&] { cost_bounds.finish(bound_at); })) return failed;
  const int largest_N1 = cost_bounds.largest_N1();
  failed.outcome = fill_rows(options, step, *f, first_rows + 1, largest_N1);
  if (failed.outcome.status != SearchOutcome::completed) return failed;
  f->cost_bounds = &cost_bounds;
  f->largest_N1 = largest_N1;
  f->menus.set_last_row(std::max(largest_N1, 0));
  if (options.per_size) f->floors = smaller.floors;
  for (std::size_t k = 0; k < f->tasks.size(); ++k)
    if (f->tasks[k].n11 + f->tasks[k].n12 > largest_N1) work.weights[k] = 0;
  // The main search holds what is left of the call's work, as estimated.
  double progress_weight = 0;
  for (std::size_t k = 0; k < f->tasks.size(); ++k) {
    work.weights[k] = bounded_progress_weight(work.weights[k], f->tasks[k].n11, bound);
    progress_weight += work.weights[k];
  }
  const double main_heads =
      std::max(kMainHeadsPerWeight * main_weight, kMainPerSampleHeads * step.unweighed_spent());
  step.set_later_work(0);
  step.set_later_floor(0);
  if (progress_weight > 0) step.set_heads_per_unit(main_heads / progress_weight);

  // In a search for one design the smaller search's EN is the starting
  // bound; a frontier search holds each largest total to its floor instead.
  RunOptions held = options;
  held.bound = options.per_size ? user_bound : smaller.best;
  return run_search(work, held, step);
}


}  // namespace
}  // namespace parashar_fast

bool parashar_fast_applies(const ParasharSetting& s) {
  return binomial::is_rate(s.p0) && binomial::is_rate(s.p1) &&
         binomial::is_rate(s.p2) && s.nmax >= 0 &&
         s.nmax <= kLargestTabulatedN;
}

// A search of a large nmax spends most of its time in large sizes that
// cannot win, and a bound on EN is what rules them out: the best design of
// a smaller nmax is a design of this one, and its EN (in a frontier search,
// the best EN of every largest total up to each m) bounds what can be
// reported; so is the best design of its small trials alone, found for a
// fraction of that search's cost and most often close to its EN. So a
// smaller search runs first, band by band of N1 until a band finds a
// design (see search_smaller()); the sizes it shows cannot hold a
// candidate within its bound (see AloneCostBounds) are never searched, and
// the binomial rows and menu rows only they would read never formed.
// Where no smaller nmax has a design, the call's own nmax is searched
// first in bands of N1, each in the order of ascending N1, which meets a
// design early, and then again in the literal order with the EN (the
// floors) of the first band that found one as the bound, which leaves
// little to search; where no band finds a design, the call has none. Every
// bound is exact, and designs of equal EN still replace one another as in
// the literal order, so the result is the call's as a whole search gives it.
//
// Every design has EN >= n11 >= 1 when 1 - beta > 0 (with n11 = 0 no r1
// passes the power test, R1[1] being 0): a positive bound is a bound.
//
// A search in parts runs in each part its own share of every smaller
// search, and takes its bound (in a frontier search, its floors) from the
// designs of its share. A design of the call with a largest total no larger
// and an EN below a candidate's beats that candidate: it is never the best
// design of the call, nor of its own largest total once the parts are
// merged (the merged slot of the beating design's total, or of a smaller
// one, holds an EN no larger, so the candidate's slot is cleared as
// beaten), whichever part holds either. So what each part prunes changes
// nothing of the merge, which is the whole search's result.
SearchRun run_parashar_fast(const ParasharSetting& given, const RunOptions& options,
                            Host& host) {
  using namespace parashar_fast;
  // The candidates of Nmax at most m are exactly those of the search with
  // nmax = m, met in the same order: a bound on Nmax below nmax is searched
  // as that smaller nmax, and the slots of the larger totals stay empty.
  const DesignLimits& limits = options.limits;
  if (limits.hi[ParasharPlace::Nmax] < 0) return empty_run(options, given.nmax);
  ParasharSetting call = given;
  if (limits.hi[ParasharPlace::Nmax] < call.nmax)
    call.nmax = static_cast<int>(limits.hi[ParasharPlace::Nmax]);
  SearchRun run = run_fast(call, options, host);
  if (options.per_size && call.nmax < given.nmax)
    run.slots.resize(static_cast<std::size_t>(given.nmax) + 1);
  return run;
}

}  // namespace tarnwick
