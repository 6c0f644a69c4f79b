# What the search functions share: running one native search (whole, or in
# parts under the user's future plan), merging parts, and turning what the
# search kept into design objects.

# How a search shows its progress: 0 not at all, 1 a bar redrawn in place
# (a terminal or an IDE's console), 2 plain lines (a log, a pipe, a child
# process).
progress_code <- function(progress) {
  if (!progress) return(0L)
  style <- getOption("tarnwick.progress_style")
  if (identical(style, "bar")) return(1L)
  if (identical(style, "lines")) return(2L)
  if (interactive() || isatty(stdout())) 1L else 2L
}

# The setting and stage-1 vectors of the native search for checked inputs.
native_setting <- function(family, inputs) {
  bound <- if (is.na(inputs$EN)) 0 else inputs$EN
  if (family == "Jones") {
    list(setting = c(inputs$alpha, inputs$beta, inputs$p0, inputs$p1, inputs$p2,
                     inputs$prop2, bound),
         stage1 = c(inputs$r11, inputs$r21, inputs$n11, inputs$n21))
  } else {
    list(setting = c(inputs$alpha, inputs$beta, inputs$p0, inputs$p1, inputs$p2,
                     bound),
         stage1 = integer())
  }
}

# Runs the search of `family` for checked `inputs` and returns what it kept:
# one row (the best design) or, with `per_size`, one row for every largest
# total 0 .. nmax. With parts > 1 the outer loop is split into that many
# ranges of about equal work, each searched by a future under the current
# plan with `worker_threads` threads (NULL: what the worker has), and the
# parts are merged by the rule the search applies under its lock. When a
# part fails, no further part starts and the search ends with an error that
# names the part (see part_failure()).
run_family_search <- function(family, inputs, per_size, progress, parts,
                              worker_threads) {
  native <- native_setting(family, inputs)
  rows <- if (per_size) inputs$nmax + 1L else 1L
  control <- function(threads, progress, part, parts) {
    c(inputs$nmax, threads, progress, as.integer(per_size), part, parts)
  }
  if (parts == 1L) {
    return(search_raw(family, native$setting, native$stage1,
                      control(inputs$nthreads, progress_code(progress), 0L, 1L),
                      rows))
  }
  need_package("future", "to search in parts")
  native$setting <- with_pilot_bound(family, inputs, native$setting, per_size)
  run_parts <- function(tick) {
    kept <- vector("list", parts)
    failed <- NULL
    finish <- function(k, value, error, launched) {
      if (!is.null(failed)) return(NULL)
      if (is.null(error)) {
        kept[[k]] <<- value
        tick()
        return(NULL)
      }
      failed <<- list(part = k, error = error, launched = launched)
      # A worker that died takes its part with it, and the plan has lost a
      # worker that future does not replace: the other parts are stopped at
      # once rather than left computing what no one will collect. After any
      # other failure their workers are sound, so the parts are waited for.
      if (inherits(error, "FutureError")) "end" else "stop"
    }
    job <- list(family = family, setting = native$setting,
                stage1 = native$stage1, nmax = inputs$nmax,
                per_size = per_size, parts = parts, rows = rows,
                threads = worker_threads)
    run_futures(seq_len(parts), function(k) {
      future::future(search_part(job, k - 1L),
                     globals = list(search_part = search_part, job = job,
                                    k = k),
                     packages = "tarnwick",
                     label = sprintf("tarnwick-part-%d-of-%d", k, parts))
    }, finish)
    if (!is.null(failed)) stop(part_failure(failed, parts))
    kept
  }
  kept <- if (progress && requireNamespace("progressr", quietly = TRUE)) {
    progressr::with_progress({
      tick <- progressr::progressor(steps = parts)
      run_parts(function() tick())
    })
  } else {
    run_parts(function() NULL)
  }
  merge_parts(kept)
}

# One part of the search `job` (`part` counts from 0), run where the plan
# puts it, with `job$threads` threads (NULL: what the worker has).
search_part <- function(job, part) {
  threads <- if (is.null(job$threads)) tarnwick_threads() else job$threads
  search_raw(job$family, job$setting, job$stage1,
             c(job$nmax, threads, 0L, as.integer(job$per_size), part,
               job$parts), job$rows)
}

