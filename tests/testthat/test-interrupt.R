# A time limit is seen where R_CheckUserInterrupt is called: only a
# one-thread search asks R, so only a one-thread search can be interrupted.

# Evaluates `expr` under an elapsed-time limit and tells how it ended:
# "interrupt", the message of an error, or the value of `expr`. A transient
# limit would hold for the rest of the test run, so it is lifted on exit.
under_time_limit <- function(seconds, expr) {
  setTimeLimit(elapsed = seconds, transient = TRUE)
  on.exit(setTimeLimit(elapsed = Inf))
  tryCatch(expr, interrupt = function(c) "interrupt",
           error = conditionMessage)
}

# Several seconds on one thread; well under a second on four.
long_search <- list(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                    nmax = 300)
multi_thread_search <- modifyList(long_search, list(nmax = 120))
small_case <- list(alpha = 0.25, beta = 0.3, p0 = 0.1, p1 = 0.6, p2 = 0.6,
                   nmax = 8)

test_that("a time limit ends a one-thread search as interrupted, without result", {
  limit <- 0.2
  res <- "untouched"
  start <- proc.time()[["elapsed"]]
  # R prints the time limit as an error on the console when the search
  # meets it; the test keeps that off the test output.
  capture.output(type = "message",
    how <- under_time_limit(limit, {
      res <- do.call(parashar_call, c(long_search, list(nthreads = 1)))
      "returned"
    }))
  if (how == "returned" && proc.time()[["elapsed"]] - start < limit)
    skip("the search ended before the limit")
  expect_identical(how, "interrupt")
  expect_identical(res, "untouched")

  # The next call runs to its end and gives the right design.
  res <- do.call(parashar_call, small_case)
  expect_identical(design_of(res, parashar_design_names),
                   design_of(do.call(parashar_brute, small_case)$best,
                             parashar_design_names))
})

test_that("a multi-thread search does not stop for a time limit", {
  case <- c(multi_thread_search, list(nthreads = 4))
  took <- system.time(expected <- do.call(parashar_call, case))[["elapsed"]]
  limit <- took / 4
  res <- NULL
  start <- proc.time()[["elapsed"]]
  how <- under_time_limit(limit, {
    res <- do.call(parashar_call, case)
    returned_after <- proc.time()[["elapsed"]] - start
    # R sees the expired limit at its next check, which this loop reaches;
    # that check may also come before the assignment above completes.
    while (proc.time()[["elapsed"]] - start < 10 * took + 1) NULL
    "limit never seen"
  })
  expect_identical(how, "reached elapsed time limit")
  if (!is.null(res)) {
    if (returned_after <= limit) skip("the search ended before the limit")
    expect_identical(res, expected)
  }
})
