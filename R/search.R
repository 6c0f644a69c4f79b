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

# The setting and stage-1 vectors of the native search for checked inputs:
# the family's rates and the bound (0 for none), its stage-1 integers, and
# the limits as the native search takes them after its options: a pair lo,
# hi per column of its rows (0 and the largest integer leave one open).
native_setting <- function(family, inputs) {
  bound <- if (is.na(inputs$EN)) 0 else inputs$EN
  columns <- c(family$integers, "n12", "n22", "n22s", "Nmax")
  pairs <- matrix(c(0L, .Machine$integer.max), nrow = 2L, ncol = length(columns))
  for (name in names(inputs$limits)) {
    pairs[, columns == name] <- inputs$limits[[name]]
  }
  # A stage-1 integer left to the search (NA) goes as -1. The error rule
  # follows the limits, so that every search of these inputs (whole, a
  # part, a pilot) carries it.
  stage1 <- as.integer(unlist(inputs[family$stage1]))
  stage1[is.na(stage1)] <- -1L
  list(setting = c(unlist(inputs[family$rates]), bound),
       stage1 = stage1,
       limits = c(as.integer(pairs), error_code(inputs$error)))
}

# Runs the search of `family` for checked `inputs` and returns what it kept:
# one row (the best design) or, with `per_size`, one row for every largest
# total 0 .. nmax. With parts > 1 the outer loop is split into that many
# shares of about equal work, each searched by a future under the current
# plan with `worker_threads` threads (NULL: what the worker has), and the
# parts are merged by the rule the search applies under its lock. When a
# part fails, no further part starts and the search ends with an error that
# names the part (see part_failure()).
run_family_search <- function(family, inputs, per_size, progress, parts,
                              worker_threads) {
  family <- family_of(family)
  rows <- if (per_size) inputs$nmax + 1L else 1L
  # No design has a largest total below the family's least: nothing to
  # search.
  if (family$least_total(inputs) > inputs$nmax) return(nothing_kept(family, rows))
  native <- native_setting(family, inputs)
  control <- function(threads, progress, part, parts) {
    c(inputs$nmax, threads, progress, as.integer(per_size), part, parts,
      native$limits)
  }
  if (parts == 1L) {
    return(search_raw(family$name, native$setting, native$stage1,
                      control(inputs$nthreads, progress_code(progress), 0L, 1L),
                      rows))
  }
  need_packages("future", "A search in parts")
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
      failed <<- list(part = k, error = error,
                      kind = failure_kind(error, launched))
      # A worker that died takes its part with it, and the plan has lost a
      # worker that future does not replace: the other parts are stopped at
      # once rather than left computing what no one will collect. After any
      # other failure their workers are sound, so the parts are waited for.
      if (inherits(error, "FutureError")) "end" else "stop"
    }
    job <- list(family = family$name, setting = native$setting,
                stage1 = native$stage1, limits = native$limits, nmax = inputs$nmax,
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
  # Without progressr the search runs without a bar.
  kept <- with_steps(parts, progress && requireNamespace("progressr",
                                                          quietly = TRUE),
                     run_parts)
  merge_raw(kept, per_size)
}

# One part of the search `job` (`part` counts from 0), run where the plan
# puts it, with `job$threads` threads (NULL: what the worker has).
search_part <- function(job, part) {
  threads <- if (is.null(job$threads)) tarnwick_threads() else job$threads
  search_raw(job$family, job$setting, job$stage1,
             c(job$nmax, threads, 0L, as.integer(job$per_size), part,
               job$parts, job$limits), job$rows)
}

# The error of a search in parts of which one part failed: which part, what
# happened to it and to the others, and what to do.
part_failure <- function(failed, parts) {
  e <- failed$error
  died <- c("tarnwick_worker_died", "tarnwick_part_failed")
  message <- switch(failed$kind,
    dead_plan = sprintf(
      "The search in %d parts could not start part number %d: future sends new work to a worker of the plan that has died (%s). Set the future plan again (future::plan()) to start new workers, then search again.",
      parts, failed$part, future_reason(e)),
    not_started = sprintf(
      "The search in %d parts could not start part number %d (%s).",
      parts, failed$part, future_reason(e)),
    worker_died = sprintf(
      "The search in %d parts failed: the worker running part number %d died (%s). The parts still running were stopped by ending their workers (those on other machines were waited for); set the future plan again (future::plan()) if the backend does not restart its workers, then search again.",
      parts, failed$part, future_reason(e)),
    failed = sprintf("The search in %d parts failed in part number %d: %s",
                     parts, failed$part, conditionMessage(e)))
  class <- if (failed$kind %in% c("dead_plan", "worker_died")) died else
    "tarnwick_part_failed"
  errorCondition(message, class = class, call = NULL)
}

