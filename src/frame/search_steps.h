// Helpers for a search run in several steps, each a run of the frame: the
// host of one step, and a run that only prepares.
#ifndef TARNWICK_SEARCH_STEPS_H
#define TARNWICK_SEARCH_STEPS_H

#include <cstdint>
#include <functional>

#include "host.h"
#include "search_frame.h"

namespace tarnwick {

// The host of one step of a search run in several: the progress of the step
// is shown as the span [from, to] of the whole.
class StepHost final : public Host {
 public:
  StepHost(Host& whole, double from, double to) : whole_(whole), from_(from), to_(to) {}
  StopRequest stop_requested() override { return whole_.stop_requested(); }
  int polls_per_check() const override { return whole_.polls_per_check(); }
  void report_progress(double done) override {
    whole_.report_progress(from_ + (to_ - from_) * done);
  }

 private:
  Host& whole_;
  double from_, to_;
};

// Shares out prepare(index) for index = 0 .. last on the call's threads,
// and searches nothing.
SearchOutcome prepare_only(const RunOptions& options, Host& host, std::int64_t last,
                           std::function<void(std::int64_t)> prepare);

}  // namespace tarnwick

#endif
