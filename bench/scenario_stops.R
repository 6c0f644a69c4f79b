# How soon scenario figures stop: jones_oc() and parashar_oc() over rates
# whose figures would take minutes (designs of the largest sizes, many
# distinct rates), stopped by R's time limit (setTimeLimit) after 50 to
# 500 ms, and by a SIGINT that a child process sends after a delay, as a
# user's Ctrl-C would. Then the cost of the polls: 2000 rates of a Jones
# design of up to 1800 patients, whose native call enters R every 10 ms.
# Prints, per family, how each call ended and the time from the limit or
# the signal to the end of the call (median, largest), in milliseconds.
#   R_LIBS=build/lib Rscript bench/scenario_stops.R [limits] [signals]
library(tarnwick)

args <- as.integer(commandArgs(trailingOnly = TRUE))
n_limits <- if (length(args) >= 1 && !is.na(args[1])) args[1] else 20L
n_signals <- if (length(args) >= 2 && !is.na(args[2])) args[2] else 4L

# The 10^4 rates of sizes near 1000 that took 18.7 s to honour a SIGINT
# before the figures polled; with 10^5 rates they run for minutes.
rates <- seq(1e-4, 1 - 1e-4, length.out = 1e5)
long <- list(
  Jones = function() jones_oc(
    n11 = 1000, n21 = 1000, r11 = 200, r21 = 200, n12 = 1000, n22 = 1000,
    r1 = 700, r2 = 700, n22s = 1000, r2s = 600, p0 = 0.2, p1 = rates,
    p2 = rev(rates)),
  Parashar = function() parashar_oc(
    r11 = 100, r21 = 100, n11 = 500, n21 = 500, r2s = 300, N2s = 1000,
    r1 = 350, r2 = 350, N1 = 1000, N2 = 1000, p0 = 0.2, p1 = rates,
    p2 = rev(rates)))

ended <- function(f) {
  began <- proc.time()[["elapsed"]]
  how <- tryCatch({
    f()
    "returned"
  }, interrupt = function(c) "interrupt",
  error = function(e) conditionMessage(e))
  list(how = how, at = proc.time()[["elapsed"]] - began)
}
ended <- compiler::cmpfun(ended)
ms <- function(x) sprintf("%.0f ms", 1000 * x)

for (family in names(long)) {
  limits <- 0.05 * (1 + (seq_len(n_limits) - 1) %% 10)
  latency <- numeric(0)
  hows <- character(0)
  for (limit in limits) {
    setTimeLimit(elapsed = limit, transient = TRUE)
    got <- ended(long[[family]])
    setTimeLimit(elapsed = Inf)
    latency <- c(latency, got$at - limit)
    hows <- c(hows, got$how)
  }
  cat(sprintf("%-8s %d time limits of %s to %s: %s; from the limit to the end: median %s, largest %s\n",
              family, n_limits, ms(min(limits)), ms(max(limits)),
              paste(names(table(hows)), table(hows), sep = " x ", collapse = ", "),
              ms(stats::median(latency)), ms(max(latency))))
  delays <- rep(c(0.5, 1, 1.5, 2), length.out = n_signals)
  latency <- numeric(0)
  hows <- character(0)
  for (delay in delays) {
    system(sprintf("(sleep %s; kill -INT %d) > /dev/null 2>&1 &", delay, Sys.getpid()))
    got <- ended(long[[family]])
    latency <- c(latency, got$at - delay)
    hows <- c(hows, got$how)
  }
  cat(sprintf("%-8s %d SIGINTs after %s s: %s; from the signal to the end: median %s, largest %s\n",
              family, n_signals, paste(unique(delays), collapse = ", "),
              paste(names(table(hows)), table(hows), sep = " x ", collapse = ", "),
              ms(stats::median(latency)), ms(max(latency))))
}

d <- list(n11 = 300L, n21 = 300L, r11 = 60L, r21 = 60L, n12 = 600L, n22 = 600L,
          r1 = 250L, r2 = 250L, n22s = 600L, r2s = 200L)
q <- seq(0.001, 0.999, length.out = 2000)
t <- replicate(15, system.time(tarnwick:::scenarios_raw("Jones", d, q, rev(q)))[["elapsed"]])
cat(sprintf("Jones    2000 rates, Nmax 1800, polled: best %s, median %s\n",
            ms(min(t)), ms(stats::median(t))))
