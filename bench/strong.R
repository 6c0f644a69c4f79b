# What the strong test costs a search: for the settings of bench/growth.R
# and those whose printed type I error hides a larger strong familywise
# error, the optimal and the frontier Parashar search on one thread at nmax
# 150 and 300 under error = "global" and "strong", each the best of 3 runs
# under 5 s, the ratio strong / global, the EN of both optima and the
# strong familywise error of the global one.
#   R_LIBS=build/lib Rscript bench/strong.R
#   TARNWICK_BENCH_SIZES  the nmax values (default "150,300")
#   TARNWICK_BENCH_MODES  "optimal,frontier" (default both)
suppressPackageStartupMessages(library(tarnwick))
sizes <- as.integer(strsplit(Sys.getenv("TARNWICK_BENCH_SIZES", "150,300"), ",")[[1L]])
modes <- strsplit(Sys.getenv("TARNWICK_BENCH_MODES", "optimal,frontier"), ",")[[1L]]
settings <- list(
  c(.05, .1, .2, .4, .4), c(.05, .2, .3, .5, .5), c(.05, .1, .1, .25, .25),
  c(.1, .2, .1, .3, .3), c(.1, .1, .05, .2, .3), c(.05, .2, .2, .4, .4))
label <- function(s) paste(sub("^0", "", vapply(s, format, "")), collapse = "/")

timed <- function(f) {
  once <- function() {
    t <- proc.time()[["elapsed"]]
    value <<- f()
    proc.time()[["elapsed"]] - t
  }
  value <- NULL
  t <- once()
  if (t < 5) for (k in 1:2) t <- min(t, once())
  list(seconds = t, value = value)
}

cat(sprintf("strong / global search times, one thread (%d cores, shared; best of 3 under 5 s)\n",
            parallel::detectCores()))
cat(sprintf("%-18s %-8s %5s %9s %9s %6s %9s %9s %8s\n", "setting", "mode", "nmax",
            "global s", "strong s", "ratio", "EN glob", "EN strong", "fwer glob"))
for (s in settings) {
  for (mode in modes) {
    for (nmax in sizes) {
      run <- function(error) {
        f <- if (mode == "optimal") parashar_design else parashar_designs
        timed(function() f(alpha = s[1], beta = s[2], p0 = s[3], p1 = s[4], p2 = s[5],
                           nmax = nmax, nthreads = 1, progress = FALSE, error = error))
      }
      g <- run("global")
      st <- run("strong")
      best <- function(x) if (mode == "optimal") x else x$optimal
      cat(sprintf("%-18s %-8s %5d %9.3f %9.3f %6.2f %9.3f %9.3f %8.4f\n", label(s), mode, nmax,
                  g$seconds, st$seconds, st$seconds / g$seconds, best(g$value)$EN,
                  best(st$value)$EN, best(g$value)$fwer_strong))
    }
  }
}
