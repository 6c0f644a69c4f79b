#' Scan many settings, on one machine or on a cluster
#'
#' Runs the search of a design family for every row of a table of settings
#' and collects the designs in one table. Where the searches run is your
#' choice, made with [future::plan()] before the call: sequentially in this
#' session (the default), on local worker processes (`plan(multisession)`),
#' on other machines, or as jobs of a scheduler such as Slurm through
#' future.batchtools. The scan never sets a plan itself.
#'
#' @section Settings:
#' `settings` has one row per setting and, as columns, the arguments of the
#' search: `alpha`, `beta`, `p0`, `p1`, `p2` and `nmax` for
#' [parashar_design()]; also `prop2`, `r11`, `r21`, `n11` and `n21` for
#' [jones_design()]. An optional column `EN` bounds the expected sample size
#' (`NA` in a row for no bound). [expand.grid()] makes a grid of settings.
#' Every value of every row is checked before any search starts, by the
#' checks of the search itself; an error names the row and the column. Each
#' column holds one value per row (a list column one value in each cell).
#' Settings whose `p1` or `p2` do not exceed `p0`, and those with an `alpha`
#' or `beta` of 0.5 or more, get one warning each that lists their rows.
#'
#' @section Criteria:
#' `"optimal"` is the design with the smallest expected sample size `EN`
#' under `p0` ([parashar_design()]); `"minimax"` the design with the smallest
#' largest total `Nmax`, and among those the smallest `EN`. For Jones designs
#' both are so among the designs with the row's stage 1 (`n11`, `n21`, `r11`,
#' `r21`): a grid of stage-1 choices compares them. Asking for
#' `"minimax"` runs one frontier search per setting (`parashar_designs()`,
#' `jones_designs()`), which gives both designs; the two rows of a setting
#' then share its `seconds`.
#'
#' @section Threads and workers:
#' With `nthreads = NULL` every search takes [tarnwick_threads()] as seen
#' where it runs: all the cores of this session under the sequential plan,
#' and the share of a worker (usually one core) on a future backend, so that
#' several workers never start more threads than the machine has cores.
#'
#' @section Progress:
#' With `progress = TRUE` the scan reports one step per finished setting
#' through progressr, whatever the backend; your [progressr::handlers()]
#' decide how it looks. When none are set up globally and the call is not
#' inside [progressr::with_progress()], the scan shows progressr's default
#' bar itself. In a session that is not interactive, progressr reports only
#' with `options(progressr.enable = TRUE)`.
#'
#' @section Failures and checkpoints:
#' A setting whose search fails, or whose worker dies (for instance a
#' cluster job killed by the scheduler), becomes a row whose `error` holds
#' the message; every other row is kept, and the scan ends with a warning
#' that counts the failures. A worker that dies costs only the settings it
#' was running, and one that dies while it waits for work costs none: the
#' other settings go to the workers that are left, and so do later scans
#' under the same plan, since a multisession or cluster plan does not
#' replace a dead worker until you set the plan again with
#' [future::plan()]. Should every worker of the plan have died, the
#' settings not yet started are not searched, and their rows say to set the
#' plan again. An interrupt (Ctrl-C) or an expired
#' [setTimeLimit()] stops the scan, also while it waits for workers; searches
#' already sent to workers run on there to their end (future cannot cancel
#' them); the next scan or search in parts runs on the workers they leave
#' free, and waits for them (a wait that a time limit or an interrupt ends)
#' only while they hold every worker.
#'
#' With `checkpoint`, the path of a file (for instance `"scan.checkpoint"`),
#' the result of each setting whose search ends is saved at once, with the
#' setting, the criteria and the version of tarnwick that made it. A scan
#' called again with the file takes from it every setting that it holds for
#' the same criteria, says with a message how many it took and how many are
#' left, and searches the rest: a scan stopped part-way resumes, and a grid
#' grown by more settings searches only the new ones. Failed settings are
#' not saved, so they are searched again. The file keeps the settings of
#' other calls too, and so can serve several grids. The thread count is not
#' part of a checkpoint.
#'
#' A checkpoint is a text file of its own format: a header naming the family
#' and the version of tarnwick, then one line per saved setting with its
#' checksum, so that a save appends one line. Nothing in it is evaluated:
#' every value is parsed and checked against its setting (sizes within its
#' `nmax`, probabilities within 0 and 1) before a design is made of it, so
#' that a damaged file (a flipped bit, a truncated copy, an edit) is refused
#' rather than read as other results. A save that fails (a full disk, say)
#' leaves the file as it was before that save. Then the scan warns once,
#' naming the file and the reason, and goes on with the results in memory,
#' or stops with an error if `checkpoint_errors = "stop"`. Before any search
#' the scan checks that the path is a regular file or nothing yet (a FIFO or
#' a device is refused), that its name leaves room for the files beside it,
#' that it can write in the file's folder, and locks the file (a file
#' `<checkpoint>.lock` beside it, removed at the end, also after an error or
#' an interrupt): a second scan on the same file is refused at once, while a
#' lock left by a scan whose process has gone (on the same machine) is taken
#' over, and temporary files that a killed save left are removed. A symlink
#' is written through: its target is the checkpoint. A checkpoint that is
#' damaged, written by another version of tarnwick or for the other family,
#' or saved in a format of earlier versions (an `.rds` file, or format 1,
#' which were read by unserializing them, which a crafted file can crash),
#' is refused with an error that names it and leaves it as it is; delete it
#' or choose another path.
#'
#' @param settings A data frame, one row per setting, with the search's
#'   arguments as columns (see Settings).
#' @param criterion `"optimal"`, `"minimax"`, or both.
#' @param nthreads Threads of each search: `NULL` (the default) for
#'   [tarnwick_threads()] where the search runs, or a whole number `>= 1`.
#' @param progress Whether to report progress, `TRUE` or `FALSE`; needs the
#'   package progressr.
#' @param checkpoint `NULL`, or the path of a file that keeps the finished
#'   settings (see Failures and checkpoints).
#' @param checkpoint_errors What a save of the checkpoint that fails does:
#'   `"warn"` (the default) warns once and goes on with the results in
#'   memory; `"stop"` stops the scan with an error of class
#'   `tarnwick_checkpoint_error`.
#' @param error `"global"` (the default) or `"strong"`: the error each
#'   setting's search keeps within `alpha`, as in [parashar_design()].
#' @param limits `NULL` (the default), or constraints on the design
#'   integers that every setting's search applies, as the `limits` of
#'   [parashar_design()] and [jones_design()] take them (checked once,
#'   before any search); a checkpoint keeps results apart by their limits.
#'
#' @return A data frame of classes `tarnwick_parashar_scan` (or
#'   `tarnwick_jones_scan`) and `tarnwick_scan`, with one row per setting and
#'   criterion, in the order of the settings: the setting's columns (the
#'   bound `EN` renamed `EN_bound`), `criterion`, `found`, the design
#'   integers, `typeI_error`, `fwer_strong`, `fwer_strong_at`, `power`, `PET`,
#'   `EN` and `Nmax` of the design,
#'   `Nmax_reaches_nmax` (whether `Nmax` is the setting's `nmax`: a larger
#'   `nmax` may then lower `EN`; `print()` lists those rows), `seconds` (elapsed time of the setting's search), `nthreads` (threads it
#'   used) and `error` (`NA`, or the message of a setting that failed; its
#'   `found` is then `NA`). Each row holds what the search returns for its
#'   setting; [scan_design()] gives that design object. `as.data.frame()`
#'   gives a plain data frame.
#' @seealso [scan_design()], [parashar_design()], [jones_design()],
#'   [tarnwick_threads()].
#' @examples
#' settings <- expand.grid(alpha = c(0.15, 0.2), beta = 0.2, p0 = 0.2,
#'                         p1 = c(0.5, 0.6), p2 = 0.6, nmax = 16)
#' parashar_scan(settings, nthreads = 1)
#'
#' \dontrun{
#' # The same scan on four local processes:
#' future::plan(future::multisession, workers = 4)
#' parashar_scan(settings, checkpoint = "scan.checkpoint")
#' future::plan(future::sequential)
#' }
#' @export
parashar_scan <- function(settings, criterion = "optimal", nthreads = NULL,
                          progress = interactive(), checkpoint = NULL,
                          checkpoint_errors = c("warn", "stop"),
                          limits = NULL, error = c("global", "strong")) {
  run_scan("Parashar", settings, criterion, nthreads, progress, checkpoint,
           checkpoint_errors, progress_given = !missing(progress),
           call = sys.call(), limits = limits, error = error)
}

