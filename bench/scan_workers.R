# A scan of 16 Parashar settings at nmax 300 on 4 future workers (one
# thread each, as a worker gets by default) against each setting searched
# alone on one thread: the scan should take at most about its longest
# setting, not stall on it while the other workers sit idle.
#   R_LIBS=build/lib Rscript bench/scan_workers.R
library(tarnwick)
settings <- expand.grid(alpha = c(0.05, 0.1), beta = c(0.1, 0.2), p0 = 0.2,
                        p1 = c(0.35, 0.4), p2 = c(0.35, 0.4), nmax = 300)
one <- vapply(seq_len(nrow(settings)), function(i) {
  s <- settings[i, ]
  system.time(parashar_design(alpha = s$alpha, beta = s$beta, p0 = s$p0, p1 = s$p1,
                              p2 = s$p2, nmax = s$nmax, nthreads = 1, progress = FALSE))[["elapsed"]]
}, 0)
future::plan(future::multisession, workers = 4)
invisible(parashar_scan(settings[1, ], progress = FALSE))  # workers started
scan <- system.time(parashar_scan(settings, progress = FALSE))[["elapsed"]]
cat(sprintf("16 settings, nmax 300, one thread each: longest %.2f s, sum %.2f s; scan on 4 workers %.2f s (%.2f x the longest)\n",
            max(one), sum(one), scan, scan / max(one)))
