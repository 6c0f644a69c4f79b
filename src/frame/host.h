// The search frame's one contact with the R session while a search runs.
//
// The frame asks the host whether the search must stop and tells it how far
// the search has come; in R the first tests for a pending interrupt or an
// expired time limit without leaving the call and the second draws a
// progress bar (see r_host.cpp). C++ tests drive whole searches through a
// host of their own.
#ifndef TARNWICK_HOST_H
#define TARNWICK_HOST_H

namespace tarnwick {

// How the host shows a search's progress.
enum class ProgressStyle {
  none,
  bar,    // one line redrawn in place, for a terminal or an IDE console
  lines,  // a plain line about once a second, for a log or a pipe
};

// What the host asks of a search when it is polled.
enum class StopRequest {
  none,       // go on
  interrupt,  // the user has asked the call to stop
  host_error, // the host has met an error of its own (in R: a time
              // limit); it keeps what the error is, and the call reports it
              // once the search has ended
};

class Host {
 public:
  // Whether the search must stop, and why. Called only from the thread that
  // entered the library (R's thread), on any thread count, and no more once
  // it has asked for a stop.
  virtual StopRequest stop_requested() = 0;

  // How many loop heads of R's thread go by between two calls of
  // stop_requested(). Loop heads come every few nanoseconds in the
  // innermost loops, far more often than R needs to be asked.
  virtual int polls_per_check() const { return 1; }

  // The estimated share of the search's work done so far, in [0, 1]. Called
  // from the same thread as stop_requested(), just after it; the host
  // decides whether and how often to show it.
  virtual void report_progress(double /*done*/) {}

  // Called once a run of the frame knows how much work it holds, before it
  // searches: the sum of its tasks' estimated work, in the unit of the
  // family's weights, which are loop heads when `in_loop_heads`. A search
  // made of several runs uses it to give each run its share of the whole
  // (see WorkShares).
  virtual void expect_work(double /*units*/, bool /*in_loop_heads*/) {}

 protected:
  ~Host() = default;
};

}  // namespace tarnwick

#endif
