# Operating characteristics under a grid of scenarios of true rates (q1 for
# subgroup 1, q2 for subgroup 2), for designs whose largest trial Nmax is
# 300 patients, through the raw .C entry points Djones_scenarios and
# Dparashar_scenarios. Beside them, the same number of calls of the OC
# entry point (the calculators evaluated once per scenario, as a loop over
# the grid would), which the scenario entry points avoid by computing each
# subgroup's factors once per distinct rate. Then what a user meets: the
# 50 x 50 grid through jones_oc() and parashar_oc() with `grid = TRUE`
# (checks, the native call, the result), and plot() of it into a null
# device. Prints the best and the median of 20 runs (3 of the OC loop), in
# milliseconds, on one thread; the machine may be shared.
#   R_LIBS=build/lib Rscript bench/scenarios.R
library(tarnwick)

# Nmax = n11 + n21 + max(n12 + n22, n22s) = 300 (the designs of
# bench/inference.R).
designs <- list(
  Parashar = list(n11 = 60L, n21 = 60L, r11 = 8L, r21 = 8L, n12 = 90L,
                  n22 = 90L, r1 = 25L, r2 = 22L, n22s = 180L, r2s = 30L),
  Jones = list(n11 = 60L, n21 = 60L, r11 = 8L, r21 = 8L, n12 = 90L,
               n22 = 90L, r1 = 22L, r2 = 22L, n22s = 180L, r2s = 30L))

scenarios_call <- function(family, d, q1, q2) {
  k <- length(q1)
  out <- double(k)
  do.call(.C, c(list(paste0("D", tolower(family), "_scenarios")), d,
                list(k = k, q1 = as.double(q1), q2 = as.double(q2),
                     prob_active1 = out, prob_active2 = out,
                     prob_active2_only = out, prob_any = out, PET = out,
                     prob_both = out, prob_alone = out, EN = out,
                     PACKAGE = "tarnwick")))
}

oc_loop <- function(family, d, q1, q2) {
  entry <- paste0("D", tolower(family), "_oc")
  for (i in seq_along(q1)) {
    do.call(.C, c(list(entry, p0 = q1[i], p1 = q1[i], p2 = q2[i]), d,
                  list(typeI_error = 0, power = 0, power1 = 0, power2 = 0,
                       PET = 0, EN = 0, prob_both = 0, prob_alone = 0,
                       PACKAGE = "tarnwick")))
  }
}

# Sys.time() rather than system.time(), whose clock ticks in milliseconds.
timed <- function(f, runs) {
  times <- vapply(seq_len(runs), function(i) {
    start <- Sys.time()
    f()
    as.numeric(difftime(Sys.time(), start, units = "secs"))
  }, 0)
  c(best = min(times), median = stats::median(times))
}

rows <- list()
for (family in names(designs)) {
  d <- designs[[family]]
  for (side in c(50L, 200L)) {
    rates <- seq(0, 1, length.out = side)
    grid <- expand.grid(q1 = rates, q2 = rates)
    t <- timed(function() scenarios_call(family, d, grid$q1, grid$q2), 20)
    rows[[length(rows) + 1]] <- data.frame(
      case = sprintf("%s, %d x %d grid, scenario entry", family, side, side),
      scenarios = nrow(grid), best_s = t[["best"]], median_s = t[["median"]])
  }
  grid <- expand.grid(q1 = seq(0, 1, length.out = 50),
                      q2 = seq(0, 1, length.out = 50))
  t <- timed(function() oc_loop(family, d, grid$q1, grid$q2), 3)
  rows[[length(rows) + 1]] <- data.frame(
    case = sprintf("%s, 50 x 50 grid, one OC call per scenario", family),
    scenarios = nrow(grid), best_s = t[["best"]], median_s = t[["median"]])
}
# The same designs through the R functions, in their own integers.
oc_calls <- list(
  Parashar = function(rates) parashar_oc(
    p0 = 0.1, p1 = rates, p2 = rates, grid = TRUE, n11 = 60, n21 = 60, r11 = 8,
    r21 = 8, N1 = 150, N2 = 150, r1 = 25, r2 = 22, N2s = 240, r2s = 30),
  Jones = function(rates) jones_oc(
    p0 = 0.1, p1 = rates, p2 = rates, grid = TRUE, n11 = 60, n21 = 60, r11 = 8,
    r21 = 8, n12 = 90, n22 = 90, r1 = 22, r2 = 22, n22s = 180, r2s = 30))
rates <- seq(0, 1, length.out = 50)
for (family in names(oc_calls)) {
  t <- timed(function() oc_calls[[family]](rates), 20)
  rows[[length(rows) + 1]] <- data.frame(
    case = sprintf("%s, 50 x 50 grid, %s_oc(grid = TRUE)", family, tolower(family)),
    scenarios = 2500L, best_s = t[["best"]], median_s = t[["median"]])
  g <- oc_calls[[family]](rates)
  t <- timed(function() {
    grDevices::pdf(NULL)
    on.exit(grDevices::dev.off())
    plot(g)
  }, 20)
  rows[[length(rows) + 1]] <- data.frame(
    case = sprintf("%s, 50 x 50 grid, plot() of it", family),
    scenarios = 2500L, best_s = t[["best"]], median_s = t[["median"]])
}
table <- do.call(rbind, rows)
cat(sprintf("Scenario grids, Nmax 300 (%d cores, %s)\n",
            parallel::detectCores(), format(Sys.Date())))
table$best_ms <- signif(1000 * table$best_s, 3)
table$median_ms <- signif(1000 * table$median_s, 3)
print(table[c("case", "scenarios", "best_ms", "median_ms")], row.names = FALSE)
