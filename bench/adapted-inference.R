# Time of an adapted analysis (*_inference() with changed stage-2 sizes) of
# designs of Nmax 300, against the planned analysis of the same outcome.
# Run: R_LIBS=build/lib Rscript bench/adapted-inference.R
library(tarnwick)
jones <- data.frame(n11 = 40, n21 = 40, r11 = 8, r21 = 8, n12 = 110,
                    n22 = 110, r1 = 40, r2 = 40, n22s = 220, r2s = 70,
                    p0 = 0.2)
parashar <- data.frame(p0 = 0.2, r11 = 8, r21 = 8, n11 = 40, n21 = 40,
                       r2s = 70, N2s = 260, r1 = 40, r2 = 40, N1 = 150,
                       N2 = 150)
cases <- list(
  "Jones, both go on, n12 110 -> 140, n22 110 -> 80" = function(...)
    jones_inference(jones, x11 = 12, x21 = 11, x12 = 30, x22 = 20, ...),
  "Parashar, both go on, n12 110 -> 140, n22 110 -> 80" = function(...)
    parashar_inference(parashar, x11 = 12, x21 = 11, x12 = 30, x22 = 20, ...),
  "Jones, subgroup 2 alone, n22s 220 -> 240" = function(...)
    jones_inference(jones, x11 = 3, x21 = 11, x22s = 50, ...))
changes <- list(list(n12 = 140, n22 = 80), list(n12 = 140, n22 = 80),
                list(n22s = 240))
time_of <- function(f, reps = 20) {
  f()
  system.time(for (i in seq_len(reps)) f())[["elapsed"]] / reps
}
rows <- do.call(rbind, Map(function(name, f, change) {
  planned <- time_of(f)
  adapted <- time_of(function() do.call(f, change))
  data.frame(case = name, planned_s = signif(planned, 3),
             adapted_s = signif(adapted, 3), ratio = signif(adapted / planned, 3))
}, names(cases), cases, changes))
print(rows, row.names = FALSE)
cat(sprintf("cores of this machine: %d\n", parallel::detectCores()))
