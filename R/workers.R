# Running futures under the user's plan when workers may die: the one
# runner of the scans and of the searches in parts (run_futures()), with
# their progress (with_steps()) and their account of failures
# (failure_kind()).
#
# future (1.31) does not replace a dead worker of a multisession or cluster
# plan, and it chooses the worker of each new future itself: the first one
# that no future of its registry holds. A future joins the registry only
# once its first calls to its worker have succeeded, so a worker that died
# while it waited for work stays free, and future sends every new future
# there, where each fails at once, before any of it ran. A future whose
# worker died while it ran keeps holding that worker until future collects
# it, which it does only when every worker is taken and a new future must
# wait. So new futures are started only while the backend reports a free
# worker (future never has to collect), and a dead worker met at a launch is
# given a holder (hold_dead_worker()): a future that joins the registry
# before it calls its worker, and so keeps the dead one held. The
# future that failed is then started again, on a worker that is left, in
# this call and in every later one under the same plan. Only when every
# worker of the plan has died is that reported, with the advice to set the
# plan again.

# How many more futures the plan can start now; Inf when the backend cannot
# tell (future.batchtools warns that it assumes all workers free). Asked
# with the limit held off (see held()): an expired time limit met inside
# would be taken for the backend's failure to tell, and lost.
free_workers <- function() {
  free <- or_else(held(suppressWarnings(future::nbrOfFreeWorkers())), Inf)
  if (length(free) == 1L && !is.na(free)) free else Inf
}

# Whether `e`, an error met while starting a future, means that future sent
# it to a worker of its cluster that does not answer: no part of the future
# ran there, and every future sent there next would fail alike.
is_dead_worker_launch <- function(e) {
  inherits(e, "FutureError") &&
    inherits(attr(e, "future", exact = TRUE), "ClusterFuture")
}

# The dead workers that hold_dead_worker() found: for each, the cluster's
# name, the node's index and the node itself (a plan set again has new
# nodes, and its workers are not known dead), the future that holds it and
# future's account of the launch that failed there.
dead_workers <- new.env(parent = emptyenv())
dead_workers$found <- list()

# How many of the nodes of cluster `cl` are known dead, and the last one
# found.
known_dead <- function(cl) {
  name <- attr(cl, "name", exact = TRUE)
  nodes <- integer()
  last <- NULL
  for (d in dead_workers$found) {
    if (identical(d$name, name) && d$node <= length(cl) &&
        identical(d$worker, cl[[d$node]])) {
      nodes <- union(nodes, d$node)
      last <- d
    }
  }
  list(count = length(nodes), last = last)
}

# The cluster of the current plan, or NULL when its futures do not run on
# one. The plan's own function makes a future without starting it, as
# future::run() does for a lazy future.
plan_cluster <- function() {
  f <- held(tryCatch(future::plan("next")(NULL, substitute = FALSE,
                                          lazy = TRUE, globals = list(),
                                          packages = NULL),
                     error = function(e) {
                       stop_if_time_limit(e)
                       NULL
                     }))
  if (inherits(f, "ClusterFuture") && inherits(f$workers, "cluster")) {
    f$workers
  }
}

# The error of a launch under a plan whose workers have all died, with
# future's account of the last one found; NULL when some worker may live.
all_dead_error <- function() {
  if (!length(dead_workers$found)) return(NULL)
  cl <- plan_cluster()
  if (is.null(cl)) return(NULL)
  dead <- known_dead(cl)
  if (dead$count < length(cl)) return(NULL)
  future::FutureError(sprintf(
    "all %d workers of the plan have died; the last one found: %s",
    length(cl), dead$last$reason), future = dead$last$holder)
}

