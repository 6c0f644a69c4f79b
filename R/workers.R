# Running futures under the user's plan when workers may die.
#
# future (1.31) does not replace a dead worker of a multisession or cluster
# plan, and it chooses the worker of each new future itself: the first one
# that no running future of its registry holds. A future whose worker died
# keeps holding that worker until future collects it, which it does only
# when every worker is taken and a new future must wait. So new futures are
# started only while the backend reports a free worker: future never has to
# collect, the dead worker stays held, and the work goes to the workers that
# are left, in this call and in later calls under the same plan. Should the
# dead worker be freed all the same (other code filled the plan), a new
# future is sent to it and fails at once, before anything of it ran; that is
# reported as such, with the advice to set the plan again.

# How many more futures the plan can start now; Inf when the backend cannot
# tell (future.batchtools warns that it assumes all workers free).
free_workers <- function() {
  free <- tryCatch(suppressWarnings(future::nbrOfFreeWorkers()),
                   error = function(e) Inf)
  if (length(free) == 1L && !is.na(free)) free else Inf
}

# Whether `e`, an error met while starting a future, means that future sent
# it to a worker of its cluster that does not answer: no part of the future
# ran there, and every future sent there next would fail alike.
is_dead_worker_launch <- function(e) {
  inherits(e, "FutureError") &&
    inherits(attr(e, "future", exact = TRUE), "ClusterFuture")
}

# future's account of a failure, without the diagnostic that follows it
# (sizes of the exported objects and the like).
future_reason <- function(e) {
  reason <- sub("\\.? *Post-mortem diagnostic:.*$", "", conditionMessage(e))
  gsub("[[:space:]]+", " ", trimws(reason))
}

# Ends the process of a worker that runs future `f` when it is a process of
# this machine that the plan's cluster knows; FALSE when it cannot. future
# has no way to cancel a future, and the worker of one that is no longer
# wanted would compute on for as long as its search lasts.
end_worker <- function(f) {
  if (!inherits(f, "ClusterFuture")) return(FALSE)
  node <- tryCatch(f$workers[[f$node]], error = function(e) NULL)
  if (is.null(node) ||
      !isTRUE(tryCatch(parallelly::isLocalhostNode(node),
                       error = function(e) FALSE))) {
    return(FALSE)
  }
  isTRUE(tryCatch(parallelly::killNode(node), error = function(e) FALSE))
}

# Runs one future per element of `ids`, made by `launch(id)`, at most as many
# at once as the plan has workers and only while it has a free one, and
# hands each outcome to `finish(id, value, error, launched)` on this process
# as soon as it is in: `error` is NULL or the condition of a future that
# could not start (`launched` FALSE) or whose value could not be had.
# `finish` returns NULL to go on, "stop" to start nothing more and wait for
# the running futures (their outcomes still reach it), or "end" to start
# nothing more and end the workers of the running futures where possible
# (see end_worker(); the others are waited for). Returns the ids never
# started. Interrupts and expired time limits are not caught.
run_futures <- function(ids, launch, finish) {
  slots <- tryCatch(future::nbrOfWorkers(), error = function(e) 1)
  slots <- max(1, min(slots, length(ids)))
  running <- list()
  started <- list()
  stopped <- FALSE
  wait <- 0.005
  react <- function(verdict) {
    if (is.null(verdict)) return(invisible())
    stopped <<- TRUE
    if (identical(verdict, "end")) {
      # Only the futures still running: a worker that has just finished
      # stays.
      for (f in running) {
        busy <- !isTRUE(tryCatch(future::resolved(f, timeout = 0),
                                 error = function(e) TRUE))
        if (busy) end_worker(f)
      }
    }
  }
  while ((length(ids) && !stopped) || length(running)) {
    # With nothing running here, a plan without a free worker is busy with
    # futures of others (or holds only dead workers): the new future waits
    # for a worker as future decides, as it always would.
    while (!stopped && length(ids) && length(running) < slots &&
           (length(running) == 0L || free_workers() > 0)) {
      id <- ids[[1L]]
      ids <- ids[-1L]
      f <- tryCatch(launch(id), error = function(e) {
        if (is_time_limit(e)) stop(e)
        e
      })
      if (inherits(f, "error")) {
        react(finish(id, NULL, f, FALSE))
      } else {
        key <- as.character(length(started) + 1L)
        started[[key]] <- id
        running[[key]] <- f
      }
    }
    if (!length(running)) next
    done <- vapply(running, function(f) {
      tryCatch(future::resolved(f, timeout = 0), error = function(e) {
        if (is_time_limit(e)) stop(e)
        TRUE
      })
    }, NA)
    if (!any(done)) {
      # Asking local workers costs next to nothing; asking a scheduler's
      # registry costs more, so a scheduler is polled less often while
      # nothing finishes.
      local <- all(vapply(running, inherits, NA,
                          c("ClusterFuture", "MulticoreFuture",
                            "UniprocessFuture")))
      Sys.sleep(wait)
      wait <- min(2 * wait, if (local) 0.02 else 0.5)
      next
    }
    wait <- 0.005
    for (key in names(running)[done]) {
      f <- running[[key]]
      running[[key]] <- NULL
      out <- tryCatch(list(value = future::value(f)), error = function(e) {
        if (is_time_limit(e)) stop(e)
        list(error = e)
      })
      react(finish(started[[key]], out$value, out$error, TRUE))
    }
  }
  if (stopped) ids else ids[0L]
}