#' @rdname parashar_scan
#' @export
jones_scan <- function(settings, criterion = "optimal", nthreads = NULL,
                       progress = interactive(), checkpoint = NULL,
                       checkpoint_errors = c("warn", "stop"), limits = NULL,
                       error = c("global", "strong")) {
  run_scan("Jones", settings, criterion, nthreads, progress, checkpoint,
           checkpoint_errors, progress_given = !missing(progress),
           call = sys.call(), limits = limits, error = error)
}

# The columns a family's settings must have, in the order of the search's
# arguments.
scan_columns <- function(family) family_of(family)$setting

# The design integers of a family's rows (those that are also settings are
# not repeated).
scan_integers <- function(family) {
  f <- family_of(family)
  setdiff(f$fields, f$stage1)
}

scan_criteria <- c("optimal", "minimax")

run_scan <- function(family, settings, criterion, nthreads, progress,
                     checkpoint, checkpoint_errors, progress_given, call,
                     limits = NULL, error = "global") {
  checked <- check_scan_settings(settings, family, call)
  # The limits of every row, which the checkpoint keys its results by.
  limits <- check_limits(family, limits, call)
  attr(checked$values, "limits") <- limits
  # And the error rule, when it is the strong one (see scan_error_rule()).
  checked$values <- scan_error_rule(checked$values, error, call)
  if (!(is.character(criterion) && length(criterion) >= 1L &&
        !anyNA(criterion) && all(criterion %in% scan_criteria) &&
        !anyDuplicated(criterion))) {
    bad_argument("criterion", 'one or both of "optimal" and "minimax"',
                 criterion, call)
  }
  if (!is.null(nthreads)) nthreads <- check_threads(nthreads, "nthreads", call)
  check_flag(progress, "progress", call)
  if (progress && !requireNamespace("progressr", quietly = TRUE)) {
    if (progress_given) {
      stop(errorCondition(
        "`progress = TRUE` needs the package progressr (Debian: r-cran-progressr); install it or set `progress = FALSE`.",
        class = "tarnwick_missing_package", call = call))
    }
    progress <- FALSE
  }
  if (!is.null(checkpoint)) check_checkpoint_path(checkpoint, call)
  checkpoint_errors <- check_checkpoint_errors(checkpoint_errors, call)

  results <- vector("list", nrow(checked$values))
  save <- function(i, result) results[[i]] <<- result
  if (!is.null(checkpoint)) {
    store <- open_checkpoint(checkpoint, family, criterion, checked$values,
                             checkpoint_errors, call)
    on.exit(store$close(), add = TRUE)
    results <- store$results
    save <- function(i, result) {
      results[[i]] <<- result
      store$save(i, result)
    }
  }
  frontier <- "minimax" %in% criterion
  todo <- which(vapply(results, is.null, NA))
  tasks <- lapply(seq_len(nrow(checked$values)), function(i) {
    list(family = family, frontier = frontier, nthreads = nthreads,
         args = c(scan_arguments(checked$values, i),
                  if (!is.null(limits)) list(limits = limits),
                  scan_error_argument(checked$values)))
  })
  run_tasks(tasks, todo, save, progress)

  table <- scan_table(family, checked, criterion, results)
  failed <- sum(vapply(results, function(r) !is.null(r$error), NA))
  if (failed > 0L) {
    warning(warningCondition(sprintf(
      "%d of %d settings failed; their rows hold the message in `error`.",
      failed, length(results)), class = "tarnwick_scan_failures",
      call = call))
  }
  table
}

