#include "search_frame.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarnwick {

void record_failure(SearchOutcome& outcome, const char* text) {
  outcome.status = SearchOutcome::failed;
  std::strncpy(outcome.message, text ? text : "", sizeof outcome.message - 1);
  outcome.message[sizeof outcome.message - 1] = '\0';
}

SearchControl::SearchControl(double* best, bool polls_host, Host& host)
    : best_(best),
      polls_host_(polls_host),
      host_(host),
      polls_per_check_(std::max(host.polls_per_check(), 1)),
      polls_until_check_(1),
      incumbent_(*best) {}

bool SearchControl::poll_host() {
  if (!host_.interrupt_requested()) return false;
  stop_for_interrupt();
  return true;
}

void SearchControl::stop_for_interrupt() noexcept {
  if (!failure_claimed_.exchange(true)) outcome_.status = SearchOutcome::interrupted;
  stop_.store(true);
}

void SearchControl::capture_current_exception() noexcept {
  if (!failure_claimed_.exchange(true)) {
    try {
      throw;
    } catch (const std::exception& e) {
      record_failure(outcome_, e.what());
    } catch (...) {
      record_failure(outcome_, "unknown C++ exception");
    }
  }
  stop_.store(true);
}

int team_size(int requested) {
  // libgomp already treats a count below 1 as 1; saying so here keeps that
  // independent of the runtime. A count far beyond any machine would make
  // libgomp set up that many threads at once, on the stack of R's thread,
  // and end the R session when it cannot; the team is held to kMostThreads
  // and to the runtime's own limit.
  return std::min({requested > 0 ? requested : 1, kMostThreads,
                   std::max(omp_get_thread_limit(), 1)});
}

SearchOutcome run_search(std::int64_t outer_bound, const int* nthreads,
                         double* best, Host& host, SearchOneIndex search_one,
                         const void* record, const Preparation& preparation) {
  omp_set_num_threads(team_size(*nthreads));

  // R is polled only when the caller asked for exactly one thread: the region
  // then runs on R's own thread alone.
  SearchControl control(best, *nthreads == 1, host);

  // The end is held in a 64-bit index so that an outer bound of INT_MAX
  // still ends the loop.
#pragma omp parallel
  {
    if (preparation.prepare != nullptr) {
      // The loop's closing barrier: no thread searches before every part
      // is prepared.
#pragma omp for schedule(dynamic, 1)
      for (std::int64_t index = 0; index <= preparation.last; ++index) {
        try {
          preparation.prepare(index, preparation.data);
        } catch (...) {
          control.capture_current_exception();
        }
      }
    }
#pragma omp for schedule(dynamic, 1)
    for (std::int64_t index = 0; index <= outer_bound; ++index) {
      if (control.should_stop()) continue;
      try {
        search_one(index, control, record);
      } catch (...) {
        control.capture_current_exception();
      }
    }
  }
  return control.outcome();
}

std::int64_t round_half_away(double x) {
  constexpr double limit = 4611686018427387904.0;  // 2^62
  if (!(x == x)) return 0;
  if (x > limit) return static_cast<std::int64_t>(limit);
  if (x < -limit) return -static_cast<std::int64_t>(limit);
  return static_cast<std::int64_t>(std::round(x));
}

}  // namespace tarnwick
