# A time limit set by setTimeLimit() around a scan or a search in parts on
# real multisession workers. future receives results inside error handlers
# of its own, where R would take an expired limit for a failed receive and
# clear it; the scan must end with the limit's error all the same. Every
# search here is `long_parashar` (helper-search.R), which cannot end for
# minutes on any machine, so a call that lost its limit would never return:
# the rounds run in a child process that is ended after ten minutes, far
# beyond what starting their workers takes on a loaded machine, and every
# worker the child started is ended with it.

test_that("a scan and a search in parts on workers end with the time limit's error, also behind searches an earlier scan left running", {
  skip_if_not_installed("future")
  skip_on_os("windows")
  child <- function(long, tiny, many, rounds, pid_file) {
    library(tarnwick)
    limited <- function(expr) {
      tryCatch({
        setTimeLimit(elapsed = 0.5, transient = TRUE)
        force(expr)
        "returned"
      }, error = conditionMessage, finally = setTimeLimit(elapsed = Inf))
    }
    out <- list()
    # Each step on a plan of its own, whose workers are ended after it.
    on_workers <- function(expr) {
      future::plan(future::multisession, workers = 2)
      pids <- vapply(lapply(1:2, function(k) future::future(Sys.getpid())),
                     future::value, 0L)
      cat(pids, file = pid_file, sep = "\n", append = TRUE)
      on.exit({
        for (pid in pids) tools::pskill(pid, tools::SIGKILL)
        suppressWarnings(future::plan(future::sequential))
      })
      expr
    }
    for (round in seq_len(rounds)) {
      got <- on_workers(c(
        stuck = limited(parashar_scan(rbind(long, long), nthreads = 1,
                                      progress = FALSE)),
        # Both workers still run the stopped scan's long searches.
        behind = limited(parashar_scan(tiny, nthreads = 1,
                                       progress = FALSE))))
      parts <- on_workers(limited(do.call(parashar_design,
                                          c(as.list(long), nthreads = 1,
                                            progress = FALSE, parts = 2))))
      # Results keep arriving while the limit expires, until the long
      # searches at the end hold both workers.
      scan <- on_workers(limited(parashar_scan(rbind(many, long, long),
                                               nthreads = 1,
                                               progress = FALSE)))
      out[[round]] <- c(got, parts = parts, scan = scan)
    }
    out
  }
  # A plain Rscript child: callr takes a time-limit error met inside the
  # child's own code for its timeout.
  files <- tempfile(c("child-", "args-", "out-", "pids-"),
                    fileext = c(".R", ".rds", ".rds", ".txt"))
  on.exit({
    # A child that was ended leaves its workers searching.
    if (file.exists(files[4])) {
      for (pid in as.integer(readLines(files[4]))) tools::pskill(pid, tools::SIGKILL)
    }
    unlink(files)
  })
  saveRDS(list(long = as.data.frame(long_parashar), tiny = parashar_grid[1:2, ],
               many = parashar_grid[rep(1:8, 100), ], rounds = 3L,
               pid_file = files[4]), files[2])
  writeLines(c("child <- ", deparse(child),
               sprintf("saveRDS(do.call(child, readRDS(%s)), %s)",
                       deparse(files[2]), deparse(files[3]))), files[1])
  status <- system2(file.path(R.home("bin"), "Rscript"), shQuote(files[1]),
                    stdout = FALSE, stderr = FALSE, timeout = 600,
                    env = paste0("R_LIBS=", paste(.libPaths(), collapse = ":")))
  rounds <- if (file.exists(files[3])) readRDS(files[3]) else "hung"
  expect_false(identical(rounds, "hung"), label = "a call that lost its time limit")
  limit <- gettext("reached elapsed time limit", domain = "R")
  for (round in rounds) {
    expect_identical(round, c(stuck = limit, behind = limit, parts = limit,
                              scan = limit))
  }
})