# Checks every value of every row before anything runs, with the checks of
# the searches themselves, and returns the values in the types the searches
# take: `values` is a data frame with the family's columns (and `EN`, NA for
# no bound, when given), `order` the user's column order.
check_scan_settings <- function(settings, family, call) {
  if (!is.data.frame(settings)) {
    bad_argument("settings", "a data frame with one row per setting",
                 settings, call)
  }
  if (nrow(settings) < 1L) {
    stop(errorCondition(
      "`settings` must be a data frame with one row per setting; it has no rows.",
      class = "tarnwick_bad_argument", call = call))
  }
  # The stage-1 integers of a family that searches them when left out may
  # be left out, as a column or as NA in a row.
  optional <- family_of(family)$stage1
  required <- setdiff(scan_columns(family), optional)
  given <- names(settings)
  missing_cols <- setdiff(required, given)
  unknown <- setdiff(given, c(scan_columns(family), "EN"))
  quote_names <- function(x) paste0("`", x, "`", collapse = ", ")
  if (length(missing_cols) || length(unknown) || anyDuplicated(given)) {
    problem <- c(
      if (length(missing_cols)) paste("it lacks", quote_names(missing_cols)),
      if (length(unknown)) paste("no search takes", quote_names(unknown)),
      if (anyDuplicated(given))
        paste("it repeats", quote_names(unique(given[duplicated(given)]))))
    stop(errorCondition(sprintf(
      "`settings` must have the columns %s, and optionally %s; %s.",
      quote_names(required), paste(c(if (length(optional)) quote_names(optional), "`EN`"),
                                   collapse = ", "),
      paste(problem, collapse = "; ")),
      class = "tarnwick_bad_argument", call = call))
  }
  columns <- c(intersect(scan_columns(family), c(required, given)), intersect("EN", given))
  # A matrix or a data frame in a column has more than one value per row;
  # taking its first column would search settings that were never given.
  for (name in columns) {
    column <- settings[[name]]
    if (is.data.frame(column) || !is.null(dim(column))) {
      stop(errorCondition(sprintf(
        "`settings` column `%s` must hold one value per row; it is %s.", name,
        if (is.data.frame(column)) "a data frame" else
          sprintf("a matrix with %d columns", NCOL(column))),
        class = "tarnwick_bad_argument", call = call))
    }
  }
  refuse <- function(i, name, message) {
    where <- if (is.null(name)) sprintf("settings row %d", i) else
      sprintf("settings row %d, column `%s`", i, name)
    stop(errorCondition(paste0(where, ": ", message),
                        class = "tarnwick_bad_argument", call = call))
  }
  values <- lapply(columns, function(name) {
    vector(if (setting_kinds[[name]] == "served") "integer" else "double",
           nrow(settings))
  })
  names(values) <- columns
  for (i in seq_len(nrow(settings))) {
    # A cell of a list column may hold anything, NULL included.
    cells <- lapply(columns, function(name) settings[[name]][[i]])
    names(cells) <- columns
    for (name in columns) {
      if (length(cells[[name]]) != 1L) {
        refuse(i, name, sprintf("must be a single value; got %s.",
                                describe_value(cells[[name]])))
      }
    }
    bound <- cells$EN
    if (!is.null(bound) && is.atomic(bound) && is.na(bound) &&
        !(is.double(bound) && is.nan(bound))) {
      bound <- NULL
    }
    cells["EN"] <- list(bound)
    # An NA stage-1 integer is searched: it is not checked.
    for (name in intersect(optional, columns)) {
      x <- cells[[name]]
      if (is.atomic(x) && length(x) == 1L && is.na(x) && !is.nan(x)) cells[[name]] <- NULL
    }
    inputs <- tryCatch(
      check_setting(family, cells, call),
      tarnwick_bad_argument = function(e) {
        # The argument the check refused is the column of the same name.
        if (isTRUE(e$argument %in% columns) && !is.null(e$complaint)) {
          refuse(i, e$argument, e$complaint)
        }
        refuse(i, NULL, conditionMessage(e))
      })
    for (name in columns) {
      values[[name]][i] <- if (is.null(inputs[[name]])) NA else inputs[[name]]
    }
  }
  # Every stage-1 column, NA where searched, so that each row keys alike.
  for (name in setdiff(optional, columns)) values[[name]] <- rep(NA_integer_, nrow(settings))
  values <- as.data.frame(values)
  warn_weak_alternative(values$p0, values$p1, values$p2, call, rows = TRUE)
  warn_large_risks(values$alpha, values$beta, call, rows = TRUE)
  list(values = values, order = given)
}

