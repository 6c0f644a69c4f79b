# R's thread polls R for an interrupt during every search, on any thread
# count, so a time limit, Ctrl-C or a SIGINT from outside ends the call as
# R's interrupt condition, without a result, and the session goes on.

# Evaluates `expr` under an elapsed-time limit and tells how it ended:
# "interrupt", the message of an error, or the value of `expr`. A transient
# limit would hold for the rest of the test run, so it is lifted on exit.
under_time_limit <- function(seconds, expr) {
  setTimeLimit(elapsed = seconds, transient = TRUE)
  on.exit(setTimeLimit(elapsed = Inf))
  tryCatch(expr, interrupt = function(c) "interrupt",
           error = conditionMessage)
}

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

# Minutes on any thread count.
long_search <- list(alpha = 0.05, beta = 0.1, p0 = 0.2, p1 = 0.4, p2 = 0.4,
                    nmax = 1000)
# Beyond what the fast search serves, Dparashar runs its literal search,
# which would never end here.
literal_search <- modifyList(long_search, list(nmax = 1001))
small_case <- list(alpha = 0.25, beta = 0.3, p0 = 0.1, p1 = 0.6, p2 = 0.6,
                   nmax = 8)

test_that("a time limit ends a search on any thread count as interrupted, without result", {
  expected <- do.call(parashar_call, small_case)
  for (threads in c(1, 2, 8)) {
    for (case in list(fast = long_search, literal = literal_search)) {
      res <- "untouched"
      # R prints the time limit on the console when the search meets it;
      # the test keeps that off the test output.
      capture.output(type = "message",
        how <- under_time_limit(0.2, {
          res <- do.call(parashar_call, c(case, list(nthreads = threads)))
          "returned"
        }))
      expect_identical(how, "interrupt", label = sprintf("%d threads", threads))
      expect_identical(res, "untouched")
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

test_that("a SIGINT from another process ends a search on several threads within half a second", {
  skip_on_os("windows")
  expected <- parashar_design(0.1, 0.2, 0.1, 0.3, 0.3, nmax = 60, nthreads = 1,
                              progress = FALSE)
  cases <- list(
    design = function() parashar_design(alpha = 0.05, beta = 0.1, p0 = 0.2, p1 = 0.4,
                                        p2 = 0.4, nmax = 1000, nthreads = 4,
                                        progress = FALSE),
    frontier = function() parashar_designs(alpha = 0.05, beta = 0.1, p0 = 0.2, p1 = 0.4,
                                           p2 = 0.4, nmax = 1000, nthreads = 4,
                                           progress = FALSE),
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
