# plot() of a design draws, and returns, the probability of declaring each
# subgroup active against its true response rate.

# The package's own functions: a test helper defines functions of these
# names too.
jones_oc <- tarnwick::jones_oc
parashar_oc <- tarnwick::parashar_oc

test_that("the curves are the design's power at each rate", {
  d <- jones_design(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                    prop2 = 0.5, nmax = 60, r11 = 2, r21 = 2, n11 = 15,
                    n21 = 15, nthreads = 1)
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  curves <- plot(d, rates = c(0, 0.1, 0.3, 0.6, 1))
  expect_identical(curves$rate, c(0, 0.1, 0.3, 0.6, 1))
  at_p1 <- jones_oc(d)
  expect_equal(curves$subgroup1[3], at_p1$power1)
  expect_equal(curves$subgroup2[3], at_p1$power2)
  # With no responses nothing is declared active; subgroup 1 responding
  # always reaches every boundary.
  expect_identical(c(curves$subgroup1[1], curves$subgroup2[1]), c(0, 0))
  expect_equal(curves$subgroup1[5], 1)
  expect_true(all(diff(curves$subgroup1) > 0))
  expect_true(all(diff(curves$subgroup2) > 0))
})

test_that("plot() of a design not found says so, as for an empty frontier; bad rates are refused", {
  none <- parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6,
                          p2 = 0.6, nmax = 16, EN = 1, nthreads = 1)
  empty <- parashar_designs(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6,
                            p2 = 0.6, nmax = 6, nthreads = 1, progress = FALSE)
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  grDevices::dev.control("enable")
  # The words drawn, from the device's record of the page.
  drawn <- function(make) {
    make()
    unlist(lapply(grDevices::recordPlot()[[1]], function(op) {
      Filter(is.character, unlist(op[[2]], recursive = TRUE))
    }))
  }
  for (x in list(none, empty)) {
    expect_true("No design found" %in% drawn(function() plot(x)))
  }
  expect_identical(nrow(plot(none)), 0L)
  d <- parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
                       nmax = 16, nthreads = 1)
  expect_error(plot(d, rates = c(0.1, 1.2)), "`rates` must be a numeric vector",
               class = "tarnwick_bad_argument")
})
