// The R side of the host seam: how a search polls R for an interrupt, how it
// shows its progress, and how the outcome of a call reaches R.
#ifndef TARNWICK_R_HOST_H
#define TARNWICK_R_HOST_H

#include <chrono>

#include "host.h"
#include "search_frame.h"

namespace tarnwick {

// Polls R for an interrupt (Ctrl-C, SIGINT) or an expired time limit (set
// with setTimeLimit()), without R ever jumping out of the C++ frames of the
// search, and draws the progress bar. Used only from R's thread.
//
// R raises both as it checks for them: an interrupt as R's interrupt
// condition, a time limit as R's error "reached elapsed time limit" (or
// "... CPU ..."). The poll catches either as a condition, so that R prints
// nothing while the search runs. An interrupt is raised again, as R's
// interrupt, once the call has ended; a time limit's error condition is
// kept, protected from R's garbage collector, and finish_call() signals it,
// so that try() and tryCatch(error = ) see it as they see R's own.
//
// A poll costs little: the frame asks only every polls_per_check() loop
// heads, the host reads the clock and, every kCheckInterval (10 ms), enters
// R through R's API (R_ToplevelExec, R_tryCatch, R_CheckUserInterrupt) for
// interrupts, time limits and the events of a GUI. An interrupt thus ends
// the call within a few tens of milliseconds, a time limit within a few
// more.
class RHost final : public Host {
 public:
  explicit RHost(ProgressStyle style = ProgressStyle::none);
  // Releases a kept condition that was not taken.
  ~RHost();
  RHost(const RHost&) = delete;
  RHost& operator=(const RHost&) = delete;

  StopRequest stop_requested() override;
  int polls_per_check() const override { return 4096; }
  void report_progress(double done) override;

  // Removes the bar (or ends the lines) once the search has ended.
  void end_progress(const SearchOutcome& outcome);

  // The R condition (a SEXP) of the error that stopped the search, or null.
  // The caller takes it over, still protected, and hands it to finish_call().
  void* take_condition();

 private:
  using Clock = std::chrono::steady_clock;
  const ProgressStyle style_;
  const Clock::time_point start_;
  Clock::time_point last_check_;
  Clock::time_point last_drawn_;
  bool drawn_ = false;
  int width_ = 0;
  void* condition_ = nullptr;
};

// Marks this process as an R session, from the package's initialisation:
// only then does an RHost enter R. A program that links the library without
// R (the C++ tests of the exported entry points) has no R to poll, and its
// calls run to their end.
void note_r_session();

// Ends a .C call according to its outcome: returns normally when the search
// completed; raises R's interrupt condition when it was interrupted;
// signals `condition` (from RHost::take_condition(), released here on every
// path) when the host stopped it for that error; prints the exception text
// and raises "Aborting Scythe C++ execution" when it failed. Call it with no
// C++ object of the call alive: the last three leave by a non-local jump.
void finish_call(const SearchOutcome* outcome, void* condition = nullptr);

}  // namespace tarnwick

#endif
