#include "r_host.h"

#include <R.h>
#include <R_ext/Print.h>
#include <R_ext/Utils.h>
#include <Rinternals.h>
// R_interrupts_suspended and Rf_onintr(), which R offers to graphics
// devices.
#include <R_ext/GraphicsEngine.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tarnwick {
namespace {

// R looks at the clock for its time limits only at every sixth call of
// R_CheckUserInterrupt, and at most every 50 ms (R 4.2); six calls make
// sure that each entry is one of them.
constexpr int kChecksPerEntry = 6;

// The one place where R may raise an interrupt or a time limit during a
// poll. R checks for both (R_CheckUserInterrupt) also while it evaluates
// the R code of tryCatch itself; with interrupts suspended there, whatever
// is pending waits for this check, inside the handlers, and a SIGINT that
// arrives meanwhile stays pending for it too.
SEXP check_r(void*) {
  R_interrupts_suspended = FALSE;
  for (int k = 0; k < kChecksPerEntry; ++k) R_CheckUserInterrupt();
  R_interrupts_suspended = TRUE;
  return R_NilValue;
}

// The exiting handler of the poll's error and interrupt: the condition is
// kept, protected, for the host. R has already reset an expired time limit
// when it raised it, as it does for every time limit it meets.
SEXP keep_condition(SEXP condition, void* data) {
  R_interrupts_suspended = TRUE;
  R_PreserveObject(condition);
  *static_cast<SEXP*>(data) = condition;
  return R_NilValue;
}

// Runs inside R_ToplevelExec, which stops any jump that escapes the
// handlers; R's handler stack is empty there, so the user's handlers do not
// see the poll's conditions (finish_call() raises them where they do).
void poll_r(void* data) {
  R_interrupts_suspended = TRUE;
  SEXP classes = PROTECT(Rf_allocVector(STRSXP, 2));
  SET_STRING_ELT(classes, 0, Rf_mkChar("error"));
  SET_STRING_ELT(classes, 1, Rf_mkChar("interrupt"));
  R_tryCatch(check_r, nullptr, classes, keep_condition, data, nullptr, nullptr);
  UNPROTECT(1);
}

// How often R's interrupt flag is read (a SIGINT only sets it; reading it
// costs nothing), and how often R itself is entered: for a time limit, and
// for the events of a GUI. Entering R through tryCatch costs 100 to 200 us
// among the caches a search fills: 0.3 % of a one-thread search at this
// interval, 1 % if it came at every check. Just over R's own 50 ms between
// two looks at the clock, so that every entry looks.
constexpr std::chrono::milliseconds kCheckInterval{10};
constexpr std::chrono::milliseconds kEnterInterval{60};
// A search that ends within this never shows a bar.
constexpr std::chrono::milliseconds kShowAfter{1000};
constexpr std::chrono::milliseconds kBarInterval{200};
constexpr std::chrono::milliseconds kLineInterval{1000};

struct ConsoleText {
  const char* text;
  bool to_stderr;
};

// Console output goes through R_ToplevelExec too: should writing fail, R's
// error stops at it instead of jumping through the search.
void write_console(void* data) {
  const ConsoleText& t = *static_cast<const ConsoleText*>(data);
  if (t.to_stderr) {
    REprintf("%s", t.text);
  } else {
    Rprintf("%s", t.text);
    R_FlushConsole();
  }
}

void show(const char* text, bool to_stderr) {
  ConsoleText t{text, to_stderr};
  R_ToplevelExec(write_console, &t);
}

// "12 s", "3 min 05 s", "1 h 02 min"; held at 99 h 59 min.
void format_duration(double seconds, char* out, std::size_t size) {
  const int s = static_cast<int>(std::lround(std::min(std::max(seconds, 0.0), 359999.0)));
  if (s < 60) {
    std::snprintf(out, size, "%d s", s);
  } else if (s < 3600) {
    std::snprintf(out, size, "%d min %02d s", s / 60, s % 60);
  } else {
    std::snprintf(out, size, "%d h %02d min", s / 3600, (s % 3600) / 60);
  }
}

}  // namespace

RHost::RHost(ProgressStyle style)
    : style_(style),
      start_(Clock::now()),
      last_check_(start_ - kCheckInterval),
      // Not at once: most searches of a scan end within milliseconds, and
      // an interrupt is seen from the first check on anyway.
      last_entered_(start_),
      last_drawn_(start_) {}

RHost::~RHost() {
  if (condition_ != nullptr) R_ReleaseObject(static_cast<SEXP>(condition_));
}

void* RHost::take_condition() {
  void* taken = condition_;
  condition_ = nullptr;
  return taken;
}

