# Workers that die while a scan or a search in parts runs: real
# multisession workers, killed with SIGKILL. Each long search here is
# `long_parashar` (helper-search.R), which cannot end for minutes on any
# machine, so that a worker is still running it when it is killed.

ns <- asNamespace("tarnwick")

# Settings of a millisecond or so each.
tiny_grid <- expand.grid(alpha = c(0.15, 0.2), beta = 0.2, p0 = 0.2,
                         p1 = c(0.5, 0.6), p2 = 0.6,
                         nmax = c(10, 12, 14, 16, 18, 20))

# The table without its timings, which differ from run to run, and with
# rows numbered from 1.
untimed <- function(x) {
  x <- as.data.frame(x)
  x$seconds <- NULL
  row.names(x) <- NULL
  x
}

# future stops a plan's workers by telling each in turn and gives up at the
# first dead one, leaving the connections to the others open; R would close
# them when it collects them, each with a warning. This closes the socket
# connections opened since `before` at once.
close_sockets <- function(before) {
  for (con in setdiff(getAllConnections(), before)) {
    con <- getConnection(con)
    if (inherits(con, "sockconn")) close(con)
  }
}

# Sets a multisession plan of `n` workers; returns the plan it replaced and
# the connections open before it, for restore_plan(), which also kills any
# worker whose pid the test puts in its `kill` while it still runs.
multisession_plan <- function(n) {
  plan <- new.env()
  plan$connections <- getAllConnections()
  plan$old <- future::plan(future::multisession, workers = n)
  plan
}

# Kills the workers of `plan$kill` that still run, sets the plan that `plan`
# (from multisession_plan()) replaced again, and closes what the test's
# plan left open.
restore_plan <- function(plan) {
  for (pid in plan$kill) if (runs(pid)) tools::pskill(pid, tools::SIGKILL)
  suppressWarnings(future::plan(plan$old))
  close_sockets(plan$connections)
}

skip_without_workers <- function() {
  skip_if_not_installed("future")
  skip_on_os("windows")
  skip_if_not(file.exists(file.path("/proc", Sys.getpid(), "stat")),
              "needs /proc to find the busy worker")
}

# The process ids of the plan's `n` workers: futures started together take
# one worker each, since none is collected before all have started.
worker_pids <- function(n) {
  probes <- lapply(seq_len(n), function(k) future::future(Sys.getpid()))
  pids <- vapply(probes, future::value, 0L)
  expect_identical(length(unique(pids)), as.integer(n))
  pids
}

# Kills the workers `pids`, which wait for work, and waits (a minute at
# most) until none of them runs.
kill_waiting_workers <- function(pids) {
  for (pid in pids) tools::pskill(pid, tools::SIGKILL)
  limit <- Sys.time() + 60
  while (any(vapply(pids, runs, NA)) && Sys.time() < limit) Sys.sleep(0.05)
  expect_false(any(vapply(pids, runs, NA)))
}

# The arguments of a Parashar search of a second or less, one thread.
small_search <- function(nmax) {
  list(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3, nmax = nmax,
       nthreads = 1, progress = FALSE)
}

# A search in parts, `split`, gives the design of the whole search of
# `args` under the plan now set, but for the thread count it records.
expect_as_whole <- function(split, args) {
  whole <- do.call(parashar_design, args)
  split$inputs$nthreads <- whole$inputs$nthreads <- NULL
  expect_identical(split, whole)
}

# CPU time (user + system, in clock ticks) a process has used so far.
cpu_ticks <- function(pid) {
  stat <- readLines(file.path("/proc", pid, "stat"), warn = FALSE)
  fields <- strsplit(sub("^.*\\) ", "", stat), " ")[[1]]
  sum(as.numeric(fields[12:13]))
}

# Whether a process still runs (a killed one that is not yet reaped is a
# zombie: state Z).
runs <- function(pid) {
  stat <- file.path("/proc", pid, "stat")
  if (!file.exists(stat)) return(FALSE)
  state <- tryCatch(strsplit(sub("^.*\\) ", "", readLines(stat, warn = FALSE)),
                             " ")[[1]][1], error = function(e) "X")
  !(state %in% c("Z", "X"))
}

