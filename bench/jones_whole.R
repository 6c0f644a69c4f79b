# The whole Jones optimum (stage 1 searched) against the Parashar optimum of
# the same setting: for the settings of bench/growth.R and the setting of the
# stage-1 guess that found nothing (alpha .1, beta .2, p0 .15, p1 .3, p2 .4),
# Jones with prop2 = 0.5, on one thread, the optimal search and the frontier
# at each nmax, one run each: seconds, the EN found and the ratio
# Jones / Parashar.
#   R_LIBS=build/lib Rscript bench/jones_whole.R
#   TARNWICK_BENCH_NMAX   the nmax to run, comma-separated (default 150,300)
#   TARNWICK_BENCH_MODES  optimal, frontier or both (default both)
suppressPackageStartupMessages(library(tarnwick))
nmaxes <- as.integer(strsplit(Sys.getenv("TARNWICK_BENCH_NMAX", "150,300"), ",")[[1L]])
modes <- strsplit(Sys.getenv("TARNWICK_BENCH_MODES", "optimal,frontier"), ",")[[1L]]
settings <- list(
  c(.05, .1, .2, .4, .4), c(.05, .2, .3, .5, .5), c(.05, .1, .1, .25, .25),
  c(.1, .2, .1, .3, .3), c(.1, .1, .05, .2, .3), c(.1, .2, .15, .3, .4))
label <- function(s) paste(sub("^0", "", vapply(s, format, "")), collapse = "/")

timed <- function(expr) {
  t <- proc.time()[["elapsed"]]
  value <- expr
  list(seconds = proc.time()[["elapsed"]] - t, value = value)
}
best_en <- function(x) {
  d <- if (inherits(x, "tarnwick_frontier")) x$optimal else x
  if (isTRUE(d$found)) d$EN else NA_real_
}

rows <- list()
for (mode in modes) {
  frontier <- mode == "frontier"
  for (nmax in nmaxes) {
    for (s in settings) {
      a <- list(alpha = s[1], beta = s[2], p0 = s[3], p1 = s[4], p2 = s[5],
                nmax = nmax, nthreads = 1, progress = FALSE)
      jones <- timed(do.call(if (frontier) jones_designs else jones_design,
                             c(a, prop2 = 0.5)))
      parashar <- timed(do.call(if (frontier) parashar_designs else parashar_design, a))
      rows[[length(rows) + 1L]] <- data.frame(
        search = mode, nmax = nmax, setting = label(s),
        jones_s = round(jones$seconds, 3), parashar_s = round(parashar$seconds, 3),
        ratio = round(jones$seconds / parashar$seconds, 2),
        jones_EN = round(best_en(jones$value), 2),
        parashar_EN = round(best_en(parashar$value), 2))
      cat(".")
    }
  }
}
cat("\n")
table <- do.call(rbind, rows)
print(table, row.names = FALSE)
cat(sprintf("\nthreads 1, cores %d; largest ratio %.2f, median %.2f\n",
            parallel::detectCores(), max(table$ratio), stats::median(table$ratio)))
