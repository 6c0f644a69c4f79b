# The data frames of designs and frontiers of both families share one row
# layout, update() searches again with arguments changed, and the prints
# fit 80 columns.

parashar_small <- function(...) {
  parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
                  nmax = 16, nthreads = 1, ...)
}
jones_small <- function(...) {
  jones_design(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
               prop2 = 0.5, nmax = 60, r11 = 2, r21 = 2, n11 = 15, n21 = 15,
               nthreads = 1, ...)
}

test_that("designs and frontiers of both families give rows of one layout, which bind", {
  p <- parashar_small()
  j <- jones_small()
  none <- parashar_small(EN = 1)
  f <- parashar_designs(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
                        nmax = 16, nthreads = 1, progress = FALSE)
  rows <- rbind(as.data.frame(p), as.data.frame(j), as.data.frame(none))
  expect_identical(rows$family, c("Parashar", "Jones", "Parashar"))
  expect_identical(rows$found, c(TRUE, TRUE, FALSE))
  # Each family's own integers, and NA where it has none.
  expect_identical(rows$N1[1:2], c(p$N1, NA))
  expect_identical(rows$n2both[1:2], c(NA, j$n2both))
  expect_identical(rows$Nmax[1:2], c(p$Nmax, j$Nmax))
  expect_identical(rows$prop2, c(NA, 0.5, NA))
  # The parts of the power at the planned rates, whose smaller is the power.
  for (k in 1:2) {
    d <- list(p, j)[[k]]
    oc <- if (k == 1) parashar_oc(d) else jones_oc(d)
    expect_equal(c(rows$power1[k], rows$power2[k]), c(oc$power1, oc$power2))
    expect_equal(rows$power[k], min(oc$power1, oc$power2))
  }
  expect_true(all(is.na(rows[3, c("n11", "power1", "EN")])))
  # A frontier's rows begin with the same columns, then its own.
  frame <- as.data.frame(f)
  expect_identical(names(frame)[seq_along(rows)], names(rows))
  expect_true(all(frame$family == "Parashar" & frame$found))
  expect_identical(frame$Nmax, vapply(seq_along(f), function(i) f[[i]]$Nmax, 1L))
  both <- rbind(rows, frame[names(rows)])
  expect_identical(nrow(both), 3L + length(f))
})

test_that("update() searches again with the arguments given changed", {
  p <- parashar_small()
  bigger <- update(p, nmax = 20, nthreads = 1)
  expect_identical(as.data.frame(bigger),
                   as.data.frame(parashar_design(alpha = 0.2, beta = 0.2,
                     p0 = 0.2, p1 = 0.6, p2 = 0.6, nmax = 20, nthreads = 1)))
  j <- jones_small()
  expect_identical(update(j, prop2 = 0.4, nthreads = 1)$inputs$prop2, 0.4)
  expect_identical(update(j, nthreads = 1)$n2both, j$n2both)
  f <- parashar_designs(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
                        nmax = 16, nthreads = 1, progress = FALSE)
  g <- update(f, nmax = 14, nthreads = 1, progress = FALSE)
  expect_s3_class(g, "tarnwick_parashar_frontier")
  expect_identical(g$inputs$nmax, 14L)
  expect_identical(update(f, EN = 9, evaluate = FALSE)$EN, 9)
  expect_error(update(p, nmx = 20), "`nmx` is no argument of parashar_design()",
               class = "tarnwick_bad_argument")
})

test_that("summary() of a frontier summarises it", {
  f <- parashar_designs(0.1, 0.2, 0.1, 0.3, 0.3, nmax = 60, nthreads = 1,
                        progress = FALSE)
  frame <- as.data.frame(f)
  text <- capture.output(print(summary(f)))
  expect_false(identical(text, capture.output(print(f))))
  expect_true(sprintf("  %d designs, %d admissible", nrow(frame),
                      sum(frame$admissible)) %in% text)
  expect_true(sprintf("  Nmax from %d (minimax) to %d (optimal)",
                      min(frame$Nmax), max(frame$Nmax)) %in% text)
  expect_true(sprintf("  EN under p0 from %.2f (optimal) to %.2f (minimax)",
                      min(frame$EN), max(frame$EN)) %in% text)
  expect_identical(nrow(summary(f)), sum(frame$admissible))
})

test_that("prints of designs, summaries and frontiers fit in 80 columns", {
  p <- parashar_design(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                       nmax = 60, nthreads = 1)
  j <- jones_small()
  fp <- parashar_designs(0.1, 0.2, 0.1, 0.3, 0.3, nmax = 60, nthreads = 1,
                         progress = FALSE)
  fj <- jones_designs(0.1, 0.2, 0.1, 0.3, 0.3, 0.5, nmax = 60, r11 = 2,
                      r21 = 2, n11 = 15, n21 = 15, nthreads = 1,
                      progress = FALSE)
  for (x in list(p, j, summary(p), summary(j), fp, fj, summary(fp),
                 summary(fj), parashar_oc(p), jones_oc(j))) {
    text <- capture.output(print(x))
    expect_lte(max(nchar(text)), 80)
  }
})