# Waits until each of `count` of the processes `pids` has used at least a
# second of CPU time since the call, and returns those; fails after a
# generous deadline.
wait_for_busy <- function(pids, count = 1L, deadline = 120) {
  start <- vapply(pids, cpu_ticks, 0)
  limit <- Sys.time() + deadline
  repeat {
    busy <- pids[vapply(pids, cpu_ticks, 0) - start >= 100]
    if (length(busy) >= count) return(busy)
    if (Sys.time() > limit) {
      stop(sprintf("fewer than %d of the workers became busy within %d s",
                   count, deadline))
    }
    Sys.sleep(0.1)
  }
}

test_that("a worker killed in the middle of a scan costs only its setting; the rest run on the workers left, again under the same plan", {
  skip_without_workers()
  skip_if_not_installed("progressr")
  plan <- multisession_plan(4)
  on.exit(restore_plan(plan))
  pids <- worker_pids(4)

  # The long search first, then 23 tiny settings. When the first tiny one
  # is in, the scan's progress handler holds the scan (it runs on this
  # process) until the worker of the long search is found by its CPU time
  # and killed, so that most settings start after the kill.
  settings <- rbind(as.data.frame(long_parashar), tiny_grid[-24, ])
  old_options <- options(progressr.enable = TRUE)
  on.exit(options(old_options), add = TRUE)
  killed <- NULL
  hold <- function(p) {
    if (is.null(killed) && identical(p$type, "update")) {
      killed <<- wait_for_busy(pids)[1]
      tools::pskill(killed, tools::SIGKILL)
    }
  }
  expect_warning(
    progressr::with_progress(
      withCallingHandlers(
        s <- parashar_scan(settings, nthreads = 1, progress = TRUE),
        progression = hold),
      handlers = progressr::handler_void()),
    "1 of 24 settings failed", class = "tarnwick_scan_failures")
  expect_true(killed %in% pids)
  expect_identical(is.na(s$error), c(FALSE, rep(TRUE, 23)))
  expect_match(s$error[1], "^the worker running this setting died \\(")
  expect_match(s$error[1], "failed to receive results", fixed = TRUE)
  expect_match(s$error[1],
               "; set the future plan again if the backend does not restart it$")
  expect_identical(s$found[1], NA)

  # The same plan, with its dead worker, scans again.
  again <- parashar_scan(settings[-1, ], nthreads = 1, progress = FALSE)
  future::plan(future::sequential)
  expected <- parashar_scan(settings[-1, ], nthreads = 1, progress = FALSE)
  expect_identical(untimed(s[-1, ]), untimed(expected))
  expect_identical(untimed(again), untimed(expected))
})

test_that("a search in parts whose worker is killed stops its other parts and says so; the next one runs on the workers left", {
  skip_without_workers()
  plan <- multisession_plan(5)
  on.exit(restore_plan(plan))
  # Should the search end some other way, no worker may go on with it.
  plan$kill <- pids <- worker_pids(5)

  # A process beside this one waits until four workers run a part of the
  # long frontier search (which starts no search here first), then kills
  # one of them. Should they not all start, it kills every worker, so that
  # the test fails rather than waits for ever.
  killer <- sprintf(
    "cpu <- function(pid) sum(as.numeric(strsplit(sub('^.*\\\\) ', '', readLines(file.path('/proc', pid, 'stat'))), ' ')[[1]][12:13]))
     pids <- c(%s); start <- sapply(pids, cpu); limit <- Sys.time() + 240
     repeat {
       busy <- pids[sapply(pids, cpu) - start >= 100]
       if (length(busy) >= 4 || Sys.time() > limit) break
       Sys.sleep(0.1)
     }
     victim <- if (length(busy) >= 4) busy[1] else pids
     writeLines(as.character(victim), '%s')
     for (pid in victim) tools::pskill(pid, tools::SIGKILL)",
    paste(pids, collapse = ", "), killed_file <- tempfile())
  system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(killer)),
          wait = FALSE)
  err <- expect_error(
    do.call(parashar_designs, c(long_parashar, nthreads = 1, progress = FALSE,
                                parts = 4)),
    "^The search in 4 parts failed: the worker running part number [1-4] died \\(",
    class = "tarnwick_worker_died")
  expect_s3_class(err, "tarnwick_part_failed")
  expect_match(conditionMessage(err),
               "The parts still running were stopped by ending their workers",
               fixed = TRUE)
  expect_match(conditionMessage(err), "set the future plan again",
               fixed = TRUE)
  killed <- as.integer(readLines(killed_file))
  expect_length(killed, 1L)
  expect_true(killed %in% pids)
  # The four workers of the parts have ended; the fifth waits for work.
  expect_identical(sum(vapply(pids, runs, NA)), 1L)

  # The next search in parts runs, all its parts on the worker left.
  args <- small_search(nmax = 45)
  expect_as_whole(do.call(parashar_design, c(args, parts = 3)), args)
})