# The error of a search in parts of which one part failed: which part, what
# happened to it and to the others, and what to do.
part_failure <- function(failed, parts) {
  e <- failed$error
  died <- c("tarnwick_worker_died", "tarnwick_part_failed")
  if (!failed$launched && is_dead_worker_launch(e)) {
    message <- sprintf(
      "The search in %d parts could not start part number %d: future sends new work to a worker of the plan that has died (%s). Set the future plan again (future::plan()) to start new workers, then search again.",
      parts, failed$part, future_reason(e))
    class <- died
  } else if (!failed$launched) {
    message <- sprintf("The search in %d parts could not start part number %d (%s).",
                       parts, failed$part, future_reason(e))
    class <- "tarnwick_part_failed"
  } else if (inherits(e, "FutureError")) {
    message <- sprintf(
      "The search in %d parts failed: the worker running part number %d died (%s). The parts still running were stopped by ending their workers (those on other machines were waited for); set the future plan again (future::plan()) if the backend does not restart its workers, then search again.",
      parts, failed$part, future_reason(e))
    class <- died
  } else {
    message <- sprintf("The search in %d parts failed in part number %d: %s",
                       parts, failed$part, conditionMessage(e))
    class <- "tarnwick_part_failed"
  }
  errorCondition(message, class = class, call = NULL)
}

# Each part of a split search prunes only against what it has found itself,
# and the parts without the optimum would find good designs late. The
# optimum of a smaller nmax is a design of every larger nmax, so its EN is an
# exact starting bound: the optimum's EN is at most it, and designs of equal
# EN still replace it, so ties go as in one search. It costs a small
# search here first. A frontier keeps designs of every size, whose EN may
# well exceed it, so it starts without one.
with_pilot_bound <- function(family, inputs, setting, per_size) {
  if (per_size) return(setting)
  last <- length(setting)
  # A quarter of nmax first, which costs little; half when that has no
  # design.
  for (pilot in unique(c(inputs$nmax %/% 4L, inputs$nmax %/% 2L))) {
    if (pilot < 1L) next
    if (family == "Jones" && inputs$n11 + inputs$n21 > pilot) next
    pilot_inputs <- inputs
    pilot_inputs$nmax <- pilot
    kept <- search_raw(family, setting, native_setting(family, pilot_inputs)$stage1,
                       c(pilot, inputs$nthreads, 0L, 0L, 0L, 1L), 1L)
    if (kept$found[1L]) {
      found <- kept$figures[1L, "EN"]
      if (setting[last] <= 0 || found < setting[last]) setting[last] <- found
      break
    }
  }
  setting
}

# The parts of one search merged row by row: the smallest EN wins, and at
# equal EN the design met later in the one-thread order (the larger key:
# outer index, then offer count).
merge_parts <- function(parts) {
  merged <- parts[[1L]]
  for (p in parts[-1L]) {
    for (r in which(p$found)) {
      take <- !merged$found[r] ||
        p$figures[r, "EN"] < merged$figures[r, "EN"] ||
        (p$figures[r, "EN"] == merged$figures[r, "EN"] &&
           key_after(p$keys[r, ], merged$keys[r, ]))
      if (take) {
        merged$found[r] <- TRUE
        merged$ints[r, ] <- p$ints[r, ]
        merged$figures[r, ] <- p$figures[r, ]
        merged$keys[r, ] <- p$keys[r, ]
      }
    }
  }
  merged
}

key_after <- function(a, b) a[1L] > b[1L] || (a[1L] == b[1L] && a[2L] > b[2L])

# Stops with an error naming a suggested package that is not installed.
need_package <- function(package, what) {
  if (!requireNamespace(package, quietly = TRUE)) {
    stop(errorCondition(sprintf(
      "The R package %s is needed %s; install it (Debian: r-cran-%s).",
      package, what, tolower(package)),
      class = "tarnwick_missing_package", call = NULL))
  }
}

# The names of a family's design integers, in the order of the native rows.
design_int_names <- function(family) {
  if (family == "Jones") c("n2both", "r1", "r2", "n22s", "r2s")
  else c("r11", "r21", "n11", "n21", "r2s", "N2s", "r1", "r2", "N1", "N2")
}

# The design object of row `r` of what a search kept (not found when the
# row holds none).
design_of_row <- function(family, kept, r, inputs) {
  found <- kept$found[r]
  out <- as.list(if (found) kept$ints[r, ] else rep(not_written, ncol(kept$ints)))
  names(out) <- design_int_names(family)
  figures <- as.list(kept$figures[r, ])
  out <- c(out, figures)
  if (family == "Jones") new_jones_design(out, inputs) else
    new_parashar_design(out, inputs)
}

# What a search that ran nothing keeps: `rows` rows, none found.
nothing_kept <- function(family, rows) {
  nints <- length(design_int_names(family))
  list(ints = matrix(not_written, nrow = rows, ncol = nints),
       figures = matrix(NA_real_, nrow = rows, ncol = 4L,
                        dimnames = list(NULL, c("typeI_error", "power", "PET", "EN"))),
       keys = matrix(-1, nrow = rows, ncol = 2L),
       found = rep(FALSE, rows))
}
