// The parallel search frame that both design families run their search in.
//
// A family hands run_search() the range of its outermost loop and a function
// that searches everything below one value of it. The frame owns the parallel
// region, the dynamically scheduled outer loop, the interrupt rule, the
// progress report, the lock on the best designs and the capture of the first
// exception; the family's code only loops, tests and hands each admissible
// candidate to SearchControl::offer().
//
// Two acceptance rules share the frame. A search for the optimal design keeps
// one best design. A frontier search keeps a best design for every largest
// total m = 0 .. nmax (a design's Nmax): the optimal designs of every smaller
// nmax at once. Under both rules a tie in EN goes to the candidate that a
// one-thread run meets last, so the designs do not depend on the thread
// count.
#ifndef TARNWICK_SEARCH_FRAME_H
#define TARNWICK_SEARCH_FRAME_H

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "design_record.h"
#include "host.h"
#include "work_shares.h"

namespace tarnwick {

// How a call ended. Plain data, so that it can outlive every C++ object of
// the call and be reported to R after they are gone.
struct SearchOutcome {
  // interrupted: the host asked for a stop for the user; host_error: for an
  // error of its own, which the host keeps; failed: a C++ exception, whose
  // text is the message.
  enum Status { completed, interrupted, host_error, failed };
  Status status = completed;
  char message[1024] = {};
};

// Marks the outcome failed with `text` as its message, truncated to fit.
void record_failure(SearchOutcome& outcome, const char* text);

// Where a candidate comes in the order of a one-thread run: its outer index,
// then how many candidates its thread offered before it within that index.
// Only one thread searches an index, so within an index the count grows in
// visiting order whatever the other threads do.
struct CandidateKey {
  std::int64_t index;
  std::int64_t sequence;
};

inline bool comes_before(const CandidateKey& a, const CandidateKey& b) {
  return a.index < b.index || (a.index == b.index && a.sequence < b.sequence);
}

// The best design kept for one largest total (or the one best design).
struct SizeSlot {
  bool found = false;
  DesignRecord design{};
  CandidateKey key{-1, -1};
};

// The one rule by which a design takes a slot: a candidate with expected
// sample size `en` and key `key` replaces what `slot` holds unless it
// exceeds `best` (the slot's EN, or the starting bound while the slot is
// empty; see SearchControl::exceeds()) or ties with a design the slot holds
// that a one-thread run meets later. The lock of a search applies it to
// every offer, and the merge of a search's parts to their slots.
bool takes_slot(double en, const CandidateKey& key, const SizeSlot& slot, double best);

class SearchState;

// What one thread of a search sees of the frame. Each thread has its own,
// so the poll count-down and the candidate order need no synchronisation.
class SearchControl {
 public:
  SearchControl(SearchState& state, bool polls_host);
  SearchControl(const SearchControl&) = delete;
  SearchControl& operator=(const SearchControl&) = delete;

  // Called at the head of every loop iteration of a search. True when the
  // search must end: an error was stored or the host asked for a stop. Only
  // R's thread asks the host, and only every polls_per_check() loop heads.
  bool should_stop() {
    count_head();
    if (stop_flag_->load(std::memory_order_relaxed)) return true;
    if (!polls_host_ || --polls_until_check_ > 0) return false;
    polls_until_check_ = polls_per_check_;
    return poll_host();
  }

  // The same, but asking the host at once on R's thread: for loops whose
  // iterations are long (a row of a table).
  bool should_stop_now() {
    count_head();
    if (stop_flag_->load(std::memory_order_relaxed)) return true;
    return polls_host_ && poll_host();
  }

  // The one rule of every test against a best value: `value` loses only
  // when it is larger than a positive best, so a best of 0 or less is no
  // bound and an unordered comparison (a NaN) loses nothing.
  static bool exceeds(double value, double best) { return value > best && best > 0; }

  // Whether every candidate of a subtree, each with an expected sample size
  // of at least `value` and a largest total of at least `nmax_floor`, loses:
  // against the one best when the search keeps one, and against the best of
  // every largest total up to nmax_floor in a frontier search. The pruning
  // tests of the searches.
  bool exceeds_incumbent(double value, std::int64_t nmax_floor) const;

  // The best value a subtree whose largest totals are at least `nmax_floor`
  // must not exceed (0 or less: none yet).
  double incumbent(std::int64_t nmax_floor) const;

  // True in a frontier search: candidates with different largest totals are
  // never rivals there, so a skip may drop a candidate for another only
  // when the other's largest total is no larger.
  bool distinguishes_sizes() const;

