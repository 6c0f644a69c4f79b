# How the Parashar search's time follows its answer rather than the nmax
# typed: for five settings, the optimal and the frontier search on one thread
# at nmax 150, 300, 500 (and 1000 with TARNWICK_BENCH_LARGEST=1000), the
# ratio of the times at 500 and 150, the ratio optimal / frontier, the
# per-thread speed-up on 4 threads, t(1) / (4 t(4)), the search of a
# reference build at nmax 300 against this one, and the peak resident
# memory. Each search runs in a child R process of its own (its time is the
# .C call's alone, the best of 5 under a second and of 3 under 5 s; its peak
# memory the child's), stopped after CAP seconds, on the first of the CPUs
# this process may use (a search of t threads on the first t): the cores of a
# shared machine differ in speed, by up to half on the one these figures
# were first taken on, and ratios of times taken on different cores say
# more about the cores than about the searches.
#   Rscript bench/growth.R NEW.so [REFERENCE.so]
#   TARNWICK_BENCH_CAP      seconds a search may take (default 300)
#   TARNWICK_BENCH_LARGEST  the largest nmax of the growth table (default 500)
#   TARNWICK_BENCH_THREADS  0: no table of threads (default 1)
args <- commandArgs(TRUE)
if (length(args) < 1L) stop("usage: growth.R NEW.so [REFERENCE.so]")
new_lib <- normalizePath(args[1])
ref_lib <- if (length(args) >= 2L) normalizePath(args[2]) else NA_character_
cap <- as.numeric(Sys.getenv("TARNWICK_BENCH_CAP", "300"))
largest <- as.integer(Sys.getenv("TARNWICK_BENCH_LARGEST", "500"))
with_threads <- Sys.getenv("TARNWICK_BENCH_THREADS", "1") != "0"
cores <- parallel::detectCores()
# The CPUs this process may use, from its affinity list ("0-3,8").
allowed_cpus <- local({
  line <- grep("^Cpus_allowed_list", readLines("/proc/self/status"), value = TRUE)
  spans <- strsplit(strsplit(trimws(sub("^[^:]*:", "", line)), ",")[[1L]], "-")
  unlist(lapply(spans, function(r) { r <- as.integer(r); seq(r[1L], r[length(r)]) }))
})

settings <- list(
  c(.05, .1, .2, .4, .4), c(.05, .2, .3, .5, .5), c(.05, .1, .1, .25, .25),
  c(.1, .2, .1, .3, .3), c(.1, .1, .05, .2, .3))
extra <- list(c(.05, .2, .2, .35, .35), c(.05, .1, .2, .35, .35))
label <- function(s) paste(sub("^0", "", vapply(s, format, "")), collapse = "/")

# One search in a child process: its seconds (NA past the cap), the EN it
# found and the child's peak resident memory in MB.
child <- function(lib, s, nmax, frontier = FALSE, threads = 1L, part = 0L, parts = 1L) {
  rows <- if (frontier) nmax + 1L else 1L
  # Dparashar_search, which every build has.
  code <- sprintf(paste0(
    "dll <- dyn.load('%s', local = TRUE);",
    "sym <- getNativeSymbolInfo('Dparashar_search', dll);",
    "once <- function() { t <- proc.time()[['elapsed']];",
    "out <<- .C(sym, setting = c(%s, 0), control = c(%dL, %dL, 0L, %dL, %dL, %dL),",
    "  ints = integer(%dL * 10L), figures = double(%dL * 4L), keys = double(%dL * 2L),",
    "  found = integer(%dL), rows = %dL);",
    "proc.time()[['elapsed']] - t };",
    "t <- once(); if (t < 5) for (k in 1:(if (t < 1) 4 else 2)) t <- min(t, once());",
    "en <- matrix(out$figures, 4L)[4L, ]; en <- if (any(out$found == 1L)) min(en[out$found == 1L]) else NA;",
    "hwm <- grep('^VmHWM', readLines('/proc/self/status'), value = TRUE);",
    "cat(t, en, as.numeric(gsub('[^0-9]', '', hwm)) / 1024, '\\n')"),
    lib, paste(s, collapse = ", "), as.integer(nmax), as.integer(threads),
    as.integer(frontier), as.integer(part), as.integer(parts),
    rows, rows, rows, rows, rows)
  script <- tempfile(fileext = ".R")
  writeLines(code, script)
  on.exit(unlink(script))
  command <- c("timeout", cap, file.path(R.home("bin"), "Rscript"), script)
  if (length(allowed_cpus) >= threads)
    command <- c("taskset", "-c", paste(allowed_cpus[seq_len(threads)], collapse = ","), command)
  out <- suppressWarnings(system2(command[1L], command[-1L], stdout = TRUE, stderr = FALSE))
  v <- suppressWarnings(as.numeric(strsplit(trimws(tail(c("", out), 1L)), " +")[[1L]]))
  if (length(v) != 3L) return(c(seconds = NA, EN = NA, MB = NA))
  c(seconds = v[1L], EN = v[2L], MB = v[3L])
}
fmt <- function(x, digits = 2) ifelse(is.na(x), sprintf(">%g", cap), formatC(x, digits, format = "f"))
ratio <- function(a, b) ifelse(is.na(a) | is.na(b), "-", formatC(a / b, 2, format = "f"))

cat(sprintf(paste("Parashar search growth, one thread (%d cores, shared; best of 5 under 1 s,",
                  "of 3 under 5 s; cap %g s)\n"),
            cores, cap))
