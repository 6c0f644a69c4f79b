# Times the main searches of two builds of the library in one process, each
# case in turns (before, after, before, ...), and prints the best time of
# each and their ratio, after / before: above 1 the later build is slower.
# Both are called through the search entry points every build has, with
# the same vectors, and must return the same designs.
#   Rscript bench/before_after.R BEFORE.so AFTER.so [ROUNDS]
args <- commandArgs(TRUE)
if (length(args) < 2L) stop("usage: before_after.R BEFORE.so AFTER.so [ROUNDS]")
before <- dyn.load(args[1], local = TRUE)
after <- dyn.load(args[2], local = TRUE)
rounds <- if (length(args) >= 3L) as.integer(args[3]) else 5L
cores <- parallel::detectCores()

parashar <- function(alpha, beta, p0, p1, p2, nmax, per_size = FALSE) {
  rows <- if (per_size) nmax + 1L else 1L
  list(entry = "Dparashar_search",
       args = list(setting = c(alpha, beta, p0, p1, p2, 0),
                   control = c(as.integer(nmax), 1L, 0L, as.integer(per_size), 0L, 1L),
                   ints = integer(rows * 10L), figures = double(rows * 4L),
                   keys = double(rows * 2L), found = integer(rows), rows = rows))
}
jones <- function(alpha, beta, p0, p1, p2, prop2, nmax, r11, r21, n11, n21) {
  list(entry = "Djones_search",
       args = list(setting = c(alpha, beta, p0, p1, p2, prop2, 0),
                   stage1 = as.integer(c(r11, r21, n11, n21)),
                   control = c(as.integer(nmax), 1L, 0L, 0L, 0L, 1L),
                   ints = integer(5L), figures = double(4L), keys = double(2L),
                   found = integer(1L), rows = 1L))
}
threaded <- function(case, threads) {
  case$args$control[2L] <- as.integer(threads)
  case
}

cases <- list(
  "Parashar textbook, nmax 100" = parashar(0.1, 0.2, 0.1, 0.3, 0.3, 100),
  "Parashar textbook, nmax 300" = parashar(0.1, 0.2, 0.1, 0.3, 0.3, 300),
  "Parashar .05/.1/.2/.4/.4, nmax 80" = parashar(0.05, 0.1, 0.2, 0.4, 0.4, 80),
  "Parashar .05/.1/.2/.4/.4, nmax 110" = parashar(0.05, 0.1, 0.2, 0.4, 0.4, 110),
  "Parashar textbook frontier, nmax 100" = parashar(0.1, 0.2, 0.1, 0.3, 0.3, 100, TRUE),
  "Jones textbook 15 + 15 (2, 2), nmax 1000" = jones(0.1, 0.2, 0.1, 0.3, 0.3, 0.5, 1000, 2, 2, 15, 15),
  "Jones .05/.1, p0 .2, 20 + 15 (4, 3), nmax 1000" = jones(0.05, 0.1, 0.2, 0.4, 0.45, 0.5, 1000, 4, 3, 20, 15),
  "Jones .05/.1, p0 .3, 20 + 20 (5, 5), nmax 1000" = jones(0.05, 0.1, 0.3, 0.4, 0.4, 0.5, 1000, 5, 5, 20, 20)
)
cases[[sprintf("Parashar textbook, nmax 300, %d threads", cores)]] <-
  threaded(cases[["Parashar textbook, nmax 300"]], cores)
# So short that the time is the frame's: the team, the region, the lock.
cases[[sprintf("Jones textbook, nmax 40, %d threads", cores)]] <-
  threaded(jones(0.1, 0.2, 0.1, 0.3, 0.3, 0.5, 40, 2, 2, 15, 15), cores)

# The time of one search (a mean over `reps` calls, for searches too short
# for the clock) and what it returned.
once <- function(dll, case, reps = 1L) {
  symbol <- getNativeSymbolInfo(case$entry, dll)
  start <- proc.time()[["elapsed"]]
  for (k in seq_len(reps)) out <- do.call(.C, c(list(symbol), case$args))
  list(seconds = (proc.time()[["elapsed"]] - start) / reps, out = out)
}

cat(sprintf("Before / after (best of %d, in turns; %d cores, shared)\n", rounds, cores))
cat(sprintf("%-48s %10s %10s %7s\n", "case", "before ms", "after ms", "ratio"))
ratios <- numeric()
for (name in names(cases)) {
  case <- cases[[name]]
  times <- c(before = Inf, after = Inf)
  # Enough calls per timing for a tenth of a second.
  first <- once(before, case)$seconds
  reps <- max(1L, as.integer(ceiling(0.1 / max(first, 1e-5))))
  for (k in seq_len(rounds)) {
    b <- once(before, case, reps)
    a <- once(after, case, reps)
    times <- pmin(times, c(b$seconds, a$seconds))
    # Keys count the offers of each thread, which depend on what the search
    # prunes (a better starting bound leaves fewer offers) and on when the
    # threads met the incumbent: the designs and figures are compared, the
    # keys are not.
    b$out$keys <- a$out$keys <- NULL
    if (!identical(b$out, a$out)) stop(sprintf("the builds differ on %s", name))
  }
  ratio <- times[["after"]] / times[["before"]]
  ratios[name] <- ratio
  cat(sprintf("%-48s %10.3f %10.3f %7.3f\n", name, 1000 * times[["before"]],
              1000 * times[["after"]], ratio))
}
cat(sprintf("geometric mean of the ratios: %.3f\n", exp(mean(log(ratios)))))