# After `e`, the failed launch of a future on a worker of its cluster that
# does not answer (see is_dead_worker_launch()), makes sure a future of the
# registry holds that worker, so that future sends no more work there, and
# records it. `free` is the number of free workers before the launch: when
# the failed future has joined the registry all the same (its call that
# failed came after), it holds the worker itself. Otherwise the holder is a
# future that calls no worker before it joins the registry: persistent (no
# clean-up call first), without globals or packages. It goes where the
# failed one went, to the first free worker, and its one call there fails.
# future never collects a future whose launch failed; should the call pass
# all the same (the socket not yet seen closed), its failed receive makes
# it one that future collects only when a new future must wait for a
# worker, and the next launch that meets the dead worker holds it again.
# Returns TRUE when the dead worker is held and some worker of the plan is
# not known dead, so that the failed future can be started again.
hold_dead_worker <- function(e, free) {
  failed <- attr(e, "future", exact = TRUE)
  cl <- held(tryCatch(failed$workers, error = function(e) NULL))
  node <- held(tryCatch(failed$node, error = function(e) NULL))
  if (!inherits(cl, "cluster") || !is.numeric(node) || length(node) != 1L ||
      is.na(node) || node < 1 || node > length(cl)) {
    return(FALSE)
  }
  holder <- failed
  now <- free_workers()
  if (now > 0 && now >= free) {
    holder <- held(future::ClusterFuture(NULL, substitute = FALSE,
                                         persistent = TRUE, workers = cl,
                                         globals = list(), packages = NULL,
                                         lazy = TRUE, earlySignal = FALSE,
                                         label = "tarnwick-dead-worker"))
    sent <- held(tryCatch({
      future::run(holder)
      TRUE
    }, error = function(e) {
      stop_if_time_limit(e)
      FALSE
    }))
    if (sent) {
      # The call reached the socket of the dead worker before it was seen
      # closed: the failed receive is recorded now, so that future's own
      # collection of results, in other code, finds it done rather than
      # meets the failure itself (it would stop that code). A holder that
      # found a live worker after all is collected as the futures left
      # running are.
      held(tryCatch(future::resolved(holder, timeout = 0),
                    error = stop_if_time_limit))
      left_running$futures <- c(left_running$futures, list(holder))
    }
    # A holder that took no worker, or another one, leaves the dead one
    # free: every launch would go there again.
    if (free_workers() >= now ||
        !identical(as.integer(holder$node), as.integer(node))) {
      return(FALSE)
    }
  }
  dead_workers$found <- c(dead_workers$found, list(list(
    name = attr(cl, "name", exact = TRUE), node = as.integer(node),
    worker = cl[[node]], holder = holder, reason = future_reason(e))))
  known_dead(cl)$count < length(cl)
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
  node <- or_else(f$workers[[f$node]], NULL)
  if (is.null(node) ||
      !isTRUE(or_else(parallelly::isLocalhostNode(node), FALSE))) {
    return(FALSE)
  }
  isTRUE(or_else(held(parallelly::killNode(node)), FALSE))
}

# Runs `expr`, a call of future's own functions, so that neither an
# interrupt nor an expired time limit can be delivered inside it. future
# receives results in tryCatch(error = ) handlers of its own, and R clears a
# time limit as it fires: delivered there, the limit would be taken for a
# failed receive and lost, and the scan would run on unbounded. Held off,
# the limit or the interrupt is delivered right after, in this file's code,
# where nothing catches it. (A socket's own wait still checks the limit;
# what future makes of it is read by stop_if_time_limit().) Only calls that return at once are run so (a
# poll, the value of a resolved future, the launch of a future on a free
# worker of another process): under a plan that evaluates the future in
# this process, the search itself must stay interruptible.
held <- function(expr) suspendInterrupts(expr)

# Stops with R's time-limit error when `e` is one, or is future's account
# of one: a limit delivered while future receives a result (the socket's
# wait checks it, interrupts held or not) becomes a FutureError that quotes
# it. A time limit ends the call however it arrives.
stop_if_time_limit <- function(e) {
  if (is_time_limit(e)) stop(e)
  limits <- c("reached elapsed time limit", "reached CPU time limit")
  for (limit in unique(c(gettext(limits, domain = "R"), limits))) {
    if (grepl(limit, conditionMessage(e), fixed = TRUE)) {
      stop(simpleError(limit, call = NULL))
    }
  }
  invisible(NULL)
}

# The value of `expr`, or `otherwise` when it stops with an error other than
# an expired time limit. R clears a time limit as it fires, so a limit
# caught here as any error would be lost and the call would run on
# unbounded: it is raised again instead (see stop_if_time_limit()).
or_else <- function(expr, otherwise) {
  tryCatch(expr, error = function(e) {
    stop_if_time_limit(e)
    otherwise
  })
}

# Whether futures of the current plan run in this R process (sequential):
# launching one runs its search here.
plan_runs_here <- function() {
  inherits(or_else(held(future::plan("next")), NULL), "uniprocess")
}

# The futures that a run_futures() call stopped by an interrupt or a time
# limit left running: their workers compute on, as future cannot cancel a
# future. A later call runs on the workers they leave free, and waits for
# them only when none is, here, where a time limit or an interrupt ends the
# wait, rather than inside future, where a new future would wait for a
# worker and a time limit would be lost (see held()).
left_running <- new.env(parent = emptyenv())
left_running$futures <- list()

