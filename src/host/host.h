// The search frame's one contact with the R session while a search runs.
//
// The frame asks the host whether the user has interrupted and tells it how
// far the search has come; in R the first tests for a pending interrupt
// without leaving the call and the second draws a progress bar (see
// r_host.cpp). C++ tests drive whole searches through a host of their own.
#ifndef TARNWICK_HOST_H
#define TARNWICK_HOST_H

namespace tarnwick {

class Host {
 public:
  // True when the user has asked the call to stop. Called only from the
  // thread that entered the library (R's thread), on any thread count.
  virtual bool interrupt_requested() = 0;

  // How many loop heads of R's thread go by between two calls of
  // interrupt_requested(). Loop heads come every few nanoseconds in the
  // innermost loops, far more often than R needs to be asked.
  virtual int polls_per_check() const { return 1; }

  // The estimated share of the search's work done so far, in [0, 1]. Called
  // from the same thread as interrupt_requested(), just after it; the host
  // decides whether and how often to show it.
  virtual void report_progress(double /*done*/) {}

 protected:
  ~Host() = default;
};

}  // namespace tarnwick

#endif