  // The bounds on the integers of the designs this search may keep.
  const DesignLimits& limits() const;

  // The final test of a candidate with expected sample size `en` and
  // largest total `design_nmax`: under the call's lock it is compared with
  // the best kept for it, and when it wins (it is not larger, and at equal
  // EN it comes later in the one-thread order) `fill(DesignRecord&)` writes
  // its integers, sizes and figures there; the frame adds EN and Nmax.
  // Returns whether it was accepted.
  template <class Fill>
  bool offer(double en, std::int64_t design_nmax, Fill&& fill) {
    const CandidateKey key{index_, sequence_++};
    std::lock_guard<std::mutex> hold(lock());
    SizeSlot* slot = accepting_slot(en, design_nmax, key);
    if (slot == nullptr) return false;
    fill(slot->design);
    slot->design.EN = en;
    slot->design.Nmax = static_cast<int>(design_nmax);
    accept(*slot, en, design_nmax, key);
    return true;
  }

  // Stores the exception being handled if it is the first of the call and
  // makes every thread stop at its next loop iteration. Call only from a
  // catch block.
  void capture_current_exception() noexcept;

  // Called by the frame before the thread searches outer index `index`.
  void begin_index(std::int64_t index) {
    index_ = index;
    sequence_ = 0;
  }

  // Asks the host whether to stop and hands it the progress; true when the
  // search must stop. Only on R's thread.
  bool poll_host();

  // Adds the loop heads this thread has met since its last flush to the
  // process's count (see loop_heads_spent()).
  void flush_heads();

  // Where this thread shows what it has done of the run (the frame sets
  // it): a task begun with `weight` adds it once ended, and with weights
  // in loop heads the heads spent on it show as the thread goes.
  void set_done_slot(ThreadProgress* slot) { done_ = slot; }
  void begin_task(double weight);
  void end_task();

 private:
  void publish_done();
  // A thread counts its own loop heads and adds them to the shared count
  // every kHeadsPerFlush, so that the count is live without a shared write
  // per head.
  static constexpr std::int64_t kHeadsPerFlush = 4096;
  void count_head() {
    if (++heads_ >= kHeadsPerFlush) flush_heads();
  }

  std::mutex& lock();
  SizeSlot* accepting_slot(double en, std::int64_t design_nmax, const CandidateKey& key);
  void accept(SizeSlot& slot, double en, std::int64_t design_nmax, const CandidateKey& key);

