# A scan of 16 Parashar settings on 1, 2 and 4 local worker processes
# (plan(multisession)), each search on one thread so that the workers, not
# the threads, make the speed-up. Prints the wall time of each scan, its
# speed-up over one worker and the searches' own total time, the best of two
# runs of each (the machine may be shared).
#   R_LIBS=build/lib Rscript bench/scan.R
library(tarnwick)
library(future)

settings <- expand.grid(alpha = c(0.1, 0.12), beta = 0.2, p0 = 0.1,
                        p1 = c(0.3, 0.32), p2 = c(0.3, 0.32),
                        nmax = c(70, 85))
workers <- c(1, 2, 4)

run <- function(n) {
  if (n == 1) {
    plan(sequential)
  } else {
    plan(multisession, workers = n)
    # Start the workers and load the package in each before timing.
    invisible(value(lapply(seq_len(n), function(k) future({
      loadNamespace("tarnwick")
      Sys.sleep(0.2)
    }))))
  }
  on.exit(plan(sequential))
  wall <- system.time(
    s <- parashar_scan(settings, nthreads = 1, progress = FALSE)
  )[["elapsed"]]
  list(wall = wall, searches = sum(s$seconds), table = s)
}

results <- lapply(workers, function(n) {
  runs <- list(run(n), run(n))
  runs[[which.min(vapply(runs, `[[`, 0, "wall"))]]
})
tables <- lapply(results, function(r) {
  x <- as.data.frame(r$table)
  x$seconds <- NULL
  x
})
same <- all(vapply(tables, identical, NA, tables[[1]]))
wall <- vapply(results, `[[`, 0, "wall")
searches <- vapply(results, `[[`, 0, "searches")

cat(sprintf("Scan of %d Parashar settings (alpha .1/.12, beta .2, p0 .1, p1 and p2 .3/.32, nmax 70/85), one thread per search\n",
            nrow(settings)))
cat(sprintf("each search %.2f to %.2f s on one worker; %d cores on this machine (%s)\n\n",
            min(results[[1]]$table$seconds), max(results[[1]]$table$seconds),
            parallel::detectCores(), format(Sys.Date())))
print(data.frame(
  workers = workers,
  `scan, s` = round(wall, 2),
  `speed-up` = round(wall[1] / wall, 2),
  `per worker` = round(wall[1] / wall / workers, 2),
  `searches, s` = round(searches, 2),
  check.names = FALSE), row.names = FALSE)
cat(sprintf("\nsame designs on every worker count: %s\n", same))

# One search split into parts on 4 workers against the same search in one
# process on one thread: the cost of splitting (each part prunes with its
# own bound only) and the wall time gained.
plan(multisession, workers = 4)
invisible(value(lapply(1:4, function(k) future(loadNamespace("tarnwick")))))
case <- list(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3, nmax = 200,
             nthreads = 1, progress = FALSE)
one <- system.time(whole <- do.call(parashar_design, case))[["elapsed"]]
cat("\nOne search in parts on 4 workers, one thread each (textbook, nmax 200)\n")
rows <- list()
for (parts in c(2, 4, 8)) {
  wall <- system.time(split <- do.call(parashar_design, c(case, parts = parts)))[["elapsed"]]
  rows[[length(rows) + 1]] <- data.frame(parts = parts, `one process, s` = round(one, 2),
                                         `in parts, s` = round(wall, 2),
                                         `speed-up` = round(one / wall, 2),
                                         `same design` = identical(split, whole),
                                         check.names = FALSE)
}
print(do.call(rbind, rows), row.names = FALSE)
plan(sequential)
