# A rate outside [0, 1] reaches R as the dependency's message, printed once,
# and the R error "Aborting Scythe C++ execution"; the call returns nothing
# and the session goes on as before.

# The printed lines, the error and the value of one call.
outcome_of <- function(expr) {
  value <- NULL
  output <- capture.output(
    error <- tryCatch({
      value <- expr
      NULL
    }, error = conditionMessage))
  list(output = output, error = error, value = value)
}

report_line <- function(kernel) {
  message <- c(pbinom = "p not in \\[0,1\\]", dbinom = "p not in \\[0, 1\\]")
  sprintf("^SCYTHE_INVALID ARGUMENT in distributions\\.h, %s, [0-9]+: %s!$",
          kernel, message[[kernel]])
}

jones_args <- list(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                   prop2 = 0.5, nmax = 60, r11 = 2, r21 = 2, n11 = 15, n21 = 15)
parashar_args <- list(alpha = 0.15, beta = 0.2, p0 = 0.1, p1 = 0.5, p2 = 0.5,
                      nmax = 8)

test_that("a rate outside [0, 1] gives one report and no result, on several threads", {
  # p0 of Jones fails before the search, in the stage-1 quantities, which
  # use the binomial mass; everything else fails inside the search, where a
  # distribution function comes first.
  cases <- data.frame(
    entry = rep(c("Djones", "Dparashar"), each = 3),
    rate = rep(c("p0", "p1", "p2"), 2),
    kernel = c("dbinom", rep("pbinom", 5)))
  entries <- list(Djones = list(call = jones_call, args = jones_args),
                  Dparashar = list(call = parashar_call, args = parashar_args))
  for (i in seq_len(nrow(cases))) {
    entry <- entries[[cases$entry[i]]]
    args <- entry$args
    args[[cases$rate[i]]] <- 1.5
    got <- outcome_of(do.call(entry$call, c(args, list(nthreads = 4))))
    expect_length(got$output, 1)
    expect_match(got$output, report_line(cases$kernel[i]))
    expect_identical(got$error, "Aborting Scythe C++ execution")
    expect_null(got$value)
  }

  # The session works as before.
  res <- do.call(jones_call, c(jones_args, list(nthreads = 4)))
  d <- c(jones_args[c("n11", "n21", "r11", "r21")], res[jones_design_names])
  expect_admissible(res, jones_oc_by_enumeration(d, 0.1, 0.3, 0.3, 0.5), 0.1,
                    0.2)
  case <- list(alpha = 0.25, beta = 0.3, p0 = 0.1, p1 = 0.6, p2 = 0.6, nmax = 8)
  expect_identical(
    design_of(do.call(parashar_call, case), parashar_design_names),
    design_of(do.call(parashar_brute, case)$best, parashar_design_names))
})

test_that("an invalid rate goes unreported when no candidate reaches a test that uses it", {
  for (nthreads in c(1, 4)) {
    # Power 0.8 through subgroup 1 needs P(X11 >= 1) >= 0.8 with n11 <= 3 at
    # p1 = 0.3, but 1 - 0.7^3 = 0.657: no candidate gets past subgroup 1 to
    # the first use of p2.
    got <- outcome_of(parashar_call(0.1, 0.2, 0.1, 0.3, 1.5, nmax = 3,
                                    nthreads = nthreads))
    expect_identical(got$output, character(0))
    expect_null(got$error)
    expect_unwritten(got$value, parashar_outputs)

    # A negative p1 makes every range of r1 empty, so no calculator runs.
    got <- outcome_of(do.call(jones_call, c(modifyList(jones_args,
                                                       list(p1 = -0.1)),
                                            list(nthreads = nthreads))))
    expect_identical(got$output, character(0))
    expect_null(got$error)
    expect_unwritten(got$value, setdiff(jones_outputs, "PET"))
  }
})

test_that("a rate that is not a number raises no error", {
  for (got in list(
    outcome_of(jones_call(0.1, 0.2, 0.1, 0.3, NaN, 0.5, 60, 2, 2, 15, 15,
                          nthreads = 4, NAOK = TRUE)),
    outcome_of(parashar_call(0.15, 0.2, NaN, 0.5, 0.5, 8, nthreads = 4,
                             NAOK = TRUE)))) {
    expect_identical(got$output, character(0))
    expect_null(got$error)
    expect_type(got$value, "list")
  }
})
