#include "search_frame.h"

#include <omp.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace tarnwick {

void record_failure(SearchOutcome& outcome, const char* text) {
  outcome.status = SearchOutcome::failed;
  std::strncpy(outcome.message, text ? text : "", sizeof outcome.message - 1);
  outcome.message[sizeof outcome.message - 1] = '\0';
}

// What the threads of one search share.
class SearchState {
 public:
  SearchState(const SearchWork& work, const RunOptions& options, Host& host_,
              std::vector<SizeSlot>& slots_out)
      : host(host_),
        per_size(options.per_size),
        limits(options.limits),
        nmax(std::max<std::int64_t>(work.nmax, 0)),
        slots(slots_out),
        sizes(per_size ? static_cast<std::size_t>(nmax) + 1 : 1),
        incumbent(new std::atomic<double>[sizes]),
        slot_best(sizes, options.bound) {
    slots.assign(sizes, SizeSlot());
    for (std::size_t m = 0; m < sizes; ++m) incumbent[m].store(options.bound);
  }

  // The first reason to stop (a host's request or an exception) is the one
  // the call reports.
  void stop_for(SearchOutcome::Status reason) noexcept {
    if (!failure_claimed.exchange(true)) outcome.status = reason;
    stop.store(true);
  }

  Host& host;
  const bool per_size;
  const DesignLimits limits;
  const std::int64_t nmax;
  std::vector<SizeSlot>& slots;
  const std::size_t sizes;
  // incumbent[m]: the best EN among the designs kept for largest totals
  // 0 .. m (or the starting bound), 0 or less for none; one entry when the
  // search keeps one design. Read without the lock by the pruning tests.
  std::unique_ptr<std::atomic<double>[]> incumbent;
  // The EN kept for each slot, or the starting bound; under the lock.
  std::vector<double> slot_best;
  std::mutex lock;

  std::atomic<bool> stop{false};
  std::atomic<bool> failure_claimed{false};
  SearchOutcome outcome;

  // Each on a line of its own: every thread writes them, and next_index
  // once per index.
  alignas(64) std::atomic<std::int64_t> next_index{0};
  alignas(64) std::atomic<int> searching{0};
  // The share done of the run, from a line per thread.
  RunProgress progress;
};

SearchControl::SearchControl(SearchState& state, bool polls_host)
    : state_(state),
      stop_flag_(&state.stop),
      polls_host_(polls_host),
      polls_per_check_(std::max(state.host.polls_per_check(), 1)),
      polls_until_check_(1) {}

double SearchControl::incumbent(std::int64_t nmax_floor) const {
  if (!state_.per_size) return state_.incumbent[0].load(std::memory_order_relaxed);
  const std::int64_t m = std::min(std::max<std::int64_t>(nmax_floor, 0), state_.nmax);
  return state_.incumbent[static_cast<std::size_t>(m)].load(std::memory_order_relaxed);
}

bool SearchControl::exceeds_incumbent(double value, std::int64_t nmax_floor) const {
  // No design of a frontier search may exceed nmax: a subtree that starts
  // beyond it holds no candidate.
  if (state_.per_size && nmax_floor > state_.nmax) return true;
  return exceeds(value, incumbent(nmax_floor));
}

bool SearchControl::distinguishes_sizes() const { return state_.per_size; }

const DesignLimits& SearchControl::limits() const { return state_.limits; }

std::mutex& SearchControl::lock() { return state_.lock; }

SizeSlot* SearchControl::accepting_slot(double en, std::int64_t design_nmax,
                                        const CandidateKey& key) {
  std::size_t m = 0;
  if (state_.per_size) {
    if (design_nmax < 0 || design_nmax > state_.nmax) return nullptr;
    m = static_cast<std::size_t>(design_nmax);
    // A design that loses against a smaller largest total is never the best
    // of its own.
    if (exceeds(en, state_.incumbent[m].load(std::memory_order_relaxed))) return nullptr;
  }
  SizeSlot& slot = state_.slots[m];
  return takes_slot(en, key, slot, state_.slot_best[m]) ? &slot : nullptr;
}

