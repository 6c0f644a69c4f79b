# One search split into parts over workers gives exactly the design (or the
# frontier) that one process gives, ties included.

strip <- function(x) {
  if (inherits(x, "tarnwick_frontier")) return(as.data.frame(x))
  x$inputs$nthreads <- NULL
  x
}

part_cases <- list(
  list(search = parashar_design,
       args = list(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3, nmax = 45)),
  # p0 = 0: many designs share the smallest EN, in several parts.
  list(search = parashar_design,
       args = list(alpha = 0.3, beta = 0.3, p0 = 0, p1 = 0.6, p2 = 0.6, nmax = 14)),
  list(search = parashar_designs,
       args = list(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3, nmax = 50)),
  list(search = jones_design,
       args = list(alpha = 0.2, beta = 0.3, p0 = 0, p1 = 0.5, p2 = 0.5, prop2 = 0.5,
                   nmax = 30, r11 = 1, r21 = 0, n11 = 3, n21 = 3)),
  list(search = jones_designs,
       args = list(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3, prop2 = 0.5,
                   nmax = 80, r11 = 1, r21 = 1, n11 = 10, n21 = 10)))

test_that("parts = 3 on two multisession workers equals one process", {
  skip_if_not_installed("future.apply")
  oplan <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(oplan))
  for (case in part_cases) {
    whole <- do.call(case$search, c(case$args, nthreads = 1, progress = FALSE))
    for (parts in c(2, 3)) {
      split <- do.call(case$search, c(case$args, nthreads = 1, progress = FALSE,
                                      parts = parts))
      expect_identical(strip(split), strip(whole))
    }
  }
})

test_that("parts under the sequential plan, with the thread count left to the workers", {
  skip_if_not_installed("future.apply")
  oplan <- future::plan(future::sequential)
  on.exit(future::plan(oplan))
  case <- part_cases[[2]]
  whole <- do.call(case$search, c(case$args, progress = FALSE))
  split <- do.call(case$search, c(case$args, progress = FALSE, parts = 5))
  expect_identical(strip(split), strip(whole))
})
