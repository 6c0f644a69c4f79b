library(tarnwick)

# The textbook setting: 10% response under the null, 30% under the
# alternative in both subgroups, at most 60 patients.
time <- system.time(
  design <- parashar_design(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3,
                            p2 = 0.3, nmax = 60)
)[["elapsed"]]
print(design)
cat(sprintf("\n(searched in %.2f s on %d threads)\n\n", time, tarnwick_threads()))

print(jones_design(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                   prop2 = 0.5, nmax = 60, r11 = 2, r21 = 2, n11 = 15,
                   n21 = 15))

# Every design between the minimax and the optimal one.
cat("\n")
print(parashar_designs(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                       nmax = 60))
