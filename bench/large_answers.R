# The Parashar search for settings whose answers are large (small effects),
# a reference build against this one, side by side: for each setting and
# mode (optimal, frontier) the two searches run at once, each in a child R
# process of its own on a CPU of its own (the first two this process may
# use), so that both meet the same load of a shared machine. Printed: the
# optimum's Nmax, each build's seconds (the .C call's alone, the best of 3
# under 5 s; past the cap, ">cap"), the speed-up, and whether both wrote the
# same integers and bit-identical figures; then, per build and mode, the
# exponent b of time ~ Nmax^b fitted over the optimums of 100 to 400
# patients that the build found within the cap.
#   Rscript bench/large_answers.R NEW.so REFERENCE.so
#   TARNWICK_BENCH_CAP   seconds a search may take (default 120)
#   TARNWICK_BENCH_NMAX  the nmax of every search (default 300)
args <- commandArgs(TRUE)
if (length(args) < 2L) stop("usage: large_answers.R NEW.so REFERENCE.so")
new_lib <- normalizePath(args[1])
ref_lib <- normalizePath(args[2])
cap <- as.numeric(Sys.getenv("TARNWICK_BENCH_CAP", "120"))
nmax <- as.integer(Sys.getenv("TARNWICK_BENCH_NMAX", "300"))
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

# The command of one search in a child process on one CPU; it prints its
# seconds, then every written integer and figure (figures in hexadecimal,
# bit for bit).
child_command <- function(lib, s, frontier, cpu) {
  rows <- if (frontier) nmax + 1L else 1L
  code <- sprintf(paste0(
    "dll <- dyn.load('%s', local = TRUE);",
    "sym <- getNativeSymbolInfo('Dparashar_search', dll);",
    "once <- function() { t <- proc.time()[['elapsed']];",
    "out <<- .C(sym, setting = c(%s, 0), control = c(%dL, 1L, 0L, %dL, 0L, 1L),",
    "  ints = integer(%dL * 10L), figures = double(%dL * 4L), keys = double(%dL * 2L),",
    "  found = integer(%dL), rows = %dL);",
    "proc.time()[['elapsed']] - t };",
    "t <- once(); if (t < 5) for (k in 1:2) t <- min(t, once());",
    "f <- out$found == 1L; ints <- matrix(out$ints, 10L)[, f, drop = FALSE];",
    "figs <- matrix(out$figures, 4L)[, f, drop = FALSE];",
    "nm <- if (any(f)) { en <- figs[4L, ]; d <- which.min(en); max(ints[9L, d] + ints[10L, d], ints[3L, d] + ints[6L, d]) } else NA;",
    "cat(t, nm, paste(ints, collapse = ','), paste(sprintf('%%a', figs), collapse = ','), '\\n')"),
    lib, paste(s, collapse = ", "), as.integer(nmax), as.integer(frontier),
    rows, rows, rows, rows, rows)
  script <- tempfile(fileext = ".R")
  writeLines(code, script)
  c("taskset", "-c", cpu, "timeout", cap, file.path(R.home("bin"), "Rscript"), script)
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
cat(sprintf("Parashar search at nmax %d, one thread, reference and new side by side on CPUs %d and %d (cap %g s)\n",
            nmax, allowed_cpus[1L], allowed_cpus[2L], cap))
cat(sprintf("%-20s %-8s %5s %11s %9s %9s %s\n", "setting", "mode", "Nmax", "reference s",
            "new s", "speed-up", "same"))
fit <- list()
for (s in settings) {
  for (mode in c("optimal", "frontier")) {
    r <- side_by_side(s, mode == "frontier")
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
cat("\nGrowth of time with the answer's Nmax (100 to 400), time ~ Nmax^b\n")
for (mode in c("optimal", "frontier")) {
  d <- fit[fit$mode == mode & !is.na(fit$Nmax) & fit$Nmax >= 100 & fit$Nmax <= 400, ]
  for (build in c("reference", "new")) {
    ok <- !is.na(d[[build]]) & d[[build]] > 0
    b <- if (sum(ok) >= 3L && length(unique(d$Nmax[ok])) >= 2L)
      formatC(coef(lm(log(d[[build]][ok]) ~ log(d$Nmax[ok])))[[2L]], 1, format = "f") else "-"
    cat(sprintf("%-8s %-9s b = %s over %d settings\n", mode, build, b, sum(ok)))
  }
}
