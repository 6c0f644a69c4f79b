// The R side of the host seam: how a search polls R for an interrupt and how
// the outcome of a call reaches R.
#ifndef TARNWICK_R_HOST_H
#define TARNWICK_R_HOST_H

#include <chrono>

#include "host.h"
#include "search_frame.h"

namespace tarnwick {

// Polls R through R_ToplevelExec, so that an interrupt (or a time limit set
// with setTimeLimit) is noticed without R jumping out of the C++ frames of
// the search.
//
// Entering R costs about 50 ns, which over the hundreds of millions of loop
// heads of a long search adds seconds. The frame therefore asks only every
// polls_per_check() loop heads, and R is entered only when at least
// kCheckInterval has passed since it was last entered, so that an interrupt
// still ends the call within a few tens of milliseconds.
class RHost final : public Host {
 public:
  RHost();
  bool interrupt_requested() override;
  int polls_per_check() const override { return 256; }

 private:
  std::chrono::steady_clock::time_point last_check_;
};

// Ends a .C call according to its outcome: returns normally when the search
// completed; raises R's interrupt condition when it was interrupted; prints
// the exception text and raises "Aborting Scythe C++ execution" when it
// failed. Call it with no C++ object of the call alive: the last two leave by
// a non-local jump.
void finish_call(const SearchOutcome* outcome);

}  // namespace tarnwick

#endif
