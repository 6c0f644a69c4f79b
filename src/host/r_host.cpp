#include "r_host.h"

#include <R.h>
#include <R_ext/Utils.h>
#include <Rinternals.h>

extern "C" void Rf_onintr(void);

namespace tarnwick {
namespace {

void check_interrupt(void*) { R_CheckUserInterrupt(); }

constexpr std::chrono::milliseconds kCheckInterval{10};

}  // namespace

RHost::RHost() : last_check_(std::chrono::steady_clock::now() - kCheckInterval) {}

bool RHost::interrupt_requested() {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_check_ < kCheckInterval) return false;
  last_check_ = now;
  // R_ToplevelExec returns FALSE when R jumped out of check_interrupt: the
  // user interrupted or a time limit expired. R has consumed the condition
  // by then, so finish_call() raises the interrupt again once the search has
  // ended.
  return R_ToplevelExec(check_interrupt, nullptr) == FALSE;
}

void finish_call(const SearchOutcome* outcome) {
  switch (outcome->status) {
    case SearchOutcome::completed:
      return;
    case SearchOutcome::interrupted:
      Rf_onintr();
      // Interrupts suspended: R has kept it pending, the call must still
      // not hand back a result.
      Rf_error("%s", "search interrupted");
    case SearchOutcome::failed:
      Rprintf("%s\n", outcome->message);
      Rf_error("%s", "Aborting Scythe C++ execution");
  }
}

}  // namespace tarnwick
