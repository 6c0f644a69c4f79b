library(tarnwick)
threads <- parallel::detectCores()

cat("Parashar design: alpha 0.1, beta 0.2, p0 0.1, p1 = p2 = 0.3, nmax 60\n")
time <- system.time(
  p <- dparashar_raw(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                     nmax = 60, nthreads = threads))[["elapsed"]]
str(p[7:20])
cat(sprintf("searched in %.2f s on %d threads\n\n", time, threads))

cat("Jones design: alpha 0.1, beta 0.2, p0 0.1, p1 = p2 = 0.3, prop2 0.5,\n",
    "nmax 60, stage 1 of 15 + 15 patients with boundaries 2 and 2\n", sep = "")
j <- djones_raw(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                prop2 = 0.5, nmax = 60, r11 = 2, r21 = 2, n11 = 15, n21 = 15,
                nthreads = threads)
str(j[12:20])