  SearchState& state_;
  const std::atomic<bool>* stop_flag_;
  const bool polls_host_;
  const int polls_per_check_;
  int polls_until_check_;
  std::int64_t index_ = -1;
  std::int64_t sequence_ = 0;
  std::int64_t heads_ = 0;
  std::int64_t task_heads_ = 0;
  double task_weight_ = 0;
  double finished_weight_ = 0;
  double finished_heads_ = 0;
  ThreadProgress* done_ = nullptr;
};

// How a caller wants a search run, beyond its family's setting.
struct RunOptions {
  // The most threads to search on (see team_size()).
  int nthreads = 1;
  // Keep a best design for every largest total 0 .. nmax instead of one.
  bool per_size = false;
  // Search only part `part` (0-based) of `parts` shares of the outer
  // indices: contiguous ranges cut so that each carries about the same
  // estimated work, or every parts-th index (SearchWork::interleaved_parts).
  int part = 0;
  int parts = 1;
  // The starting bound on EN: only designs with an EN of at most it are
  // kept. 0 or less (or not a number): none.
  double bound = 0;
  // How the host shows the search's progress.
  ProgressStyle progress = ProgressStyle::none;
  // The bounds on the designs' integers (none by default).
  DesignLimits limits;
};

// What a run hands back: how it ended, and what the frame kept, one slot
// (the best design) or the best of every largest total 0 .. nmax.
struct SearchRun {
  SearchOutcome outcome;
  std::vector<SizeSlot> slots;
};

// What a family tells the frame about its search: the outer loop and how
// to search one value of it, and what to prepare first. The family's
// record is what its functions capture.
struct SearchWork {
  // Outer indices 0 .. outer_bound.
  std::int64_t outer_bound = -1;
  // Searches everything below one outer index, offering every admissible
  // candidate to the control.
  std::function<void(std::int64_t index, SearchControl& control)> search_one;
  // Prepares part `index` of what the search reads (a row of a table, say),
  // for every index 0 .. prepare_last, before any thread searches;
  // different indices touch different data. The threads of the region
  // share the indices out.
  std::int64_t prepare_last = -1;
  std::function<void(std::int64_t index)> prepare;
  // An estimate of the work below each outer index, for the progress share
  // and for cutting parts; empty: every index weighs the same.
  std::vector<double> weights;
  // When given, the estimate of the work below each outer index for the
  // progress share instead of `weights`, formed once the preparation is
  // done (so that it may read what that prepared), for every index of the
  // part, on the region's threads. An estimate that can read the tables
  // sees which subtrees end at once, which none made before can.
  std::function<double(std::int64_t index)> weigh;
  // The order in which the indices are handed to the threads, a rank per
  // index (lower first, equal ranks by index); empty: ascending. A
  // candidate keeps the key of its own index, so the order decides which
  // subtrees the incumbent prunes, never which design a slot keeps: a
  // subtree is skipped only when every candidate in it has an EN above the
  // incumbent, which never falls below the final best, and the slot takes
  // the least EN and, among equal EN, the latest key, as it does however
  // the threads interleave.
  std::vector<double> visit_rank;
  // Part `part` of `parts` takes every parts-th index from index `part` on
  // instead of a contiguous range (see part_range()). Neighbouring indices
  // of a search that sets this carry alike work and alike designs, so each
  // part gets its share of both, whatever the weights say. The parts still
  // cover every index once, and their merge is the whole search's result.
  bool interleaved_parts = false;
  // The largest total of a design the search may accept (the frontier's
  // last size).
  std::int64_t nmax = 0;
};

// The most threads a search asks the runtime for.
constexpr int kMostThreads = 1024;

// True in a process forked (by any code: parallel::mclapply, a multicore
// future, a fork of that child) after the library was loaded. The OpenMP
// runtime's pool of threads does not survive fork(): the child has only the
// thread that forked, while the runtime still counts the parent's pooled
// threads as its own, and a region of more than one thread would wait for
// them forever. A region of one thread never touches the pool.
bool in_forked_child();

// The number of threads a search asks for when the caller requests
// `requested`: at least 1 and at most kMostThreads and the runtime's limit;
// 1 in a forked child (see in_forked_child()), where the design found is
// the same, since it never depends on the thread count.
int team_size(int requested);

// The outer indices of part `part` of `parts`: a contiguous range, cut at
// the running sum of the weights, so that parts carry about equal work. The
// parts of a split cover 0 .. outer_bound once and in order.
struct IndexRange {
  std::int64_t first;
  std::int64_t last;
};
IndexRange part_range(const std::vector<double>& weights, std::int64_t outer_bound,
                      int part, int parts);

// Runs a whole search: sets the thread count from team_size(nthreads),
// starts one parallel region and hands out the outer indices of its part
// one at a time to whichever thread asks next: in ascending order, or every
// parts-th index (SearchWork::interleaved_parts), in either case sorted by
// SearchWork::visit_rank where that is given. R's
// thread (the team's first) polls the host for a stop and reports
// progress throughout, also while it waits for the others to finish. A
// preparation, if given, is shared out in the same region first and
// finished by every thread before any searches. The run's slots hold the
// best design (one slot) or, with options.per_size, the best of every
// largest total 0 .. nmax that beats every smaller one (see
// clear_beaten_slots()).
SearchRun run_search(const SearchWork& work, const RunOptions& options, Host& host);

// What a run that searched nothing keeps: the slots of its options, empty.
SearchRun empty_run(const RunOptions& options, std::int64_t nmax);

// Empties every slot of a per-size search whose design does not have a
// smaller EN than every kept design of a smaller largest total: such a
// design is the best of no nmax. What is left are the rows of the frontier.
void clear_beaten_slots(std::vector<SizeSlot>& slots);

// The slots of a split search from those of its parts (each as many):
// per slot the design that takes_slot() keeps, the rule the lock applies
// within each part, so that the parts give the slots of the whole search;
// with `per_size` the beaten slots are then cleared, as a whole search
// clears them.
std::vector<SizeSlot> merge_parts(const std::vector<std::vector<SizeSlot>>& parts,
                                  bool per_size);

// Runs `step` (code that may throw the dependency's exceptions) outside any
// search, recording a failure in `outcome`. Returns whether it succeeded.
template <class Step>
bool run_guarded(SearchOutcome& outcome, Step&& step) {
  try {
    step();
    return true;
  } catch (const std::exception& e) {
    record_failure(outcome, e.what());
  } catch (...) {
    record_failure(outcome, "unknown C++ exception");
  }
  return false;
}

}  // namespace tarnwick

#endif
