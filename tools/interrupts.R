# Interrupts of searches on one thread and on all cores, in one R session:
#  1. 100 searches stopped by R's time limit (setTimeLimit), each after 20 to
#     200 ms of a search that would take minutes, half on one thread and half
#     on every core, some of them the literal search of Dparashar;
#  2. searches stopped by a real SIGINT, sent to this R process by a child
#     process after a delay, as a user's Ctrl-C would be, on one thread and
#     on every core.
# From the limit or the signal to the end of the call: median at most
# 100 ms, largest at most 500 ms.
# Every call stopped by a time limit must end as R's own time-limit error
# (the class and message R gives a loop of R code), every call stopped by a
# signal as R's interrupt condition, each without a result and with nothing
# printed; afterwards the session must go on and give the designs it gave
# before.
# Prints its figures; exits non-zero when anything is wrong.
#   R_LIBS=<library> Rscript tools/interrupts.R [interrupts] [signals]
library(tarnwick)

args <- as.integer(commandArgs(trailingOnly = TRUE))
n_limits <- if (length(args) >= 1 && !is.na(args[1])) args[1] else 100L
n_signals <- if (length(args) >= 2 && !is.na(args[2])) args[2] else 5L

# The tests' long_parashar: every design of it needs more than 300
# patients, so its search cannot end within minutes on any thread count and
# every stop meets it.
long <- list(alpha = 0.05, beta = 0.1, p0 = 0.2, p1 = 0.3, p2 = 0.3,
             nmax = 1000, progress = FALSE)
all_cores <- tarnwick_threads()
# Tens of milliseconds on one thread: the design the session must keep giving.
short <- list(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
              nmax = 100)
jones <- list(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
              prop2 = 0.5, nmax = 60, r11 = 2, r21 = 2, n11 = 15, n21 = 15)

without_threads <- function(d) { d$inputs$nthreads <- NULL; d }
reference <- list(
  parashar = without_threads(do.call(parashar_design, c(short, nthreads = 1, progress = FALSE))),
  jones = without_threads(do.call(jones_design, c(jones, nthreads = 1, progress = FALSE))))

# R's own condition for an elapsed time limit, from a loop of R code.
r_limit <- local({
  setTimeLimit(elapsed = 0.05, transient = TRUE)
  on.exit(setTimeLimit(elapsed = Inf))
  tryCatch(repeat NULL, error = identity)
})

# Runs the long search and tells how it ended ("time limit" for R's own
# time-limit error), when, and what it left in `value` (which must stay
# NULL).
# Every third search is the literal one: Dparashar above the largest nmax
# the fast search serves.
stopped_search <- function(threads, literal = FALSE) {
  value <- NULL
  began <- proc.time()[["elapsed"]]
  how <- tryCatch({
    value <- if (literal) {
      .C("Dparashar", 0.05, 0.1, 0.2, 0.3, 0.3, 1001L, -1L, -1L, -1L, -1L,
         -1L, -1L, -1L, -1L, -1L, -1L, 0, 0, 0, 0, as.integer(threads),
         PACKAGE = "tarnwick")
    } else {
      do.call(parashar_design, c(long, nthreads = threads))
    }
    "returned"
  }, interrupt = function(c) "interrupt",
  error = function(e) {
    if (identical(class(e), class(r_limit)) &&
        identical(conditionMessage(e), conditionMessage(r_limit))) "time limit"
    else paste("error:", conditionMessage(e))
  })
  list(how = how, at = proc.time()[["elapsed"]] - began, value = value)
}

# Compiled now, not by R's JIT at its first call: that call runs under the
# first time limit, and the JIT catches every error of a compilation and
# quietly runs the function uncompiled. A limit that expires while the
# function is compiled (20 ms is soon on a busy machine) is spent there, and
# the search it was meant for would run on without one.
stopped_search <- compiler::cmpfun(stopped_search)

problems <- character(0)
check_session <- function(when) {
  for (threads in c(1L, 4L)) {
    p <- without_threads(do.call(parashar_design, c(short, nthreads = threads, progress = FALSE)))
    j <- without_threads(do.call(jones_design, c(jones, nthreads = threads, progress = FALSE)))
    if (!identical(p, reference$parashar) || !identical(j, reference$jones))
      problems <<- c(problems, sprintf("%s: a design on %d threads differs from before", when, threads))
  }
}