bool takes_slot(double en, const CandidateKey& key, const SizeSlot& slot, double best) {
  if (SearchControl::exceeds(en, best)) return false;
  // At equal EN the candidate met later by a one-thread run wins.
  return !(slot.found && en == best && comes_before(key, slot.key));
}

void SearchControl::accept(SizeSlot& slot, double en, std::int64_t design_nmax,
                           const CandidateKey& key) {
  slot.found = true;
  slot.key = key;
  if (!state_.per_size) {
    state_.slot_best[0] = en;
    state_.incumbent[0].store(en, std::memory_order_relaxed);
    return;
  }
  const std::size_t m = static_cast<std::size_t>(design_nmax);
  state_.slot_best[m] = en;
  // The prefix minima from m on; they never rise, so the first that is
  // already at most en ends the update.
  for (std::size_t k = m; k < state_.sizes; ++k) {
    const double current = state_.incumbent[k].load(std::memory_order_relaxed);
    if (current > 0 && !(en < current)) break;
    state_.incumbent[k].store(en, std::memory_order_relaxed);
  }
}

void SearchControl::flush_heads() {
  add_loop_heads(heads_);
  task_heads_ += heads_;
  heads_ = 0;
  if (state_.progress.weights_in_heads) publish_done();
}

void SearchControl::publish_done() {
  if (done_ == nullptr) return;
  done_->current.store(static_cast<double>(task_heads_), std::memory_order_relaxed);
}

void SearchControl::begin_task(double weight) {
  // The heads met before the task are not its own.
  if (state_.progress.weights_in_heads) flush_heads();
  task_weight_ = weight;
  task_heads_ = 0;
}

void SearchControl::end_task() {
  if (state_.progress.weights_in_heads) {
    add_loop_heads(heads_);
    task_heads_ += heads_;
    heads_ = 0;
  }
  finished_weight_ += task_weight_;
  finished_heads_ += static_cast<double>(task_heads_);
  task_weight_ = 0;
  task_heads_ = 0;
  if (done_ == nullptr) return;
  // R's thread may read the three of different moments; done_share()
  // holds what it forms from them monotone.
  done_->heads.store(finished_heads_, std::memory_order_relaxed);
  done_->current.store(0, std::memory_order_relaxed);
  done_->weight.store(finished_weight_, std::memory_order_relaxed);
}

bool SearchControl::poll_host() {
  flush_heads();
  switch (state_.host.stop_requested()) {
    case StopRequest::none:
      break;
    case StopRequest::interrupt:
      state_.stop_for(SearchOutcome::interrupted);
      return true;
    case StopRequest::host_error:
      state_.stop_for(SearchOutcome::host_error);
      return true;
  }
  state_.host.report_progress(state_.progress.done_share());
  return false;
}

void SearchControl::capture_current_exception() noexcept {
  if (!state_.failure_claimed.exchange(true)) {
    try {
      throw;
    } catch (const std::exception& e) {
      record_failure(state_.outcome, e.what());
    } catch (...) {
      record_failure(state_.outcome, "unknown C++ exception");
    }
  }
  state_.stop.store(true);
}

namespace {

// Set in the child by the handler below, and inherited by the children of
// a child. Lock-free, so that setting it is safe in a child of a threaded
// process, where only async-signal-safe work is allowed before exec.
std::atomic<bool> forked_child{false};

void mark_forked_child() { forked_child.store(true, std::memory_order_relaxed); }

// Registered when the library is loaded (the constructor of a static
// object), so that every fork made after that is seen, whichever code of
// the process makes it. glibc drops the handler when the library is
// unloaded. A process id noted at load would tell a child too, but a
// grandchild made after its grandparent has exited may be given the
// grandparent's id again.
struct ForkWatch {
  ForkWatch() { pthread_atfork(nullptr, nullptr, mark_forked_child); }
};
const ForkWatch fork_watch;

}  // namespace

bool in_forked_child() { return forked_child.load(std::memory_order_relaxed); }

