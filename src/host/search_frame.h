// The parallel search frame that both design families run their search in.
//
// A family hands run_search() the upper end of its outermost loop and a
// function that searches everything below one value of it. The frame owns the
// parallel region, the dynamically scheduled outer loop, the interrupt rule,
// the lock on the best design and the capture of the first exception; the
// family's code only loops, tests and writes its outputs through
// SearchControl::offer().
#ifndef TARNWICK_SEARCH_FRAME_H
#define TARNWICK_SEARCH_FRAME_H

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>

#include "host.h"

namespace tarnwick {

// How a call ended. Plain data, so that it can outlive every C++ object of
// the call and be reported to R after they are gone.
struct SearchOutcome {
  enum Status { completed, interrupted, failed };
  Status status = completed;
  char message[1024] = {};
};

// Marks the outcome failed with `text` as its message, truncated to fit.
void record_failure(SearchOutcome& outcome, const char* text);

class SearchControl {
 public:
  SearchControl(double* best, bool polls_host, Host& host);
  SearchControl(const SearchControl&) = delete;
  SearchControl& operator=(const SearchControl&) = delete;

  // Called at the head of every loop iteration of a search. True when the
  // search must end: an error was stored, or (only when the caller asked for
  // exactly one thread) the user has interrupted.
  bool should_stop() {
    if (stop_.load(std::memory_order_relaxed)) return true;
    if (!polls_host_ || --polls_until_check_ > 0) return false;
    polls_until_check_ = polls_per_check_;
    return poll_host();
  }

  // The best expected sample size accepted so far, or the caller's bound;
  // 0 or less means none. Safe to read from any thread without the lock.
  double incumbent() const { return incumbent_.load(std::memory_order_relaxed); }

  // The one rule of every test against the best value: `value` loses only
  // when it is larger than a positive best, so a best of 0 or less is no
  // bound and an unordered comparison (a NaN) loses nothing.
  static bool exceeds(double value, double best) { return value > best && best > 0; }

  // Whether `value` exceeds the incumbent; the pruning tests of the searches.
  bool exceeds_incumbent(double value) const { return exceeds(value, incumbent()); }

  // The final test of a candidate with expected sample size `en`: under the
  // call's lock the best value is read again, and unless `en` is larger than
  // a positive best, `write_design()` writes every output that describes the
  // design and `en` becomes the best value. Returns whether it was accepted.
  template <class WriteDesign>
  bool offer(double en, WriteDesign&& write_design) {
    std::lock_guard<std::mutex> hold(best_lock_);
    if (exceeds(en, *best_)) return false;
    write_design();
    *best_ = en;
    incumbent_.store(en, std::memory_order_relaxed);
    return true;
  }

  // Stores the exception being handled if it is the first of the call and
  // makes every thread stop at its next loop iteration. Call only from a
  // catch block.
  void capture_current_exception() noexcept;

  // Stops the search because the host reported an interrupt.
  void stop_for_interrupt() noexcept;

  const SearchOutcome& outcome() const { return outcome_; }

 private:
  bool poll_host();

  double* const best_;
  const bool polls_host_;
  Host& host_;
  // Only R's thread counts down: the host is polled in one-thread runs only.
  const int polls_per_check_;
  int polls_until_check_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> failure_claimed_{false};
  std::atomic<double> incumbent_;
  std::mutex best_lock_;
  SearchOutcome outcome_;
};

// Searches one value of the outermost loop. `record` is the family's shared
// search record.
using SearchOneIndex = void (*)(std::int64_t index, SearchControl& control,
                                const void* record);

// Prepares one part of what a search reads (a row of a table, say) before
// any thread searches; different indices touch different data.
using PrepareIndex = void (*)(std::int64_t index, void* data);

// A step that the threads of the region share out before the search:
// indices 0..last, each handed to prepare once.
struct Preparation {
  std::int64_t last = -1;
  PrepareIndex prepare = nullptr;
  void* data = nullptr;
};

// The most threads a search asks the runtime for.
constexpr int kMostThreads = 1024;

// The number of threads a search asks for when the caller requests
// `requested`: at least 1 and at most kMostThreads and the runtime's limit.
int team_size(int requested);

// Runs a whole search: sets the thread count from team_size(*nthreads), starts one
// parallel region and hands out the outer indices 0..outer_bound one at a
// time to whichever thread asks next. `best` is the in/out best value (the
// expected sample size output). A preparation, if given, is shared out in
// the same region first and finished by every thread before any searches.
// Returns once the region has ended.
SearchOutcome run_search(std::int64_t outer_bound, const int* nthreads,
                         double* best, Host& host, SearchOneIndex search_one,
                         const void* record,
                         const Preparation& preparation = Preparation());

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

// An inclusive range of boundaries a search tries; empty when
// first > last.
struct BoundaryRange {
  std::int64_t first;
  std::int64_t last;
  bool empty() const { return first > last; }
};

// A double rounded to the nearest integer, halves away from zero. Values
// that are not numbers give 0 and values beyond +-2^62 are held there, so
// that range ends formed from them stay ordinary integers.
std::int64_t round_half_away(double x);

}  // namespace tarnwick

#endif
