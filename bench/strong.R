# What the strong test costs a search: for the settings of bench/growth.R
# and those whose printed type I error hides a larger strong familywise
# error, the optimal and the frontier Parashar search on one thread at nmax
# 150 and 300 under error = "global" and "strong", each the best of 3 runs
# under 5 s, the ratio strong / global, the EN of both optima and the
# strong familywise error of the global one; then the same for the Jones
# search of the README's stage 1 (r11 = r21 = 2, n11 = n21 = 15, prop2 =
# 0.5) at two settings.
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

# The best of 3 runs of f() under 5 s; a run under 0.1 s is repeated in a
# loop of at least 0.1 s, and its time is the loop's over its count.
timed <- function(f) {
  value <- NULL
  once <- function(times) {
    t <- proc.time()[["elapsed"]]
    for (k in seq_len(times)) value <<- f()
    (proc.time()[["elapsed"]] - t) / times
  }
  t <- once(1L)
  times <- if (t < 0.1) ceiling(0.1 / max(t, 1e-4)) else 1L
  if (t < 5) t <- min(vapply(1:3, function(k) once(times), 0))
  list(seconds = t, value = value)
}

cat(sprintf("strong / global search times, one thread (%d cores, shared; best of 3 under 5 s,\n  those under 0.1 s in loops of 0.1 s)\n",
            parallel::detectCores()))
cat(sprintf("%-20s %-8s %5s %9s %9s %6s %9s %9s %8s\n", "setting", "mode", "nmax",
            "global s", "strong s", "ratio", "EN glob", "EN strong", "fwer glob"))
jones_stage1 <- list(prop2 = 0.5, r11 = 2, r21 = 2, n11 = 15, n21 = 15)
cases <- c(lapply(settings, function(s) list(family = "Parashar", s = s)),
           list(list(family = "Jones", s = c(.1, .2, .1, .3, .3)),
                list(family = "Jones", s = c(.05, .2, .1, .3, .3))))
for (case in cases) {
  s <- case$s
  for (mode in modes) {
    for (nmax in sizes) {
      run <- function(error) {
        f <- switch(paste(case$family, mode),
                    "Parashar optimal" = parashar_design,
                    "Parashar frontier" = parashar_designs,
                    "Jones optimal" = jones_design, "Jones frontier" = jones_designs)
        args <- c(list(alpha = s[1], beta = s[2], p0 = s[3], p1 = s[4], p2 = s[5],
                       nmax = nmax, nthreads = 1, progress = FALSE, error = error),
                  if (case$family == "Jones") jones_stage1)
        timed(function() do.call(f, args))
      }
      g <- run("global")
      st <- run("strong")
      best <- function(x) if (mode == "optimal") x else x$optimal
      cat(sprintf("%-20s %-8s %5d %9.4f %9.4f %6.2f %9.3f %9.3f %8.4f\n",
                  paste(if (case$family == "Jones") "J" else "P", label(s)), mode, nmax,
                  g$seconds, st$seconds, st$seconds / g$seconds, best(g$value)$EN,
                  best(st$value)$EN, best(g$value)$fwer_strong))
    }
  }
}
