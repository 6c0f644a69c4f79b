# A time limit is seen where R_CheckUserInterrupt is called: R's thread asks
# R during every search, on any thread count.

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

test_that("a time limit ends a multi-thread search as interrupted, without result", {
  case <- c(multi_thread_search, list(nthreads = 4))
  expected <- do.call(parashar_call, case)
  for (threads in c(2, 8)) {
    res <- "untouched"
    capture.output(type = "message",
      how <- under_time_limit(0.05, {
        res <- do.call(parashar_call, modifyList(long_search, list(nthreads = threads)))
        "returned"
      }))
    expect_identical(how, "interrupt")
    expect_identical(res, "untouched")
  }
  # The session goes on and the next search gives the same design.
  expect_identical(do.call(parashar_call, case), expected)
})