StopRequest RHost::stop_requested() {
  const auto now = Clock::now();
  if (now - last_check_ < kCheckInterval) return StopRequest::none;
  last_check_ = now;
  // With interrupts suspended by the caller R acts on neither an interrupt
  // nor a time limit; nor does the search.
  if (R_interrupts_suspended) return StopRequest::none;
  // A pending interrupt is taken at once, as R would take it at its next
  // check; finish_call() raises it once the search has ended.
  if (R_interrupts_pending) {
    R_interrupts_pending = 0;
    return StopRequest::interrupt;
  }
  if (now - last_entered_ < kEnterInterval) return StopRequest::none;
  last_entered_ = now;
  SEXP caught = nullptr;
  const Rboolean finished = R_ToplevelExec(poll_r, &caught);
  R_interrupts_suspended = FALSE;
  if (caught != nullptr) {
    if (!Rf_inherits(caught, "interrupt")) {
      // The frame asks no more once told to stop; should it, the first
      // error is the one reported.
      if (condition_ == nullptr) condition_ = caught; else R_ReleaseObject(caught);
      return StopRequest::host_error;
    }
    // R consumed the interrupt when it raised it; finish_call() raises it
    // again once the search has ended.
    R_ReleaseObject(caught);
    return StopRequest::interrupt;
  }
  // A jump that no handler of the poll caught, which R_ToplevelExec
  // stopped: a second interrupt, raised while the first was handled, or an
  // error of R's own machinery (memory exhausted), which R has printed. The
  // search stops either way.
  return finished ? StopRequest::none : StopRequest::interrupt;
}

void RHost::report_progress(double done) {
  if (style_ == ProgressStyle::none) return;
  const auto now = Clock::now();
  if (now - start_ < kShowAfter) return;
  const auto interval = style_ == ProgressStyle::bar ? kBarInterval : kLineInterval;
  if (drawn_ && now - last_drawn_ < interval) return;
  last_drawn_ = now;
  drawn_ = true;

  done = std::min(std::max(done, 0.0), 1.0);
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  char left[64] = "";
  if (done > 0.005) {
    char duration[32];
    format_duration(elapsed * (1 - done) / done, duration, sizeof duration);
    std::snprintf(left, sizeof left, "about %s left", duration);
  } else {
    std::snprintf(left, sizeof left, "estimating time left");
  }
  const int percent = static_cast<int>(std::floor(done * 100));
  char text[160];
  if (style_ == ProgressStyle::bar) {
    // The look of utils::txtProgressBar(style = 3), with the time left.
    constexpr int kBarWidth = 40;
    char bar[kBarWidth + 1];
    const int filled = static_cast<int>(std::floor(done * kBarWidth));
    for (int k = 0; k < kBarWidth; ++k) bar[k] = k < filled ? '=' : ' ';
    bar[kBarWidth] = '\0';
    int n = std::snprintf(text, sizeof text, "\r  |%s| %3d%%  %s", bar, percent, left);
    // Pads over a longer earlier line.
    const int width = n;
    while (n < width_ && n + 1 < static_cast<int>(sizeof text)) text[n++] = ' ';
    text[n] = '\0';
    width_ = std::max(width_, width);
    show(text, false);
  } else {
    std::snprintf(text, sizeof text, "search: %3d%% done, %s\n", percent, left);
    show(text, true);
  }
}

void RHost::end_progress(const SearchOutcome& outcome) {
  if (!drawn_) return;
  drawn_ = false;
  if (style_ == ProgressStyle::bar) {
    // After Ctrl-C the terminal has echoed "^C" where the bar ends; it is
    // cleared with the bar.
    const int echo = outcome.status == SearchOutcome::interrupted ? 2 : 0;
    char text[200];
    const int n = std::min<int>(width_ + echo, static_cast<int>(sizeof text) - 3);
    text[0] = '\r';
    std::memset(text + 1, ' ', static_cast<std::size_t>(n));
    text[n + 1] = '\r';
    text[n + 2] = '\0';
    show(text, false);
    return;
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
  char duration[32];
  format_duration(elapsed, duration, sizeof duration);
  char text[96];
  std::snprintf(text, sizeof text, "search: %s after %s\n",
                outcome.status == SearchOutcome::completed ? "done" : "stopped",
                duration);
  show(text, true);
}

void finish_call(const SearchOutcome* outcome, void* condition) {
  SEXP kept = static_cast<SEXP>(condition);
  if (kept != nullptr) {
    // Held on the protection stack from here, which a jump unwinds.
    PROTECT(kept);
    R_ReleaseObject(kept);
  }
  switch (outcome->status) {
    case SearchOutcome::completed:
      break;
    case SearchOutcome::interrupted:
      if (kept != nullptr) UNPROTECT(1);
      Rf_onintr();
      // Interrupts suspended: R has kept it pending, the call must still
      // not hand back a result.
      Rf_error("%s", "search interrupted");
    case SearchOutcome::host_error:
      if (kept == nullptr) Rf_error("%s", "search stopped by an error");
      {
        // The condition as R raised it, but for its call: R took that from
        // the poll's own tryCatch, which means nothing to the user.
        SEXP names = Rf_getAttrib(kept, R_NamesSymbol);
        const R_xlen_t fields = TYPEOF(kept) == VECSXP ? Rf_xlength(kept) : 0;
        for (R_xlen_t k = 0; k < fields && names != R_NilValue; ++k)
          if (std::strcmp(CHAR(STRING_ELT(names, k)), "call") == 0)
            SET_VECTOR_ELT(kept, k, R_NilValue);
        SEXP stop_call = PROTECT(Rf_lang2(Rf_install("stop"), kept));
        Rf_eval(stop_call, R_BaseEnv);
      }
      break;
    case SearchOutcome::failed:
      if (kept != nullptr) UNPROTECT(1);
      Rprintf("%s\n", outcome->message);
      Rf_error("%s", "Aborting Scythe C++ execution");
  }
  if (kept != nullptr) UNPROTECT(1);
}

}  // namespace tarnwick
