# R's thread polls R during every search, on any thread count. A time limit
# set by setTimeLimit() ends the call as R's own time-limit error, which
# try() and tryCatch(error = ) catch as they catch R's; Ctrl-C or a SIGINT
# from outside ends it as R's interrupt condition. Neither leaves a result,
# R prints nothing while the search stops, and the session goes on.

# Evaluates `expr` under a time limit (elapsed, or CPU with `cpu`), lifted
# on exit since a transient one would hold for the rest of the test run.
# Returns the condition that ended it, or "returned", and what was printed.
under_time_limit <- function(seconds, expr, cpu = FALSE) {
  if (cpu) setTimeLimit(cpu = seconds, transient = TRUE) else
    setTimeLimit(elapsed = seconds, transient = TRUE)
  on.exit(setTimeLimit(cpu = Inf, elapsed = Inf))
  printed <- capture.output(
    messages <- capture.output(type = "message",
      how <- tryCatch({
        force(expr)
        "returned"
      }, error = identity, interrupt = identity)))
  list(how = how, printed = c(printed, messages))
}

# R's own conditions for the two limits, from a loop of R code that never
# ends: what a search must give.
r_time_limit <- list(
  elapsed = under_time_limit(0.2, repeat NULL)$how,
  cpu = under_time_limit(0.2, repeat NULL, cpu = TRUE)$how)

# Sends this R process a SIGINT from a child process after `delay` seconds,
# as a user's Ctrl-C would, and tells how `expr` ended and when.
under_signal <- function(delay, expr) {
  system(sprintf("(sleep %s; kill -INT %d) > /dev/null 2>&1 &", delay, Sys.getpid()))
  began <- proc.time()[["elapsed"]]
  how <- tryCatch({
    force(expr)
    # A search that ended first must not leave the signal to hit later code.
    Sys.sleep(delay + 1)
    "returned"
  }, interrupt = function(c) "interrupt")
  list(how = how, after = proc.time()[["elapsed"]] - began - delay)
}

small_case <- list(alpha = 0.25, beta = 0.3, p0 = 0.1, p1 = 0.6, p2 = 0.6,
                   nmax = 8)

test_that("R's own time-limit conditions are simple errors with R's message", {
  expect_s3_class(r_time_limit$elapsed, "simpleError")
  expect_s3_class(r_time_limit$cpu, "simpleError")
  expect_identical(conditionMessage(r_time_limit$elapsed),
                   gettext("reached elapsed time limit", domain = "R"))
  expect_identical(conditionMessage(r_time_limit$cpu),
                   gettext("reached CPU time limit", domain = "R"))
})

test_that("a time limit ends a search on any thread count as R's time-limit error, without result", {
  expected <- do.call(parashar_call, small_case)
  # The searches of long_parashar and literal_search cannot end within
  # minutes, so every limit lands while they run.
  for (threads in c(1, 2, 8)) {
    for (case in list(fast = long_parashar, literal = literal_search)) {
      for (limit in names(r_time_limit)) {
        label <- sprintf("%s limit, nmax %d, %d threads", limit, case$nmax, threads)
        res <- "untouched"
        got <- under_time_limit(0.2, res <- do.call(parashar_call,
                                                    c(case, list(nthreads = threads))),
                                cpu = limit == "cpu")
        expect_identical(class(got$how), class(r_time_limit[[limit]]), label = label)
        expect_identical(conditionMessage(got$how),
                         conditionMessage(r_time_limit[[limit]]), label = label)
        expect_identical(got$printed, character(), label = label)
        expect_identical(res, "untouched", label = label)
      }
    }
    # The session goes on and the next search gives the same design.
    again <- do.call(parashar_call, c(small_case, nthreads = threads))
    expect_identical(again[names(again) != "nthreads"],
                     expected[names(expected) != "nthreads"])
  }
  expect_identical(design_of(expected, parashar_design_names),
                   design_of(do.call(parashar_brute, small_case)$best,
                             parashar_design_names))
})

test_that("try() catches a time limit that ends a search, and a batch of searches goes on", {
  searches <- list(
    design = function() do.call(parashar_design, c(long_parashar, nthreads = 2,
                                                   progress = FALSE)),
    frontier = function() do.call(parashar_designs, c(long_parashar, nthreads = 1,
                                                      progress = FALSE)),
    design = function() do.call(parashar_design, c(long_parashar, progress = FALSE)))
  ended <- character()
  # A loop as a user writes one: each search under its own limit, and the
  # loop goes on after each.
  for (search in searches) {
    setTimeLimit(elapsed = 0.3, transient = TRUE)
    res <- try(search(), silent = TRUE)
    setTimeLimit(elapsed = Inf)
    ended <- c(ended, if (inherits(res, "try-error"))
      conditionMessage(attr(res, "condition")) else "returned")
  }
  expect_identical(ended, rep(conditionMessage(r_time_limit$elapsed), 3))
})

test_that("a SIGINT from another process ends a search on several threads within half a second", {
  skip_on_os("windows")
  expected <- parashar_design(0.1, 0.2, 0.1, 0.3, 0.3, nmax = 60, nthreads = 1,
                              progress = FALSE)
  cases <- list(
    design = function() do.call(parashar_design, c(long_parashar, nthreads = 4,
                                                   progress = FALSE)),
    frontier = function() do.call(parashar_designs, c(long_parashar, nthreads = 4,
                                                      progress = FALSE)),
    literal = function() do.call(parashar_call, c(literal_search, nthreads = 4)))
  for (name in names(cases)) {
    got <- under_signal(0.3, cases[[name]]())
    expect_identical(got$how, "interrupt", label = name)
    expect_lt(got$after, 0.5)
  }
  again <- parashar_design(0.1, 0.2, 0.1, 0.3, 0.3, nmax = 60, nthreads = 4,
                           progress = FALSE)
  expect_identical(again[names(again) != "inputs"], expected[names(expected) != "inputs"])
})