int team_size(int requested) {
  // A forked child searches on the one thread it has: see in_forked_child().
  if (in_forked_child()) return 1;
  // libgomp already treats a count below 1 as 1; saying so here keeps that
  // independent of the runtime. A count far beyond any machine would make
  // libgomp set up that many threads at once, on the stack of R's thread,
  // and end the R session when it cannot; the team is held to kMostThreads
  // and to the runtime's own limit.
  return std::min({requested > 0 ? requested : 1, kMostThreads,
                   std::max(omp_get_thread_limit(), 1)});
}

namespace {

double weight_of(const std::vector<double>& weights, std::int64_t index) {
  if (weights.empty()) return 1.0;
  const double w = weights[static_cast<std::size_t>(index)];
  return w > 0 ? w : 0.0;
}

}  // namespace

IndexRange part_range(const std::vector<double>& weights, std::int64_t outer_bound,
                      int part, int parts) {
  if (parts <= 1 || outer_bound < 0) return {0, outer_bound};
  double total = 0;
  for (std::int64_t i = 0; i <= outer_bound; ++i) total += weight_of(weights, i);
  // Index i goes to the part in which the middle of its weight falls; the
  // parts are therefore contiguous, in order, and cover every index once.
  IndexRange range{outer_bound + 1, outer_bound};
  double before = 0;
  for (std::int64_t i = 0; i <= outer_bound; ++i) {
    const double w = weight_of(weights, i);
    const double middle = total > 0 ? (before + w / 2) / total
                                    : (static_cast<double>(i) + 0.5) /
                                          static_cast<double>(outer_bound + 1);
    before += w;
    const int owner = std::min(parts - 1, static_cast<int>(middle * parts));
    if (owner == part) {
      range.first = std::min(range.first, i);
      range.last = i;
    }
  }
  if (range.first > outer_bound) return {0, -1};
  return range;
}

