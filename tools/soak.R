# Load run: 1000 calls in a row in one R session, both families, on one
# thread up to all cores, with and without a bound on EN, some of them
# failing on a rate outside [0, 1]. Every result must be identical to the
# first run of its case, every failure must be reported exactly once (the
# dependency's text printed once, then the R error), and resident memory
# must stay flat. Prints its figures; exits non-zero when anything is wrong.
#   R_LIBS=<library> Rscript tools/soak.R [calls]
library(tarnwick)

calls <- as.integer(commandArgs(trailingOnly = TRUE)[1])
if (is.na(calls)) calls <- 1000L
cores <- parallel::detectCores()
thread_counts <- unique(c(1L, 2L, 4L, as.integer(cores)))

jones <- list(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
              prop2 = 0.5, nmax = 60, r11 = 2, r21 = 2, n11 = 15, n21 = 15)
parashar <- list(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                 nmax = 40)

# Each case returns the value to compare; a failing case returns what it
# printed and the error it ended with.
failure_of <- function(expr) {
  printed <- capture.output(
    err <- tryCatch({ expr; "no error" }, error = conditionMessage))
  list(printed = printed, error = err)
}
cases <- list(
  jones = function(t) do.call(jones_design, c(jones, nthreads = t)),
  jones_bound = function(t) do.call(jones_design, c(jones, EN = 41, nthreads = t)),
  jones_bound_none = function(t) do.call(jones_design, c(jones, EN = 30, nthreads = t)),
  parashar = function(t) do.call(parashar_design, c(parashar, nthreads = t)),
  parashar_bound = function(t) do.call(parashar_design, c(parashar, EN = 36, nthreads = t)),
  parashar_bound_none = function(t) do.call(parashar_design, c(parashar, EN = 30, nthreads = t)),
  jones_native_failure = function(t) failure_of(
    tarnwick:::djones_raw(0.1, 0.2, 0.1, 1.5, 0.3, 0.5, 60, 2, 2, 15, 15,
                          nthreads = t)),
  parashar_native_failure = function(t) failure_of(
    tarnwick:::dparashar_raw(0.1, 0.2, 0.1, 0.3, 1.5, 40, nthreads = t)),
  refused_in_R = function(t) failure_of(
    do.call(parashar_design, c(modifyList(parashar, list(p1 = 1.5)), nthreads = t)))
)
native_failures <- c("jones_native_failure", "parashar_native_failure")

rss_kb <- function() {
  line <- grep("^VmRSS:", readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line))
}

first <- list()
runs <- setNames(integer(length(cases)), names(cases))
differ <- character(0)
bad_reports <- character(0)
rss <- c(start = rss_kb())
warm_up <- min(100L, calls %/% 5L)
began <- proc.time()[["elapsed"]]
for (i in seq_len(calls)) {
  name <- names(cases)[(i - 1L) %% length(cases) + 1L]
  threads <- thread_counts[((i - 1L) %/% length(cases)) %% length(thread_counts) + 1L]
  value <- cases[[name]](threads)
  # A design records the thread count it was asked for; nothing else may
  # depend on it.
  if (inherits(value, "tarnwick_design")) value$inputs$nthreads <- NULL
  runs[[name]] <- runs[[name]] + 1L
  # Results with several threads may only differ from one thread in the
  # choice among designs of equal EN; these settings have no such ties, so
  # every run of a case must equal its very first, whatever the threads.
  if (!is.null(first[[name]]) && !identical(value, first[[name]])) {
    differ <- c(differ, sprintf("call %d: %s on %d threads", i, name, threads))
  }
  if (is.null(first[[name]])) first[[name]] <- value
  if (name %in% native_failures &&
      !(length(value$printed) == 1L &&
        grepl("^SCYTHE_INVALID ARGUMENT", value$printed) &&
        identical(value$error, "Aborting Scythe C++ execution"))) {
    bad_reports <- c(bad_reports, sprintf("call %d: %s on %d threads: %d lines, %s",
                                          i, name, threads, length(value$printed),
                                          value$error))
  }
  if (i == warm_up) rss[["after_warm_up"]] <- rss_kb()
}
seconds <- proc.time()[["elapsed"]] - began
invisible(gc())
rss[["end"]] <- rss_kb()

ok_first <- isTRUE(first$jones$found) && isTRUE(first$parashar$found) &&
  isTRUE(first$jones_bound$found) && isTRUE(first$parashar_bound$found) &&
  !isTRUE(first$jones_bound_none$found) && !isTRUE(first$parashar_bound_none$found) &&
  grepl("^`p1` must be", first$refused_in_R$error)
growth <- rss[["end"]] - rss[["after_warm_up"]]
# Flat: within what R's own allocator may keep after a thousand calls.
flat <- growth <= 4096

cat(sprintf("soak: %d calls in %.1f s (%.1f ms a call) on 1 to %d threads (%s)\n",
            calls, seconds, 1000 * seconds / calls, cores,
            paste(thread_counts, collapse = ", ")))
cat(sprintf("soak:   %-24s %5d runs\n", names(runs), runs), sep = "")
cat(sprintf("soak: results that differ from the first run of their case: %d\n", length(differ)))
cat(sprintf("soak: native failures reported other than exactly once: %d of %d\n",
            length(bad_reports), sum(runs[native_failures])))
cat(sprintf("soak: first results as expected (found / not found / refused): %s\n", ok_first))
cat(sprintf("soak: resident memory: %.1f MB at start, %.1f MB after %d calls, %.1f MB at the end: growth %+d kB\n",
            rss[["start"]] / 1024, rss[["after_warm_up"]] / 1024, warm_up,
            rss[["end"]] / 1024, as.integer(growth)))
if (length(differ)) cat("soak:  ", head(differ, 10), sep = "\n  ")
if (length(bad_reports)) cat("soak:  ", head(bad_reports, 10), sep = "\n  ")
if (length(differ) || length(bad_reports) || !ok_first || !flat) {
  cat("soak: FAILED\n")
  quit(status = 1)
}
cat("soak: passed\n")
