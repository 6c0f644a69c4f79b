# The background R processes the planner runs its searches in: the search
# as it runs there, its progress, what the page shows of its end, and
# starting and ending a process.

# Runs in the background session: the search, with its warnings collected
# instead of printed there. With `progress_file`, the search writes its
# progress lines ("search:  34% done, about 1 min left") into that file,
# which the page reads while it runs: R's message stream, where the search
# writes them, goes there for the search's time.
app_background_search <- function(fun, args, progress_file = NULL) {
  if (!is.null(progress_file)) {
    con <- file(progress_file, open = "w")
    previous <- sink.number(type = "message")
    sink(con, type = "message")
    old <- options(tarnwick.progress_style = "lines")
    on.exit({
      sink(if (previous == 2L) NULL else getConnection(previous),
           type = "message")
      close(con)
      options(old)
    })
    args$progress <- TRUE
  }
  warnings <- character()
  value <- withCallingHandlers(
    do.call(get(fun, envir = asNamespace("tarnwick")), args),
    warning = function(w) {
      warnings <<- c(warnings, conditionMessage(w))
      invokeRestart("muffleWarning")
    })
  list(value = value, warnings = warnings)
}

# Runs in the background session, through app_background_search(): the
# interim's re-plan, the family's search again of `design` with the
# stage-1 sizes `stage1` (n11 and n21) fixed, as *_interim() re-plans it,
# on the `nthreads` of its search slot.
app_background_replan <- function(design, stage1, nthreads, progress = FALSE) {
  design$inputs$nthreads <- as.integer(nthreads)
  replan_design(design$family, design, stage1, NULL, progress = progress)
}

# The share of a search done, as its last progress line in `file` says it
# ("34% done, about 1 min 05 s left"), or "" before the first line (a
# search shows none in its first second).
app_progress_text <- function(file) {
  if (is.null(file) || !file.exists(file)) return("")
  lines <- tryCatch(readLines(file, warn = FALSE), error = function(e) character())
  shown <- grep("^search: +[0-9]+% done", lines, value = TRUE)
  if (!length(shown)) return("")
  sub("^search: +", "", shown[length(shown)])
}

# What the page shows after a background call ended (`result` as callr's
# read() gives it, `seconds` its time): the frontier and the search's
# warnings, or why there is none, with a refusal of the search beside the
# field it names.
app_outcome <- function(result, seconds) {
  err <- result$error
  if (is.null(err)) {
    n <- length(result$result$value$designs)
    return(list(
      frontier = result$result$value, warnings = result$result$warnings,
      message = if (n == 0L) sprintf("Done in %.1f s: no design found.", seconds)
      else sprintf("Done in %.1f s: %d design%s on the frontier.",
                   seconds, n, if (n == 1L) "" else "s")))
  }
  cause <- if (!is.null(err$parent)) err$parent else err
  if (inherits(cause, "interrupt")) {
    list(message = sprintf("Stopped after %.1f s.", seconds))
  } else if (inherits(cause, "tarnwick_bad_argument")) {
    msg <- conditionMessage(cause)
    # A refused limit goes beside its constraint field.
    field <- sub("^limits\\$", "limit_", argument_named(msg))
    list(message = "The search refused the setting.",
         field_errors = stats::setNames(msg, field))
  } else {
    list(message = paste("The search failed:", conditionMessage(cause)))
  }
}

# What the page keeps of a re-plan that ended (`result` as callr's read()
# gives it): the re-planned design, or the message of the interim's
# refusal in the page's words, or `stopped` for one that was interrupted
# (which the page does not keep: it may be asked for again).
app_replan_outcome <- function(result, seconds) {
  err <- result$error
  if (is.null(err)) {
    return(list(design = result$result$value, status = sprintf(
      "Done in %.1f s: stage 1 re-planned.", seconds)))
  }
  cause <- if (!is.null(err$parent)) err$parent else err
  if (inherits(cause, "interrupt")) {
    return(list(stopped = TRUE, status = sprintf("Stopped after %.1f s.", seconds)))
  }
  if (!inherits(cause, c("tarnwick_no_design", "tarnwick_bad_argument"))) {
    return(list(message = paste("The re-plan failed:", conditionMessage(cause)),
                status = "The re-plan failed."))
  }
  list(message = app_page_words(conditionMessage(cause)),
       status = sprintf("Done in %.1f s: the re-plan found no design.", seconds))
}

# A background R process for a session's searches, started without waiting
# for it (poll it, then read its "ready" message). It loads tarnwick from
# the library this session loaded it from, which need not be on
# .libPaths() (library(tarnwick, lib.loc = ...)). It is supervised: a
# search in C++ reads no input, so a process whose app was killed
# (SIGTERM, SIGKILL: nothing of the app runs to end it) would search on
# for hours; processx's supervisor, a small process of its own, watches
# the app and kills the processes it was given once the app has gone.
# (r_session takes no `supervise` of its own: it goes to processx through
# `extra`.)
app_new_worker <- function() {
  lib <- dirname(getNamespaceInfo(asNamespace("tarnwick"), "path"))
  callr::r_session$new(
    wait = FALSE,
    options = callr::r_session_options(libpath = unique(c(lib, .libPaths())),
                                       extra = list(supervise = TRUE)))
}

# Ends a background process without waiting for it: an idle one quits when
# its input closes, a busy one once the interrupt has ended its search (it
# then reads the closed input too), so that either leaves through R's own
# exit; processx reaps it when it has gone. One still alive after
# `grace` seconds is killed.
app_end_worker <- function(worker, grace = 10) {
  if (is.null(worker) || !worker$is_alive()) return(invisible())
  if (!identical(worker$get_state(), "idle")) worker$interrupt()
  close(worker$get_input_connection())
  later::later(function() if (worker$is_alive()) worker$kill(), grace)
  invisible()
}
