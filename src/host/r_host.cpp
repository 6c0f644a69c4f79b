/*
 * Lets R interrupt a running search, shows progress on the console, and moves options and results
 * between plain arrays and C++ structures. While a search runs, R is entered only through
 * R_ToplevelExec, which turns R's jumps into a return value. finish_call() alone lets R jump, so
 * it comes last. report_progress() draws and remembers what it drew; end_progress() uses that
 * memory to clear the bar or print a closing line.
 */
#include "r_host.h"

#include <R.h>
#include <R_ext/Print.h>
#include <R_ext/Utils.h>
#include <Rinternals.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" void Rf_onintr(void);

namespace tarnwick {
namespace {

void check_interrupt(void*) { R_CheckUserInterrupt(); }

// The least time between two entries into R.
constexpr std::chrono::milliseconds kCheckInterval{10};
// A search that ends within this never shows a bar.
constexpr std::chrono::milliseconds kShowAfter{1000};
constexpr std::chrono::milliseconds kBarInterval{200};
// Longer than the bar's interval, since each report adds a console line instead of redrawing one.
constexpr std::chrono::milliseconds kLineInterval{1000};

// R_ToplevelExec hands its callback a single pointer, so both values travel together.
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
    // The bar has no newline, so buffered consoles could hold it back without a flush.
    R_FlushConsole();
  }
}

// The result of R_ToplevelExec is ignored: a failed write loses the text, and the search goes on.
void show(const char* text, bool to_stderr) {
  ConsoleText t{text, to_stderr};
  R_ToplevelExec(write_console, &t);
}

// "12 s", "3 min 05 s", "1 h 02 min"; held at 99 h 59 min.
void format_duration(double seconds, char* out, std::size_t size) {
  // Rounding comes before the choice of unit, so 59.6 gives "1 min 00 s" and not "60 s".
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

ProgressStyle progress_style(int code) {
  switch (code) {
    case 1:
      return ProgressStyle::bar;
    case 2:
      return ProgressStyle::lines;
    default:
      return ProgressStyle::none;
  }
}

// Setting last_check_ one interval back lets the very first poll enter R.
RHost::RHost(ProgressStyle style)
    : style_(style),
      start_(Clock::now()),
      last_check_(start_ - kCheckInterval),
      last_drawn_(start_) {}

bool RHost::interrupt_requested() {
  const auto now = Clock::now();
  // False here means only that R was not asked; a pending interrupt waits for a later poll.
  if (now - last_check_ < kCheckInterval) return false;
  last_check_ = now;
  // R_ToplevelExec returns FALSE when R jumped out of check_interrupt: the
  // user interrupted or a time limit expired. R has consumed the condition
  // by then, so finish_call() raises the interrupt again once the search has
  // ended.
  return R_ToplevelExec(check_interrupt, nullptr) == FALSE;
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
  // Scales elapsed time by work left over work done: 30 s at 0.25 gives 30 * 0.75 / 0.25 = 90 s,
  // "1 min 30 s". Tiny shares would give wild estimates, and 0 would divide by zero.
  if (done > 0.005) {
    char duration[32];
    format_duration(elapsed * (1 - done) / done, duration, sizeof duration);
    std::snprintf(left, sizeof left, "about %s left", duration);
  } else {
    std::snprintf(left, sizeof left, "estimating time left");
  }
  // Rounded down so that 100% appears only when done is 1: 0.999 shows 99% and fills 39 of 40
  // cells.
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
    // Keeps the widest bar so far, so end_progress() knows how much to blank. The count includes
    // the leading carriage return.
    width_ = std::max(width_, width);
    show(text, false);
  } else {
    std::snprintf(text, sizeof text, "search: %3d%% done, %s\n", percent, left);
    show(text, true);
  }
}

void RHost::end_progress(const SearchOutcome& outcome) {
  if (!drawn_) return;
  // A second call then prints nothing.
  drawn_ = false;
  if (style_ == ProgressStyle::bar) {
    char text[200];
    // Leaves room for two carriage returns and the terminator; the second return puts later output
    // at the start of the blanked line.
    const int n = std::min<int>(width_, static_cast<int>(sizeof text) - 3);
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

// Reads control[2] to control[5], so the array needs at least six elements. parts is corrected
// before part is tested against it: part 3 of parts 0 becomes part 0 of 1.
EntryOptions entry_options(const int* control) {
  EntryOptions o{};
  o.progress = control[2];
  o.search.per_size = control[3] != 0;
  o.search.part = control[4];
  o.search.parts = control[5];
  if (o.search.parts < 1) o.search.parts = 1;
  if (o.search.part < 0 || o.search.part >= o.search.parts) o.search.part = 0;
  return o;
}

// Output is laid out row by row: with nints = 4, row 2 starts at ints[8]. Rows past the end of
// slots, or without a design, get found = 0 and their other outputs are left untouched.
void copy_slots(const std::vector<SizeSlot>& slots, int rows, int nints, int* ints,
                double* figures, double* keys, int* found) {
  for (int row = 0; row < rows; ++row) {
    const std::size_t r = static_cast<std::size_t>(row);
    const bool kept = r < slots.size() && slots[r].found;
    found[row] = kept ? 1 : 0;
    if (!kept) continue;
    const SizeSlot& slot = slots[r];
    for (int k = 0; k < nints; ++k) ints[r * nints + k] = slot.design.ints[k];
    figures[4 * r] = slot.design.typeI_error;
    figures[4 * r + 1] = slot.design.power;
    figures[4 * r + 2] = slot.design.PET;
    figures[4 * r + 3] = slot.design.EN;
    keys[2 * r] = static_cast<double>(slot.key.index);
    keys[2 * r + 1] = static_cast<double>(slot.key.sequence);
  }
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
      // The "%s" format prints percent signs in the exception text literally. Rf_error does not
      // return, so this case needs no break.
      Rprintf("%s\n", outcome->message);
      Rf_error("%s", "Aborting Scythe C++ execution");
  }
}

}  // namespace tarnwick