SearchRun run_search(const SearchWork& work, const RunOptions& options, Host& host) {
  omp_set_num_threads(team_size(options.nthreads));
  SearchRun run;
  SearchState state(work, options, host, run.slots);
  const bool interleaved = work.interleaved_parts && options.parts > 1;
  // The part's indices in the order they are handed out, when that is not
  // the ascending range.
  std::vector<std::int64_t> order;
  IndexRange range{0, -1};
  if (interleaved) {
    for (std::int64_t i = std::max(options.part, 0); i <= work.outer_bound; i += options.parts)
      order.push_back(i);
  } else {
    range = part_range(work.weights, work.outer_bound, options.part, options.parts);
    if (!work.visit_rank.empty())
      for (std::int64_t i = range.first; i <= range.last; ++i) order.push_back(i);
  }
  if (!work.visit_rank.empty()) {
    const std::vector<double>& rank = work.visit_rank;
    std::stable_sort(order.begin(), order.end(), [&rank](std::int64_t a, std::int64_t b) {
      return rank[static_cast<std::size_t>(a)] < rank[static_cast<std::size_t>(b)];
    });
  }
  // Handed out as positions first .. last: of the range, or of `order`.
  const bool listed = interleaved || !work.visit_rank.empty();
  const IndexRange positions =
      listed ? IndexRange{0, static_cast<std::int64_t>(order.size()) - 1} : range;
  // The progress weights: those given, or those weigh() forms once the
  // preparation is done, with their sum.
  std::vector<double> weighed;
  if (work.weigh) weighed.assign(static_cast<std::size_t>(std::max<std::int64_t>(work.outer_bound + 1, 0)), 0.0);
  const std::vector<double>& weights = work.weigh ? weighed : work.weights;
  const auto position_index = [&](std::int64_t p) {
    return listed ? order[static_cast<std::size_t>(p)] : p;
  };
  const auto sum_weights = [&] {
    for (std::int64_t p = positions.first; p <= positions.last; ++p)
      state.progress.total_weight += weight_of(weights, position_index(p));
  };
  if (!work.weigh) sum_weights();
  state.progress.weights_in_heads = static_cast<bool>(work.weigh);
  state.progress.place_lines(team_size(options.nthreads));
  state.next_index.store(positions.first);

#pragma omp parallel
  {
    // The team's first thread is the one that entered the region: R's
    // thread, the only one that may call into R.
    const bool r_thread = omp_get_thread_num() == 0;
    SearchControl control(state, r_thread);
    if (omp_get_thread_num() < state.progress.threads())
      control.set_done_slot(state.progress.line(omp_get_thread_num()));
    ++state.searching;
    // Every thread counts itself in before any can finish, so R's thread
    // never stops answering while a thread is still to start.
#pragma omp barrier
    if (work.prepare) {
      // The loop's closing barrier: no thread searches before every part
      // is prepared.
#pragma omp for schedule(dynamic, 1)
      for (std::int64_t index = 0; index <= work.prepare_last; ++index) {
        // Polled here too: preparing the tables of a large search takes a
        // while.
        if (control.should_stop_now()) continue;
        try {
          work.prepare(index);
        } catch (...) {
          control.capture_current_exception();
        }
      }
    }
    if (work.weigh) {
#pragma omp for schedule(dynamic, 64)
      for (std::int64_t p = positions.first; p <= positions.last; ++p) {
        if (control.should_stop()) continue;
        const std::int64_t index = position_index(p);
        try {
          weighed[static_cast<std::size_t>(index)] = work.weigh(index);
        } catch (...) {
          control.capture_current_exception();
        }
      }
#pragma omp master
      sum_weights();
#pragma omp barrier
    }
    // The host hears what the run holds before any share of it.
#pragma omp master
    host.expect_work(state.progress.total_weight, state.progress.weights_in_heads);
    // Positions are handed out one at a time in ascending order, each the
    // index itself or its place in `order`. The position is 64-bit, so a
    // range that ends at INT_MAX still ends.
    for (;;) {
      const std::int64_t next = state.next_index.fetch_add(1);
      if (next > positions.last || control.should_stop()) break;
      const std::int64_t index = listed ? order[static_cast<std::size_t>(next)] : next;
      control.begin_index(index);
      control.begin_task(weight_of(weights, index));
      try {
        work.search_one(index, control);
      } catch (...) {
        control.capture_current_exception();
      }
      control.end_task();
    }
    control.flush_heads();
    --state.searching;
    // R's thread keeps answering for the search until every other thread
    // has finished its last index, so that a stop is still seen.
    if (r_thread) {
      while (state.searching.load() > 0) {
        if (!state.stop.load() && control.poll_host()) continue;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
    }
  }
  if (state.per_size) clear_beaten_slots(run.slots);
  run.outcome = state.outcome;
  return run;
}

SearchRun empty_run(const RunOptions& options, std::int64_t nmax) {
  SearchRun run;
  run.slots.assign(options.per_size ? static_cast<std::size_t>(std::max<std::int64_t>(nmax, 0)) + 1
                                    : 1,
                   SizeSlot());
  return run;
}

void clear_beaten_slots(std::vector<SizeSlot>& slots) {
  // Which candidate a beaten slot holds depends on when the pruning tests
  // ran, and so on the threads; none of them is ever the best design of an
  // nmax. Clearing them leaves what every thread count keeps alike.
  double lowest = 0;
  bool any = false;
  for (SizeSlot& slot : slots) {
    if (!slot.found) continue;
    if (any && !(slot.design.EN < lowest)) {
      slot = SizeSlot();
      continue;
    }
    lowest = slot.design.EN;
    any = true;
  }
}

std::vector<SizeSlot> merge_parts(const std::vector<std::vector<SizeSlot>>& parts,
                                  bool per_size) {
  std::vector<SizeSlot> merged;
  for (const std::vector<SizeSlot>& part : parts) {
    if (merged.size() < part.size()) merged.resize(part.size());
    for (std::size_t m = 0; m < part.size(); ++m) {
      const SizeSlot& offered = part[m];
      SizeSlot& kept = merged[m];
      // Every part ran with the same starting bound, which each design it
      // kept meets: against an empty slot nothing is a bound.
      if (offered.found &&
          takes_slot(offered.design.EN, offered.key, kept, kept.found ? kept.design.EN : 0))
        kept = offered;
    }
  }
  if (per_size) clear_beaten_slots(merged);
  return merged;
}

}  // namespace tarnwick
