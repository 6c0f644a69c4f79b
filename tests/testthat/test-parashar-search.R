# The Parashar search through .C: what it reports is checked against R's own
# binomial sums and, for the choice among designs, against a brute-force
# enumeration of every candidate in the search's loop order. The candidate
# space grows steeply with nmax, so the cases stay at nmax <= 16.

parashar_case <- function(alpha, beta, p0, p1, p2 = p1, nmax)
  list(alpha = alpha, beta = beta, p0 = p0, p1 = p1, p2 = p2, nmax = nmax)

run_parashar <- function(case, ...) do.call(parashar_call, c(case, list(...)))
brute_parashar <- function(case) do.call(parashar_brute, case)
oc_parashar <- function(case, res)
  parashar_oc_by_enumeration(res, case$p0, case$p1, case$p2)

# Two cases that find a design; the brute force is too slow for them.
found_cases <- list(parashar_case(0.15, 0.2, 0.1, 0.5, nmax = 16),
                    parashar_case(0.2, 0.2, 0.2, 0.6, nmax = 16))
# Small cases for the brute force: in the first two several designs have
# the smallest EN (differing in r2 and N2s, or in N2s alone); in the others
# one design is best among hundreds of admissible ones.
small_case <- parashar_case(0.3, 0.3, 0.1, 0.5, nmax = 10)
brute_cases <- list(
  list(case = parashar_case(0.25, 0.3, 0.1, 0.6, nmax = 8), tied = TRUE),
  list(case = small_case, tied = TRUE),
  list(case = parashar_case(0.2, 0.2, 0.2, 0.6, nmax = 12), tied = FALSE),
  list(case = parashar_case(0.2, 0.2, 0.1, 0.5, nmax = 14), tied = FALSE))

test_that("a Parashar search reports a design that holds up", {
  for (case in found_cases) {
    res <- run_parashar(case, nthreads = 4)
    expect_admissible(res, oc_parashar(case, res), case$alpha, case$beta)
    # Stop after stage 1, both continue, subgroup 2 alone: nothing else.
    expect_equal(res$PET + sum(parashar_branches(res, case$p0)), 1,
                 tolerance = 1e-12)
    stage2 <- c(n12 = res$N1 - res$n11, n22 = res$N2 - res$n21,
                n22s = res$N2s - res$n21)
    expect_true(all(stage2 >= 0))
    expect_lte(max(res$N1 + res$N2, res$n11 + res$N2s), case$nmax)
  }
})

test_that("one thread reports the best design, of equal ones the last in loop order", {
  for (row in brute_cases) {
    case <- row$case
    brute <- brute_parashar(case)
    expect_gt(brute$margin, 1e-9)
    expect_identical(nrow(brute$ties) > 1, row$tied)
    res <- run_parashar(case)
    expect_identical(design_of(res, parashar_design_names),
                     design_of(brute$best, parashar_design_names))
    expect_equal(res$EN, brute$best$EN, tolerance = 1e-12)
    expect_admissible(res, oc_parashar(case, res), case$alpha, case$beta)
  }
})

test_that("one and several threads find the same EN", {
  for (case in list(found_cases[[1]], small_case)) {
    one <- run_parashar(case)
    several <- run_parashar(case, nthreads = 4)
    expect_identical(several$EN, one$EN)
    expect_admissible(several, oc_parashar(case, several), case$alpha,
                      case$beta)
  }
})

test_that("nmax = -1 writes nothing", {
  for (nthreads in c(1, 4)) {
    res <- run_parashar(parashar_case(0.2, 0.2, 0.2, 0.6, nmax = -1),
                        nthreads = nthreads)
    expect_unwritten(res, parashar_outputs)
  }
})

test_that("a positive EN bound admits only designs at most that large", {
  case <- small_case
  best <- run_parashar(case)
  for (bound in best$EN + c(0.5, 0)) {
    res <- run_parashar(case, EN = bound)
    expect_identical(res[parashar_outputs], best[parashar_outputs])
  }
  bound <- best$EN - 1e-6
  res <- run_parashar(case, EN = bound)
  expect_unwritten(res, setdiff(parashar_outputs, "EN"))
  expect_identical(res$EN, bound)
})
