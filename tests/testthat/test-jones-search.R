# The Jones search through .C: what it reports is checked against R's own
# binomial sums and, for the choice among designs, against a brute-force
# enumeration of every candidate in the search's loop order.

# alpha, beta, p0, p1, p2, prop2, nmax, r11, r21, n11, n21
jones_case <- list(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                   prop2 = 0.5, nmax = 60, r11 = 2, r21 = 2, n11 = 15, n21 = 15)

run_jones <- function(case, ...) do.call(jones_call, c(case, list(...)))
brute_jones <- function(case) do.call(jones_brute, case)
oc_jones <- function(case, res) {
  d <- c(case[c("n11", "n21", "r11", "r21")], res[jones_design_names])
  jones_oc_by_enumeration(d, case$p0, case$p1, case$p2, case$prop2)
}
stage1_stop <- function(case) with(case, pbinom(r11 - 1, n11, p0) *
                                         pbinom(r21 - 1, n21, p0))
expect_only_pet_written <- function(res, case, EN = unset) {
  expect_equal(res$PET, stage1_stop(case), tolerance = 1e-12)
  expect_unwritten(res, setdiff(jones_outputs, c("PET", "EN")))
  expect_identical(res$EN, as.double(EN))
}

test_that("a Jones search reports a design that holds up", {
  res <- run_jones(jones_case)
  expect_admissible(res, oc_jones(jones_case, res), jones_case$alpha,
                    jones_case$beta)
  expect_lte(jones_case$n11 + jones_case$n21 + max(res$n2both, res$n22s),
             jones_case$nmax)
})

test_that("one thread reports the best design, of equal ones the last in loop order", {
  # The last two cases have several admissible designs with the smallest E:
  # they share the stage-2 sizes and differ in the final boundaries.
  cases <- list(
    list(case = jones_case, ties = 1),
    list(case = modifyList(jones_case, list(alpha = 0.2, p0 = 0.2, p1 = 0.5,
                                            p2 = 0.5, nmax = 30, r11 = 1,
                                            r21 = 1, n11 = 10, n21 = 10)),
         ties = 2),
    list(case = modifyList(jones_case, list(alpha = 0.2, p1 = 0.5, p2 = 0.5,
                                            nmax = 30, r11 = 1, r21 = 1,
                                            n11 = 10, n21 = 10)),
         ties = 13))
  for (row in cases) {
    brute <- brute_jones(row$case)
    expect_gt(brute$margin, 1e-9)
    expect_identical(nrow(brute$ties), as.integer(row$ties))
    res <- run_jones(row$case)
    expect_identical(design_of(res, jones_design_names),
                     design_of(brute$best, jones_design_names))
    expect_equal(res$EN, brute$best$EN, tolerance = 1e-12)
  }
})

test_that("without an admissible design only PET is written", {
  # Power 0.99 is out of reach within 60 patients.
  case <- modifyList(jones_case, list(beta = 0.01))
  expect_identical(nrow(brute_jones(case)$admissible), 0L)
  expect_only_pet_written(run_jones(case), case)
})

test_that("nmax below the stage-1 total writes only PET", {
  case <- modifyList(jones_case, list(nmax = 29))
  expect_only_pet_written(run_jones(case), case)
  case <- modifyList(jones_case, list(nmax = -1))
  expect_only_pet_written(run_jones(case, nthreads = 4), case)
})

test_that("a positive EN bound admits only designs at most that large", {
  best <- run_jones(jones_case)
  for (bound in best$EN + c(1, 0)) {
    res <- run_jones(jones_case, EN = bound)
    expect_identical(res[jones_outputs], best[jones_outputs])
  }
  bound <- best$EN - 1e-6
  expect_only_pet_written(run_jones(jones_case, EN = bound), jones_case,
                          EN = bound)
})

test_that("the thread count changes nothing but the choice among ties", {
  # nthreads 0 and -1 run on one thread; nmax + 2 threads leave some with no
  # index to take.
  case <- modifyList(jones_case, list(alpha = 0.2, p0 = 0.2, p1 = 0.5,
                                      p2 = 0.5, nmax = 30, r11 = 1, r21 = 1,
                                      n11 = 10, n21 = 10))
  one <- run_jones(case)
  for (row in list(list(nthreads = 0, sequential = TRUE),
                   list(nthreads = -1, sequential = TRUE),
                   list(nthreads = 4, sequential = FALSE),
                   list(nthreads = case$nmax + 2, sequential = FALSE))) {
    res <- run_jones(case, nthreads = row$nthreads)
    expect_identical(res$EN, one$EN)
    expect_admissible(res, oc_jones(case, res), case$alpha, case$beta)
    if (row$sequential)
      expect_identical(res[jones_outputs], one[jones_outputs])
  }
  res <- run_jones(jones_case, nthreads = 4)
  expect_identical(res$EN, run_jones(jones_case)$EN)
})

test_that("negative sizes or boundaries and shares outside [0, 1] write nothing at once", {
  # Such values would reach the calculators as counts near 2^32 and sum for
  # minutes before the search could poll; they describe no design.
  changes <- list(list(n11 = -1), list(n21 = -2147483647), list(r11 = -1),
                  list(r21 = -3), list(prop2 = -0.1), list(prop2 = 1.5),
                  list(prop2 = NaN), list(prop2 = -Inf))
  for (change in changes) {
    res <- do.call(jones_call, c(modifyList(jones_case, change),
                                 list(NAOK = TRUE)))
    expect_unwritten(res, jones_outputs)
  }
})
