# The Parashar search for settings whose answers are large (small effects),
# a reference build against this one, side by side: for each nmax, setting
# and mode (optimal, frontier) the two searches run at once, each in a child
# R process of its own on a CPU of its own (the first two this process may
# use), so that both meet the same load of a shared machine. Printed: the
# optimum's Nmax, each build's seconds (the .C call's alone, the best of 3
# under 5 s; past the cap, ">cap"), the speed-up, and whether both wrote the
# same integers and bit-identical figures; then, per build and mode, the
# exponent b of time ~ Nmax^b fitted over the optimums of 100 to 400
# patients that the build found within the cap. Then, for the new build
# alone: the per-thread speed-up t(1) / (k t(k)) of each search on k
# threads (on the first k CPUs; at most 1.5 is the goal), and the peak
# memory of each optimal search at nmax 1000 on one thread (the child's
# maximum resident set, from /usr/bin/time -v, R included).
#   Rscript bench/large_answers.R NEW.so REFERENCE.so
#   TARNWICK_BENCH_CAP      seconds a search may take (default 120)
#   TARNWICK_BENCH_NMAX     the nmax of every search, or several separated
#                           by commas (default 300,500)
#   TARNWICK_BENCH_THREADS  k of the per-thread speed-up (default 3; 0: none)
#   TARNWICK_BENCH_MEMORY   the nmax of the memory runs (default 1000; 0: none)
# Pin it to the CPUs it may use, e.g. taskset -c 10-13 Rscript ...
args <- commandArgs(TRUE)
if (length(args) < 2L) stop("usage: large_answers.R NEW.so REFERENCE.so")
new_lib <- normalizePath(args[1])
ref_lib <- normalizePath(args[2])
cap <- as.numeric(Sys.getenv("TARNWICK_BENCH_CAP", "120"))
nmaxes <- as.integer(strsplit(Sys.getenv("TARNWICK_BENCH_NMAX", "300,500"), ",")[[1L]])
threads <- as.integer(Sys.getenv("TARNWICK_BENCH_THREADS", "3"))
memory_nmax <- as.integer(Sys.getenv("TARNWICK_BENCH_MEMORY", "1000"))
nmax <- nmaxes[1L]
allowed_cpus <- local({
  line <- grep("^Cpus_allowed_list", readLines("/proc/self/status"), value = TRUE)
  spans <- strsplit(strsplit(trimws(sub("^[^:]*:", "", line)), ",")[[1L]], "-")
  unlist(lapply(spans, function(r) { r <- as.integer(r); seq(r[1L], r[length(r)]) }))
})
if (length(allowed_cpus) < 2L) stop("needs two CPUs")

settings <- list(
  c(.025, .1, .05, .2, .2), c(.025, .1, .3, .5, .5), c(.05, .2, .2, .5, .32),
  c(.05, .1, .6, .75, .75), c(.05, .2, .2, .3, .3), c(.05, .1, .3, .42, .42),
  c(.025, .1, .3, .4, .4), c(.05, .2, .6, .72, .72), c(.05, .1, .4, .55, .55))
label <- function(s) paste(sub("^0", "", vapply(s, format, "")), collapse = "/")