sizes <- c(150L, 300L, 500L, if (largest >= 1000L) 1000L)
grid <- list()
cat(sprintf("%-18s %-8s %s %10s\n", "setting", "mode",
            paste(sprintf("%9s", paste0("n", sizes)), collapse = " "), "500/150"))
for (s in settings) {
  for (mode in c("optimal", "frontier")) {
    t <- sapply(sizes, function(n) child(new_lib, s, n, mode == "frontier")[["seconds"]])
    grid[[paste(label(s), mode)]] <- t
    cat(sprintf("%-18s %-8s %s %10s\n", label(s), mode,
                paste(sprintf("%9s", fmt(t)), collapse = " "), ratio(t[3L], t[1L])))
  }
}
cat("\nOptimal / frontier, one thread\n")
cat(sprintf("%-18s %s\n", "setting", paste(sprintf("%7s", paste0("n", sizes)), collapse = " ")))
for (s in settings) {
  o <- grid[[paste(label(s), "optimal")]]
  f <- grid[[paste(label(s), "frontier")]]
  cat(sprintf("%-18s %s\n", label(s), paste(sprintf("%7s", ratio(o, f)), collapse = " ")))
}

if (with_threads) {
  cat("\nPer-thread speed-up on 4 threads, t(1) / (4 t(4))\n")
  cat(sprintf("%-18s %-8s %s\n", "setting", "mode",
              paste(sprintf("%19s", paste0("n", c(150, 300, 500), " t1/t4 s")), collapse = " ")))
  for (s in c(settings, extra)) {
    for (mode in c("optimal", "frontier")) {
      cells <- sapply(c(150L, 300L, 500L), function(n) {
        t1 <- grid[[paste(label(s), mode)]][match(n, sizes)]
        if (is.null(t1)) t1 <- child(new_lib, s, n, mode == "frontier")[["seconds"]]
        t4 <- child(new_lib, s, n, mode == "frontier", 4L)[["seconds"]]
        sprintf("%5s (%s/%s)", ratio(t1, 4 * t4), fmt(t1, 1), fmt(t4, 1))
      })
      cat(sprintf("%-18s %-8s %s\n", label(s), mode, paste(sprintf("%19s", cells), collapse = " ")))
    }
  }
}

if (!is.na(ref_lib)) {
  cat("\nReference build against this one at nmax 300, one thread\n")
  cat(sprintf("%-18s %-8s %11s %9s %9s %s\n", "setting", "mode", "reference s", "new s",
              "speed-up", "same EN"))
  for (s in settings) {
    for (mode in c("optimal", "frontier")) {
      r <- child(ref_lib, s, 300L, mode == "frontier")
      n <- child(new_lib, s, 300L, mode == "frontier")
      same <- if (is.na(r[["EN"]]) || is.na(n[["EN"]])) "-" else
        if (identical(r[["EN"]], n[["EN"]])) "yes" else "NO"
      cat(sprintf("%-18s %-8s %11s %9s %9s %s\n", label(s), mode, fmt(r[["seconds"]]),
                  fmt(n[["seconds"]]), ratio(r[["seconds"]], n[["seconds"]]), same))
    }
  }
}

cat("\nParts, one thread each: the whole search against its k parts (the longest part is",
    "\nthe time on k workers; their sum, the time of the parts one after another), as",
    "\nparashar_design(parts = k) runs them: each part runs its own share of the smaller",
    "\nsearches. A search under 5 s is measured in 3 rounds of the whole and every part,",
    "\nthe best of each kept\n")
cat(sprintf("%-18s %-8s %5s %9s %6s %11s %9s %9s\n", "setting", "mode", "nmax", "whole s", "k",
            "longest s", "sum s", "speed-up"))
# The first setting, whose searches take about a second, and one whose
# frontier takes about 20 s (no design of 150 patients meets its limits).
split_cases <- list(list(s = settings[[1L]], n = 300L), list(s = settings[[1L]], n = 500L),
                    list(s = extra[[2L]], n = 300L))
for (case in split_cases) {
  n <- case$n
  for (mode in c("optimal", "frontier")) {
    frontier <- mode == "frontier"
    whole <- Inf
    parts <- list(`2` = rep(Inf, 2L), `4` = rep(Inf, 4L))
    for (round in 1:3) {
      w <- child(new_lib, case$s, n, frontier)[["seconds"]]
      whole <- min(whole, w)
      for (k in c(2L, 4L)) {
        t <- sapply(seq_len(k) - 1L, function(i)
          child(new_lib, case$s, n, frontier, 1L, i, k)[["seconds"]])
        parts[[as.character(k)]] <- pmin(parts[[as.character(k)]], t)
      }
      if (is.na(whole) || whole >= 5) break
    }
    for (k in c(2L, 4L)) {
      t <- parts[[as.character(k)]]
      cat(sprintf("%-18s %-8s %5d %9s %6d %11s %9s %9s\n", label(case$s), mode, n,
                  fmt(whole), k, fmt(max(t)), fmt(sum(t)), ratio(whole, max(t))))
    }
  }
}

cat("\nPeak resident memory of the child process (MB), .05/.1/.2/.4/.4 optimal\n")
for (n in unique(c(300L, largest))) {
  for (threads in c(1L, cores)) {
    m <- child(new_lib, settings[[1L]], n, FALSE, threads)
    cat(sprintf("nmax %4d, %2d threads: %s MB (%s s)\n", n, threads,
                if (is.na(m[["MB"]])) "-" else formatC(m[["MB"]], 0, format = "f"),
                fmt(m[["seconds"]])))
  }
}
