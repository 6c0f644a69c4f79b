# The analysis of a finished trial: the table of every outcome (what a
# statistical analysis plan attaches) and the analysis of one observed
# trial, for designs whose largest trial Nmax is 300 patients. Prints the
# best and the median of 10 runs of each, in seconds, on one thread (the
# analysis is not parallel); the machine may be shared.
#   R_LIBS=build/lib Rscript bench/inference.R
library(tarnwick)

# Nmax = max(N1 + N2, n11 + n21 + n22s) = 300.
parashar <- list(p0 = 0.1, r11 = 8, r21 = 8, n11 = 60, n21 = 60, r2s = 30,
                 N2s = 240, r1 = 25, r2 = 22, N1 = 150, N2 = 150)
# Nmax = n11 + n21 + max(n12 + n22, n22s) = 300.
jones <- list(p0 = 0.1, n11 = 60, n21 = 60, r11 = 8, r21 = 8, n12 = 90,
              n22 = 90, r1 = 22, r2 = 22, n22s = 180, r2s = 30)

cases <- list(
  list(case = "Parashar, every outcome", fun = parashar_inference,
       args = parashar),
  list(case = "Parashar, one trial (both go on)", fun = parashar_inference,
       args = c(list(x11 = 12, x21 = 9, x12 = 14, x22 = 11), parashar)),
  list(case = "Jones, every outcome", fun = jones_inference, args = jones),
  list(case = "Jones, one trial (subgroup 2 alone)", fun = jones_inference,
       args = c(list(x11 = 5, x21 = 10, x22s = 19), jones)))

rows <- lapply(cases, function(k) {
  times <- vapply(1:10, function(i) {
    system.time(result <<- do.call(k$fun, k$args))[["elapsed"]]
  }, 0)
  data.frame(case = k$case, rows = nrow(as.data.frame(result)),
             best_s = min(times), median_s = stats::median(times))
})
table <- do.call(rbind, rows)
cat(sprintf("Inference after a trial, Nmax 300 (%d cores, %s)\n",
            parallel::detectCores(), format(Sys.Date())))
print(table, row.names = FALSE, digits = 3)