# The arguments of the search of setting i.
scan_arguments <- function(values, i) {
  args <- lapply(values, `[[`, i)
  if (!is.null(args$EN) && is.na(args$EN)) args$EN <- NULL
  # A stage-1 integer left to the search is not given.
  for (name in intersect(c("n11", "n21", "r11", "r21"), names(args))) {
    if (is.na(args[[name]])) args[[name]] <- NULL
  }
  args
}

# What one setting gives, run where the plan puts it: the design objects of
# the criteria (`optimal`, and `minimax` from a frontier search), the elapsed
# seconds and the threads of the search, or the message of its error. The
# warnings of weak alternatives and of large alpha or beta were given once,
# by the scan.
scan_one <- function(task) {
  nthreads <- if (is.null(task$nthreads)) tarnwick_threads() else
    task$nthreads
  # What the scan records is what ran: one thread in a forked child.
  ran <- threads_that_run(nthreads)
  family <- family_of(task$family)
  search <- get(if (task$frontier) family$designs else family$design,
                envir = asNamespace("tarnwick"))
  start <- proc.time()[["elapsed"]]
  out <- tryCatch(
    withCallingHandlers(do.call(search, c(task$args, list(nthreads = nthreads,
                                                         progress = FALSE))),
                        tarnwick_weak_alternative = function(w)
                          invokeRestart("muffleWarning"),
                        tarnwick_large_risk = function(w)
                          invokeRestart("muffleWarning")),
    error = function(e) if (is_time_limit(e)) stop(e) else e)
  seconds <- proc.time()[["elapsed"]] - start
  if (inherits(out, "error")) {
    return(list(error = conditionMessage(out), seconds = seconds,
                nthreads = ran))
  }
  designs <- if (task$frontier) {
    list(optimal = out$optimal, minimax = out$minimax)
  } else {
    list(optimal = out)
  }
  list(designs = designs, seconds = seconds, nthreads = ran)
}