# The command of one search in a child process on the CPUs `cpu` (a list
# for taskset) with `threads` threads; it prints its seconds, then every
# written integer and figure (figures in hexadecimal, bit for bit).
child_command <- function(lib, s, frontier, cpu, threads = 1L, memory = FALSE) {
  rows <- if (frontier) nmax + 1L else 1L
  code <- sprintf(paste0(
    "dll <- dyn.load('%s', local = TRUE);",
    "sym <- getNativeSymbolInfo('Dparashar_search', dll);",
    "once <- function() { t <- proc.time()[['elapsed']];",
    "out <<- .C(sym, setting = c(%s, 0), control = c(%dL, %dL, 0L, %dL, 0L, 1L),",
    "  ints = integer(%dL * 10L), figures = double(%dL * 4L), keys = double(%dL * 2L),",
    "  found = integer(%dL), rows = %dL);",
    "proc.time()[['elapsed']] - t };",
    "t <- once(); if (t < 5 && !%s) for (k in 1:2) t <- min(t, once());",
    "f <- out$found == 1L; ints <- matrix(out$ints, 10L)[, f, drop = FALSE];",
    "figs <- matrix(out$figures, 4L)[, f, drop = FALSE];",
    "nm <- if (any(f)) { en <- figs[4L, ]; d <- which.min(en); max(ints[9L, d] + ints[10L, d], ints[3L, d] + ints[6L, d]) } else NA;",
    "cat(t, nm, paste(ints, collapse = ','), paste(sprintf('%%a', figs), collapse = ','), '\\n')"),
    lib, paste(s, collapse = ", "), as.integer(nmax), as.integer(threads),
    as.integer(frontier), rows, rows, rows, rows, rows, if (memory) "TRUE" else "FALSE")
  script <- tempfile(fileext = ".R")
  writeLines(code, script)
  timed <- if (memory) c("/usr/bin/time", "-v") else character()
  c("taskset", "-c", paste(cpu, collapse = ","), timed, "timeout", cap,
    file.path(R.home("bin"), "Rscript"), script)
}

# One search of the new build alone; its seconds (NA past the cap) and, with
# memory = TRUE, its peak resident set in MiB.
alone <- function(s, frontier, cpus, threads, memory = FALSE) {
  out <- tempfile()
  err <- tempfile()
  cmd <- child_command(new_lib, s, frontier, cpus, threads, memory)
  system2(cmd[1L], cmd[-1L], stdout = out, stderr = err)
  line <- readLines(out, warn = FALSE)
  v <- strsplit(trimws(tail(c("", line), 1L)), " +")[[1L]]
  seconds <- if (length(v) >= 2L) as.numeric(v[1L]) else NA
  rss <- grep("Maximum resident set size", readLines(err, warn = FALSE), value = TRUE)
  mib <- if (length(rss)) as.numeric(sub(".*: *", "", rss[1L])) / 1024 else NA
  list(seconds = seconds, mib = mib)
}

# Both builds' searches of one setting and mode at once.
side_by_side <- function(s, frontier) {
  outs <- c(tempfile(), tempfile())
  libs <- c(ref_lib, new_lib)
  for (k in 1:2) {
    cmd <- child_command(libs[k], s, frontier, allowed_cpus[k])
    system2(cmd[1L], cmd[-1L], stdout = outs[k], stderr = FALSE, wait = FALSE)
  }
  # Each child writes its one line when it ends, or nothing past the cap.
  deadline <- Sys.time() + cap + 30
  while (Sys.time() < deadline) {
    done <- vapply(outs, function(o) file.exists(o) && length(readLines(o, warn = FALSE)) > 0, TRUE)
    if (all(done)) break
    Sys.sleep(0.5)
  }
  lapply(outs, function(o) {
    line <- if (file.exists(o)) readLines(o, warn = FALSE) else character()
    v <- strsplit(trimws(tail(c("", line), 1L)), " +")[[1L]]
    if (length(v) < 2L) return(list(seconds = NA, Nmax = NA, written = NA))
    list(seconds = as.numeric(v[1L]), Nmax = suppressWarnings(as.integer(v[2L])),
         written = paste(v[-(1:2)], collapse = " "))
  })
}