test_that("workers that died while they waited for work cost no setting of later scans or parts under the same plan", {
  skip_without_workers()
  plan <- multisession_plan(3)
  on.exit(restore_plan(plan))
  plan$kill <- pids <- worker_pids(3)
  # The probes of worker_pids() went to the workers in order: the first
  # worker is the one future picks for every new future while it is free,
  # the third the one it picks last.
  kill_waiting_workers(pids[c(1, 3)])

  settings <- tiny_grid[1:12, ]
  first <- expect_no_warning(parashar_scan(settings, nthreads = 1,
                                           progress = FALSE))
  second <- expect_no_warning(parashar_scan(settings, nthreads = 1,
                                            progress = FALSE))
  args <- small_search(nmax = 30)
  split <- do.call(parashar_design, c(args, parts = 3))
  # The plan's own futures go to the worker that is left, too.
  expect_identical(future::value(future::future(Sys.getpid())), pids[2])

  future::plan(future::sequential)
  expected <- parashar_scan(settings, nthreads = 1, progress = FALSE)
  expect_identical(untimed(first), untimed(expected))
  expect_identical(untimed(second), untimed(expected))
  expect_as_whole(split, args)
})

test_that("under a plan whose workers have all died, a scan and a search in parts say to set the plan again", {
  skip_without_workers()
  plan <- multisession_plan(2)
  on.exit(restore_plan(plan))
  # The workers wait for work when they are killed.
  pids <- worker_pids(2)
  kill_waiting_workers(pids)

  expect_warning(s <- parashar_scan(tiny_grid[1:3, ], nthreads = 1,
                                    progress = FALSE),
                 "3 of 3 settings failed", class = "tarnwick_scan_failures")
  expect_match(s$error, "^not searched: future sends new work to a worker of the plan that has died \\(")
  expect_match(s$error, "set the future plan again to start new workers, then scan again$")
  expect_error(parashar_design(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3,
                               p2 = 0.3, nmax = 45, nthreads = 1,
                               progress = FALSE, parts = 2),
               "^The search in 2 parts could not start part number 1: future sends new work to a worker of the plan that has died \\(.*\\)\\. Set the future plan again \\(future::plan\\(\\)\\) to start new workers, then search again\\.$",
               class = "tarnwick_worker_died")

  # As the messages say, the plan set again has new workers. (The
  # connections to the dead ones are closed first, see close_sockets().)
  close_sockets(plan$connections)
  future::plan(future::multisession, workers = 2)
  s <- parashar_scan(tiny_grid[1:3, ], nthreads = 1, progress = FALSE)
  future::plan(future::sequential)
  expect_identical(untimed(s),
                   untimed(parashar_scan(tiny_grid[1:3, ], nthreads = 1,
                                         progress = FALSE)))
})

test_that("a part whose search fails starts no further part and is named in the error", {
  skip_if_not_installed("future")
  old <- future::plan(future::sequential)
  on.exit(future::plan(old))
  # The second of three parts (index 1, counted from 0) of a frontier
  # search, which runs no search before its parts, fails; parts run one
  # after another under the sequential plan.
  calls <- new.env()
  calls$parts <- integer()
  suppressMessages(trace("search_raw", bquote({
    assign("parts", c(.(calls)$parts, control[5]), envir = .(calls))
    if (control[5] == 1) stop("the search broke")
  }), where = ns, print = FALSE))
  on.exit(suppressMessages(untrace("search_raw", where = ns)), add = TRUE,
          after = FALSE)
  err <- expect_error(
    parashar_designs(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                     nmax = 30, nthreads = 1, progress = FALSE, parts = 3),
    "The search in 3 parts failed in part number 2: the search broke",
    fixed = TRUE,
    class = "tarnwick_part_failed")
  expect_false(inherits(err, "tarnwick_worker_died"))
  expect_identical(calls$parts, c(0L, 1L))
})
