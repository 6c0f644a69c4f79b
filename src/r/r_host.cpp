#include "r_host.h"

#include <R.h>
#include <R_ext/Print.h>
#include <R_ext/Utils.h>
#include <Rinternals.h>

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
// poll. R_tryCatch suspends interrupts while it runs its own R code and
// lifts them (as the caller had them) only for this body, so whatever is
// pending is raised here, inside the handlers; with interrupts suspended by
// the caller R_CheckUserInterrupt acts on neither, and nor does the search.
SEXP check_r(void*) {
  for (int k = 0; k < kChecksPerEntry; ++k) R_CheckUserInterrupt();
  return R_NilValue;
}

// The exiting handler of the poll's error and interrupt: the condition is
// kept, protected, for the host. R has already reset an expired time limit
// when it raised it, as it does for every time limit it meets, and cleared
// a pending interrupt.
SEXP keep_condition(SEXP condition, void* data) {
  R_PreserveObject(condition);
  *static_cast<SEXP*>(data) = condition;
  return R_NilValue;
}

// Runs inside R_ToplevelExec, which stops any jump that escapes the
// handlers; R's handler stack is empty there, so the user's handlers do not
// see the poll's conditions (finish_call() raises them where they do).
void poll_r(void* data) {
  SEXP classes = PROTECT(Rf_allocVector(STRSXP, 2));
  SET_STRING_ELT(classes, 0, Rf_mkChar("error"));
  SET_STRING_ELT(classes, 1, Rf_mkChar("interrupt"));
  R_tryCatch(check_r, nullptr, classes, keep_condition, data, nullptr, nullptr);
  UNPROTECT(1);
}

// How often R is entered to check for an interrupt, a time limit and the
// events of a GUI. A SIGINT only sets a flag that R_CheckUserInterrupt
// reads, so an interrupt is seen within this; a time limit within R's own
// 50 ms between two looks at the clock. Entering R through tryCatch at this
// interval is lost in the noise: a one-thread Parashar search of 1.4 s took
// no longer than when R was entered every 60 ms, nor did the figures of
// 2000 rates of a Jones design of 1800 patients (0.44 s) than unpolled.
constexpr std::chrono::milliseconds kCheckInterval{10};

// Set once R has loaded the package, before any call; read on R's thread.
bool r_session = false;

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

// Raises R's interrupt condition again, as R raises one it meets: the
// user's handlers for "interrupt" see it (tryCatch(interrupt = ) takes it
// there), and without one the call ends at the top level, on a new line
// after the "^C" of the terminal, as R's own interrupt ends.
void raise_interrupt() {
  SEXP condition = PROTECT(Rf_allocVector(VECSXP, 0));
  SEXP classes = PROTECT(Rf_allocVector(STRSXP, 2));
  SET_STRING_ELT(classes, 0, Rf_mkChar("interrupt"));
  SET_STRING_ELT(classes, 1, Rf_mkChar("condition"));
  Rf_setAttrib(condition, R_ClassSymbol, classes);
  SEXP signal = PROTECT(Rf_lang2(Rf_install("signalCondition"), condition));
  Rf_eval(signal, R_BaseEnv);
  REprintf("\n");
  SEXP abort = PROTECT(Rf_lang2(Rf_install("invokeRestart"), Rf_mkString("abort")));
  Rf_eval(abort, R_BaseEnv);
  UNPROTECT(4);
}

}  // namespace

void note_r_session() { r_session = true; }

RHost::RHost(ProgressStyle style)
    : style_(style),
      start_(Clock::now()),
      // Not at once: most searches of a scan and most scenario figures end
      // within milliseconds, well before an interrupt needs to be seen.
      last_check_(start_),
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
  if (!r_session || now - last_check_ < kCheckInterval) return StopRequest::none;
  last_check_ = now;
  SEXP caught = nullptr;
  const Rboolean finished = R_ToplevelExec(poll_r, &caught);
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
      raise_interrupt();
      // Not reached: the interrupt leaves by the user's handler or to the
      // top level.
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
