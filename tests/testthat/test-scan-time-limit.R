# A time limit set by setTimeLimit() around a scan or a search in parts on
# real multisession workers. future receives results inside error handlers
# of its own, where R would take an expired limit for a failed receive and
# clear it; the scan must end with the limit's error all the same. Every
# search here is `long_parashar` (helper-search.R), which cannot end for
# minutes on any machine, so a call that lost its limit would never return:
# each round runs in a child process that is ended after a minute.

test_that("a scan and a search in parts on workers end with the time limit's error, also behind searches an earlier scan left running", {
  skip_if_not_installed("future")
  skip_if_not_installed("callr")
  skip_on_os("windows")
  rounds <- tryCatch(callr::r(function(long, tiny, many, rounds) {
    library(tarnwick)
    limited <- function(expr) {
      tryCatch({
        setTimeLimit(elapsed = 0.5, transient = TRUE)
        force(expr)
        "returned"
      }, error = conditionMessage, finally = setTimeLimit(elapsed = Inf))
    }
    out <- list()
    for (round in seq_len(rounds)) {
      future::plan(future::multisession, workers = 2)
      probes <- lapply(1:2, function(k) future::future(Sys.getpid()))
      pids <- vapply(probes, future::value, 0L)
      # Results keep arriving while the limit expires, until the long
      # searches at the end hold both workers.
      scan <- limited(parashar_scan(rbind(many, long, long), nthreads = 1,
                                    progress = FALSE))
      # Both workers still run the stopped scan's long searches.
      behind <- limited(parashar_scan(tiny, nthreads = 1, progress = FALSE))
      for (pid in pids) tools::pskill(pid, tools::SIGKILL)
      suppressWarnings(future::plan(future::sequential))
      future::plan(future::multisession, workers = 2)
      pids <- vapply(lapply(1:2, function(k) future::future(Sys.getpid())),
                     future::value, 0L)
      parts <- limited(do.call(parashar_design,
                               c(as.list(long), nthreads = 1,
                                 progress = FALSE, parts = 2)))
      for (pid in pids) tools::pskill(pid, tools::SIGKILL)
      suppressWarnings(future::plan(future::sequential))
      out[[round]] <- c(scan = scan, behind = behind, parts = parts)
    }
    out
  }, args = list(long = as.data.frame(long_parashar),
                 tiny = parashar_grid[1:2, ],
                 many = parashar_grid[rep(1:8, 100), ], rounds = 3L),
                 timeout = 120),
  callr_timeout_error = function(e) "hung")
  expect_false(identical(rounds, "hung"), label = "a call that lost its time limit")
  limit <- gettext("reached elapsed time limit", domain = "R")
  for (round in rounds) {
    expect_identical(round, c(scan = limit, behind = limit, parts = limit))
  }
})