fmt <- function(x) ifelse(is.na(x), sprintf(">%g", cap), formatC(x, 2, format = "f"))
one_thread <- list()
for (nmax in nmaxes) {
cat(sprintf("Parashar search at nmax %d, one thread, reference and new side by side on CPUs %d and %d (cap %g s)\n",
            nmax, allowed_cpus[1L], allowed_cpus[2L], cap))
cat(sprintf("%-20s %-8s %5s %11s %9s %9s %s\n", "setting", "mode", "Nmax", "reference s",
            "new s", "speed-up", "same"))
fit <- list()
for (s in settings) {
  for (mode in c("optimal", "frontier")) {
    r <- side_by_side(s, mode == "frontier")
    one_thread[[paste(nmax, label(s), mode)]] <- r[[2L]]$seconds
    fit[[length(fit) + 1L]] <- data.frame(mode = mode, Nmax = r[[2L]]$Nmax,
                                          reference = r[[1L]]$seconds, new = r[[2L]]$seconds)
    same <- if (is.na(r[[1L]]$seconds) || is.na(r[[2L]]$seconds)) "-" else
      if (identical(r[[1L]]$written, r[[2L]]$written)) "yes" else "NO"
    nm <- if (!is.na(r[[2L]]$seconds)) r[[2L]]$Nmax else r[[1L]]$Nmax
    cat(sprintf("%-20s %-8s %5s %11s %9s %9s %s\n", label(s), mode,
                if (is.na(nm)) "-" else nm, fmt(r[[1L]]$seconds), fmt(r[[2L]]$seconds),
                if (anyNA(c(r[[1L]]$seconds, r[[2L]]$seconds))) "-" else
                  formatC(r[[1L]]$seconds / r[[2L]]$seconds, 2, format = "f"), same))
  }
}

fit <- do.call(rbind, fit)
cat(sprintf("\nGrowth of time with the answer's Nmax (100 to 400) at nmax %d, time ~ Nmax^b\n", nmax))
for (mode in c("optimal", "frontier")) {
  d <- fit[fit$mode == mode & !is.na(fit$Nmax) & fit$Nmax >= 100 & fit$Nmax <= 400, ]
  for (build in c("reference", "new")) {
    ok <- !is.na(d[[build]]) & d[[build]] > 0
    b <- if (sum(ok) >= 3L && length(unique(d$Nmax[ok])) >= 2L)
      formatC(coef(lm(log(d[[build]][ok]) ~ log(d$Nmax[ok])))[[2L]], 1, format = "f") else "-"
    cat(sprintf("%-8s %-9s b = %s over %d settings\n", mode, build, b, sum(ok)))
  }
}
cat("\n")
}

if (threads > 1L && length(allowed_cpus) >= threads) {
  cpus <- allowed_cpus[seq_len(threads)]
  cat(sprintf("New build on %d threads (CPUs %s): per-thread speed-up t(1) / (%d t(%d)), goal at most 1.5\n",
              threads, paste(cpus, collapse = ","), threads, threads))
  cat(sprintf("%-5s %-20s %-8s %9s %9s %9s\n", "nmax", "setting", "mode", "1 s",
              sprintf("%d s", threads), "per-thread"))
  for (nmax in nmaxes) for (s in settings) for (mode in c("optimal", "frontier")) {
    t1 <- one_thread[[paste(nmax, label(s), mode)]]
    if (is.null(t1) || is.na(t1)) next
    tk <- alone(s, mode == "frontier", cpus, threads)$seconds
    cat(sprintf("%-5d %-20s %-8s %9s %9s %9s\n", nmax, label(s), mode, fmt(t1), fmt(tk),
                if (is.na(tk)) "-" else formatC(t1 / (threads * tk), 2, format = "f")))
  }
  cat("\n")
}

if (memory_nmax > 0L) {
  nmax <- memory_nmax
  cat(sprintf("New build, optimal search at nmax %d on one thread (CPU %d): peak memory of the child, goal at most 256 MB\n",
              nmax, allowed_cpus[1L]))
  cat(sprintf("%-20s %9s %9s\n", "setting", "s", "peak MiB"))
  for (s in settings) {
    r <- alone(s, FALSE, allowed_cpus[1L], 1L, memory = TRUE)
    cat(sprintf("%-20s %9s %9s\n", label(s), fmt(r$seconds),
                if (is.na(r$mib)) "-" else formatC(r$mib, 0, format = "f")))
  }
}