# 1. Time limits. Whatever R prints while the searches stop is collected
# here, not shown: there must be nothing.
limits <- 0.02 * (1 + (seq_len(n_limits) - 1) %% 10)
latency <- numeric(0)
messages <- textConnection("console", "w", local = TRUE)
sink(messages, type = "message")
limit_threads <- rep(c(1L, all_cores), length.out = n_limits)
for (k in seq_along(limits)) {
  limit <- limits[k]
  setTimeLimit(elapsed = limit, transient = TRUE)
  got <- stopped_search(limit_threads[k], literal = k %% 3 == 0)
  setTimeLimit(elapsed = Inf)
  latency <- c(latency, got$at - limit)
  if (got$how != "time limit" || !is.null(got$value))
    problems <- c(problems, sprintf("time limit %.2f s: the call ended as '%s' after %.2f s%s",
                                    limit, got$how, got$at,
                                    if (is.null(got$value)) "" else ", with a result"))
}
check_session(sprintf("after %d time limits", n_limits))

# 2. Real SIGINTs from a child process. The shell runs in the background,
# so that system() returns at once and the signal arrives mid-search.
delays <- rep(c(0.3, 0.6, 1, 1.5, 2, 2.5, 3)[seq_len(min(n_signals, 7L))], each = 2)
signal_threads <- rep(c(1L, all_cores), length.out = length(delays))
signal_latency <- numeric(0)
for (k in seq_along(delays)) {
  delay <- delays[k]
  system(sprintf("(sleep %s; kill -INT %d) > /dev/null 2>&1 &", delay, Sys.getpid()))
  got <- stopped_search(signal_threads[k], literal = k %% 4 == 0)
  signal_latency <- c(signal_latency, got$at - delay)
  if (got$how != "interrupt" || !is.null(got$value) || got$at < delay)
    problems <- c(problems, sprintf("SIGINT after %.1f s: the call ended as '%s' after %.2f s%s",
                                    delay, got$how, got$at,
                                    if (is.null(got$value)) "" else ", with a result"))
}
sink(type = "message")
close(messages)
check_session(sprintf("after %d SIGINTs", length(delays)))

ms <- function(x) sprintf("%.0f ms", 1000 * x)
cat(sprintf("interrupts: %d time limits of %s to %s on searches on 1 and %d threads: %d ended as R's time-limit error without result\n",
            n_limits, ms(min(limits)), ms(max(limits)), all_cores,
            n_limits - sum(grepl("^time limit", problems))))
for (threads in unique(c(1L, all_cores))) {
  on <- limit_threads == threads
  cat(sprintf("interrupts:   %d threads, from the limit to the end of the call: median %s, largest %s\n",
              threads, ms(stats::median(latency[on])), ms(max(latency[on]))))
}
cat(sprintf("interrupts: %d SIGINTs from a child process after %s s: %d ended as interrupts without result\n",
            length(delays), paste(unique(delays), collapse = ", "),
            length(delays) - sum(grepl("^SIGINT", problems))))
for (threads in unique(c(1L, all_cores))) {
  on <- signal_threads == threads
  cat(sprintf("interrupts:   %d threads, from the signal to the end of the call: median %s, largest %s\n",
              threads, ms(stats::median(signal_latency[on])), ms(max(signal_latency[on]))))
}
for (figure in list(list("time limits", latency), list("signals", signal_latency))) {
  if (stats::median(figure[[2]]) > 0.1 || max(figure[[2]]) > 0.5)
    problems <- c(problems, sprintf("%s: median %s, largest %s (at most 100 ms and 500 ms)",
                                    figure[[1]], ms(stats::median(figure[[2]])), ms(max(figure[[2]]))))
}
cat(sprintf("interrupts: lines R printed while these searches stopped (kept off the console): %d\n",
            length(console)))
if (length(console))
  problems <- c(problems, sprintf("R printed %d lines while searches stopped", length(console)))
cat(sprintf("interrupts: designs after the interrupts, on 1 and 4 threads, as before them: %s\n",
            !any(grepl("differs", problems))))
if (length(problems)) {
  cat("interrupts: FAILED\n", paste0("  ", problems, "\n"), sep = "")
  quit(status = 1)
}
cat("interrupts: passed\n")
