// The search frame's one contact with the R session while a search runs.
//
// The frame asks the host whether the user has interrupted; in R this tests
// for a pending interrupt without leaving the call (see r_host.cpp). C++ tests
// drive whole searches through a host of their own.
#ifndef TARNWICK_HOST_H
#define TARNWICK_HOST_H

namespace tarnwick {

class Host {
 public:
  // True when the user has asked the call to stop. Called only from the
  // thread that entered the library, and only in one-thread searches.
  virtual bool interrupt_requested() = 0;

  // How many loop heads of a one-thread search go by between two calls of
  // interrupt_requested(). Loop heads come every few nanoseconds in the
  // innermost loops, far more often than R needs to be asked.
  virtual int polls_per_check() const { return 1; }

 protected:
  ~Host() = default;
};

}  // namespace tarnwick

#endif