# Each part of a split search prunes only against what it has found itself,
# and the parts without the optimum would find good designs late. A design
# of a smaller nmax, or of a few sizes only, is a design of the search, so
# the EN of the best one a small search finds is an exact starting bound:
# the optimum's EN is at most it, and designs of equal EN still replace it,
# so ties go as in one search. It costs a small search here first (the
# family's pilots, in turn, until one finds a design). Under limits the
# pilots search within the same limits too: what they find is then a
# candidate of the constrained search. A frontier keeps designs of every
# size, whose EN may well exceed it, so it starts without one.
with_pilot_bound <- function(family, inputs, setting, per_size) {
  if (per_size) return(setting)
  last <- length(setting)
  for (pilot in family$pilots(inputs$nmax)) {
    if (pilot$nmax < 1L || family$least_total(inputs) > pilot$nmax) next
    narrowed <- inputs
    for (name in names(pilot$limits)) {
      given <- if (is.null(inputs$limits[[name]])) c(0L, .Machine$integer.max)
               else inputs$limits[[name]]
      narrowed$limits[[name]] <- c(max(given[1L], pilot$limits[[name]][1L]),
                                   min(given[2L], pilot$limits[[name]][2L]))
    }
    if (any(vapply(narrowed$limits, function(l) l[1L] > l[2L], TRUE))) next
    native <- native_setting(family, narrowed)
    kept <- search_raw(family$name, setting, native$stage1,
                       c(pilot$nmax, inputs$nthreads, 0L, 0L, 0L, 1L, native$limits), 1L)
    if (kept$found[1L]) {
      found <- kept$figures[1L, "EN"]
      if (setting[last] <= 0 || found < setting[last]) setting[last] <- found
      break
    }
  }
  setting
}

# The design object of row `r` of what a search kept (not found when the
# row holds none).
design_of_row <- function(family, kept, r, inputs) {
  if (!kept$found[r]) return(new_design(family, NULL, inputs))
  new_design(family, kept$ints[r, ], inputs, kept$figures[r, ])
}

# A family's design object: the integers, sizes and Nmax of a native row
# (`row`, named; NULL when the search found none), its figures (`values`,
# named), and the inputs of the search, whose stage-1 integers, where
# given, are the design's.
new_design <- function(family, row, inputs, values = NULL) {
  found <- !is.null(row)
  if (!is.null(inputs$nthreads)) {
    inputs$nthreads <- threads_that_run(inputs$nthreads)
  }
  fields <- lapply(stats::setNames(family$fields, family$fields), function(n) {
    if (n %in% family$stage1 && !is.na(inputs[[n]])) inputs[[n]]
    else if (found) as.integer(row[[n]]) else NA_integer_
  })
  figures <- lapply(c(typeI_error = "typeI_error", power = "power",
                      PET = "PET", EN = "EN"),
                    function(n) if (found) as.double(values[[n]]) else NA_real_)
  figures <- c(figures, design_strong_error(family, fields, found, inputs$p0))
  structure(c(
    list(family = family$name, found = found),
    fields, figures,
    list(Nmax = if (found) as.integer(row[["Nmax"]]) else NA_integer_,
         inputs = inputs)
  ), class = family_class(family, "design"))
}

# What a search that ran nothing keeps: `rows` rows, none found.
nothing_kept <- function(family, rows) {
  columns <- c(family$integers, "n12", "n22", "n22s", "Nmax")
  list(ints = matrix(NA_integer_, nrow = rows, ncol = length(columns),
                     dimnames = list(NULL, columns)),
       figures = matrix(NA_real_, nrow = rows, ncol = 4L,
                        dimnames = list(NULL, c("typeI_error", "power", "PET", "EN"))),
       keys = matrix(NA_real_, nrow = rows, ncol = 2L),
       found = rep(FALSE, rows))
}

# Stops with an error naming the suggested packages that `what` needs and
# are not installed, with their Debian packages.
need_packages <- function(packages, what) {
  missing <- packages[!vapply(packages, requireNamespace, NA, quietly = TRUE)]
  if (length(missing)) {
    stop(errorCondition(sprintf(
      "%s needs the package%s %s: install %s.", what,
      if (length(missing) > 1L) "s" else "", paste(missing, collapse = " and "),
      paste0("r-cran-", tolower(missing), collapse = ", ")),
      class = "tarnwick_missing_package", call = NULL))
  }
}
