# Searches under limits against the same searches without them: the limits
# cut the loops, so a constrained search should never take longer. Prints
# per case the best of three wall times of each and their ratio, on one
# thread and on four.
#   R_LIBS=build/lib Rscript bench/limits.R
library(tarnwick)

cases <- list(
  list(name = "Parashar optimal, n21 <= 15 and N2s <= 40", fun = parashar_design,
       args = list(alpha = 0.05, beta = 0.15, p0 = 0.2, p1 = 0.4, p2 = 0.4,
                   nmax = 150),
       limits = list(n21 = c(0, 15), N2s = c(0, 40))),
  list(name = "Parashar optimal, stage 1 fixed at 12 and 9", fun = parashar_design,
       args = list(alpha = 0.05, beta = 0.15, p0 = 0.2, p1 = 0.4, p2 = 0.4,
                   nmax = 150),
       limits = list(n11 = 12, n21 = 9)),
  list(name = "Parashar frontier, Nmax from 60", fun = parashar_designs,
       args = list(alpha = 0.05, beta = 0.15, p0 = 0.2, p1 = 0.4, p2 = 0.4,
                   nmax = 100),
       limits = list(Nmax = c(60, 100))),
  list(name = "Parashar frontier, r1 <= 20 and n12 <= 30", fun = parashar_designs,
       args = list(alpha = 0.05, beta = 0.15, p0 = 0.2, p1 = 0.4, p2 = 0.4,
                   nmax = 100),
       limits = list(r1 = c(0, 20), n12 = c(0, 30))),
  list(name = "Jones frontier, n22s <= 150", fun = jones_designs,
       args = list(alpha = 0.05, beta = 0.1, p0 = 0.1, p1 = 0.2, p2 = 0.2,
                   prop2 = 0.5, nmax = 1000, r11 = 5, r21 = 5, n11 = 40,
                   n21 = 40),
       limits = list(n22s = c(0, 150))),
  # No design has n22s <= 30 here: without a design found there is nothing
  # to prune against, and the shorter loops run to their end, while the
  # search without limits prunes against the designs it finds.
  list(name = "Jones frontier, n22s <= 30 (none fits)", fun = jones_designs,
       args = list(alpha = 0.05, beta = 0.1, p0 = 0.1, p1 = 0.2, p2 = 0.2,
                   prop2 = 0.5, nmax = 1000, r11 = 5, r21 = 5, n11 = 40,
                   n21 = 40),
       limits = list(n22s = c(0, 30))))

best_of <- function(expr_fun, runs = 3) {
  min(vapply(seq_len(runs), function(k) system.time(expr_fun())[["elapsed"]], 0))
}

cat(sprintf("%-46s %7s %9s %9s %6s\n", "case", "threads", "free s", "limited s",
            "ratio"))
for (case in cases) {
  for (threads in c(1, 4)) {
    run <- function(limits) {
      function() do.call(case$fun, c(case$args, list(nthreads = threads,
                                                     progress = FALSE,
                                                     limits = limits)))
    }
    free <- best_of(run(NULL))
    limited <- best_of(run(case$limits))
    cat(sprintf("%-46s %7d %9.3f %9.3f %6.2f\n", case$name, threads, free,
                limited, limited / free))
  }
}