# Collects the futures that earlier calls left running and have ended
# (their values are not wanted), and with `block` waits, interruptibly,
# while they hold every worker of the plan.
wait_for_left <- function(block = TRUE) {
  wait <- 0.005
  repeat {
    done <- vapply(left_running$futures, function(f) {
      isTRUE(held(tryCatch(future::resolved(f, timeout = 0),
                           error = function(e) {
                             stop_if_time_limit(e)
                             TRUE
                           })))
    }, NA)
    for (f in left_running$futures[done]) {
      held(tryCatch(future::value(f), error = stop_if_time_limit))
    }
    left_running$futures <- left_running$futures[!done]
    if (!block || !length(left_running$futures) || free_workers() > 0) {
      return(invisible())
    }
    Sys.sleep(wait)
    wait <- min(2 * wait, 0.05)
  }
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
  here <- plan_runs_here()
  guard <- if (here) function(expr) expr else held
  slots <- or_else(held(future::nbrOfWorkers()), 1)
  slots <- max(1, min(slots, length(ids)))
  running <- list()
  started <- list()
  stopped <- FALSE
  wait <- 0.005
  # Stopped by an interrupt or a time limit, the call leaves its running
  # futures to the next one (see wait_for_left()).
  ended <- FALSE
  on.exit(if (!ended) {
    left_running$futures <- c(left_running$futures, unname(running))
  })
  react <- function(verdict) {
    if (is.null(verdict)) return(invisible())
    stopped <<- TRUE
    if (identical(verdict, "end")) {
      # Only the futures still running: a worker that has just finished
      # stays.
      for (f in running) {
        busy <- !isTRUE(or_else(held(future::resolved(f, timeout = 0)), TRUE))
        if (busy) end_worker(f)
      }
    }
  }
  while ((length(ids) && !stopped) || length(running)) {
    # Workers that ended what an earlier call left them are freed.
    if (length(ids) && length(left_running$futures)) wait_for_left(FALSE)
    # With nothing running here, a plan without a free worker is busy with
    # futures of others (or holds only dead workers): the new future waits
    # for a worker as future decides, as it always would.
    while (!stopped && length(ids) && length(running) < slots &&
           (length(running) == 0L || free_workers() > 0)) {
      # With nothing running here, what holds the workers may be what an
      # earlier call left running.
      if (length(running) == 0L && length(left_running$futures)) {
        wait_for_left()
      }
      id <- ids[[1L]]
      ids <- ids[-1L]
      free <- if (here) Inf else free_workers()
      # A launch that must wait for a worker waits inside future: only
      # one that finds a free worker returns at once. Should the workers
      # all be held because they have all died, it would wait for ever.
      f <- if (!here && free == 0) all_dead_error()
      retry <- FALSE
      if (is.null(f)) {
        f <- tryCatch(if (!here && free > 0) held(launch(id)) else
          launch(id), error = function(e) {
          stop_if_time_limit(e)
          e
        })
        retry <- inherits(f, "error") && !here && is_dead_worker_launch(f) &&
          hold_dead_worker(f, free)
      }
      if (retry) {
        # Nothing of it ran: it starts again, on a worker that is left.
        ids <- c(id, ids)
      } else if (inherits(f, "error")) {
        react(finish(id, NULL, f, FALSE))
      } else {
        key <- as.character(length(started) + 1L)
        started[[key]] <- id
        running[[key]] <- f
      }
    }
    if (!length(running)) next
    done <- vapply(running, function(f) {
      tryCatch(guard(future::resolved(f, timeout = 0)), error = function(e) {
        stop_if_time_limit(e)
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
      out <- tryCatch(list(value = guard(future::value(f))), error = function(e) {
        stop_if_time_limit(e)
        list(error = e)
      })
      react(finish(started[[key]], out$value, out$error, TRUE))
    }
  }
  ended <- TRUE
  if (stopped) ids else ids[0L]
}

# What became of a future that failed, as the scans and the searches in
# parts report it: "dead_plan" (future sent it to a worker of the plan that
# had died, and sends the next ones there too), "not_started" (the backend
# could not start it otherwise), "worker_died" (its worker died while it
# ran) or "failed" (its own code stopped with an error).
failure_kind <- function(error, launched) {
  if (!launched) {
    if (is_dead_worker_launch(error)) "dead_plan" else "not_started"
  } else if (inherits(error, "FutureError")) {
    "worker_died"
  } else {
    "failed"
  }
}

# Runs `body(tick)`, where tick(message) advances a progressr bar of
# `steps` steps when `progress` is TRUE, and does nothing otherwise. The bar
# is the caller's when progress conditions already reach handlers (see
# progress_is_handled()) and `own_bar` is FALSE, else one of its own; with
# `end_line`, an error (an expired time limit) ends the bar's line first,
# so that the bar stays as it was and R's message has its own line, as an
# interrupt's has.
with_steps <- function(steps, progress, body, own_bar = TRUE,
                       end_line = FALSE) {
  if (!progress) return(body(function(...) NULL))
  run <- function() {
    # No finish on the way out: progressr would count a finish of an
    # unfinished progressor as the steps left, and a run stopped by an
    # interrupt or a time limit would show 100 %. The bar finishes at its
    # last step, and otherwise stays where the run stopped.
    tick <- progressr::progressor(steps = steps, on_exit = FALSE)
    # progressr (0.13) gives a condition met while a progress update is
    # signalled to with_progress()'s handler of conditions, which muffles
    # it with the update's own restart: an interrupt then would be lost and
    # the run would go on. Held off until the update is done, the interrupt
    # comes right after it, in this code.
    body(function(...) suspendInterrupts(tick(...)))
  }
  if (!own_bar && progress_is_handled()) return(run())
  # cleanup = FALSE for the same reason: its shutdown, too, would advance
  # the bar of a stopped run (a step for each of its two finish calls).
  if (!end_line) return(progressr::with_progress(run(), cleanup = FALSE))
  tryCatch(progressr::with_progress(run(), cleanup = FALSE),
           error = function(e) {
             cat("\n", file = stderr())
             stop(e)
           })
}