# Runs the tasks `todo` under the user's plan (see run_futures()) and hands
# each result to `save` on this process as soon as it is in, so that the
# checkpoint and the progress follow the scan on every backend. Errors of
# the future machinery become the setting's error: a worker that died costs
# the settings it was running, and the others go to the workers that are
# left. Should every worker of the plan have died, the settings not yet
# started are not searched, and say so.
# Interrupts are not caught.
run_tasks <- function(tasks, todo, save, progress) {
  use_future <- requireNamespace("future", quietly = TRUE)
  run <- function(tick) {
    done <- function(i, result) {
      save(i, result)
      tick(sprintf("setting %d done", i))
    }
    if (!use_future) {
      for (i in todo) done(i, scan_one(tasks[[i]]))
      return(invisible())
    }
    failure <- function(message) {
      list(error = message, seconds = NA_real_, nthreads = NA_integer_)
    }
    dead <- NULL
    unsent <- integer()
    finish <- function(i, value, error, launched) {
      if (is.null(error)) {
        if (!is.list(value) || !("seconds" %in% names(value))) {
          value <- failure("the worker returned no result")
        }
        done(i, value)
        return(NULL)
      }
      kind <- failure_kind(error, launched)
      if (kind == "dead_plan") {
        dead <<- future_reason(error)
        unsent <<- c(unsent, i)
        return("stop")
      }
      done(i, failure(switch(kind,
        not_started = sprintf(
          "the future backend could not start this setting (%s)",
          future_reason(error)),
        worker_died = sprintf(
          "the worker running this setting died (%s); set the future plan again if the backend does not restart it",
          future_reason(error)),
        failed = conditionMessage(error))))
      NULL
    }
    left <- run_futures(todo, function(i) {
      task <- tasks[[i]]
      future::future(scan_one(task),
                     globals = list(scan_one = scan_one, task = task),
                     packages = "tarnwick",
                     label = sprintf("tarnwick-scan-%d", i))
    }, finish)
    for (i in c(unsent, left)) {
      done(i, failure(sprintf(
        "not searched: future sends new work to a worker of the plan that has died (%s); set the future plan again to start new workers, then scan again",
        dead)))
    }
  }
  with_steps(length(todo), progress, run, own_bar = FALSE, end_line = TRUE)
  invisible()
}

# R reports an expired setTimeLimit() as an error. It stops a scan, as an
# interrupt does, rather than failing the setting it happens to meet.
is_time_limit <- function(e) {
  limits <- c("reached elapsed time limit", "reached CPU time limit")
  conditionMessage(e) %in% c(limits, gettext(limits, domain = "R"))
}

# Whether progress conditions already reach handlers: progressr's global
# handler is on, or the call runs inside with_progress().
progress_is_handled <- function() {
  if (isTRUE(progressr::handlers(global = NA))) return(TRUE)
  with_progress <- progressr::with_progress
  for (k in seq_len(sys.nframe())) {
    if (identical(sys.function(k), with_progress)) return(TRUE)
  }
  FALSE
}
