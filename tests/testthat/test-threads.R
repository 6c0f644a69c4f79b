# On any number of threads both entry points and the R functions report the
# design that one thread reports: every integer and every figure bit for
# bit, including which of several designs with equal EN is reported.

threads_to_try <- c(1L, 2L, 8L)

expect_same_on_every_thread_count <- function(call, args, label) {
  results <- lapply(threads_to_try, function(n) {
    res <- do.call(call, c(args, nthreads = n))
    res[names(res) != "nthreads"]
  })
  for (k in seq_along(results)[-1]) {
    expect_identical(results[[k]], results[[1]],
                     label = sprintf("%s on %d threads", label, threads_to_try[k]))
  }
  results[[1]]
}

test_that("a seeded grid of settings gives the same designs on 1, 2 and 8 threads", {
  set.seed(91222)
  found <- 0
  for (k in 1:24) {
    p0 <- round(runif(1, 0, 0.3), 2)
    args <- list(alpha = round(runif(1, 0.1, 0.35), 2),
                 beta = round(runif(1, 0.15, 0.4), 2), p0 = p0,
                 p1 = min(1, round(p0 + runif(1, 0.2, 0.6), 2)),
                 p2 = min(1, round(p0 + runif(1, 0.1, 0.6), 2)))
    p <- expect_same_on_every_thread_count(
      parashar_call, c(args, nmax = sample(10:30, 1)), sprintf("Parashar case %d", k))
    n11 <- sample(0:12, 1)
    n21 <- sample(0:12, 1)
    j <- expect_same_on_every_thread_count(
      jones_call, c(args, prop2 = sample(c(0, 0.25, 0.5, 1), 1),
                    nmax = sample(10:80, 1), r11 = sample(0:3, 1),
                    r21 = sample(0:3, 1), n11 = n11, n21 = n21),
      sprintf("Jones case %d", k))
    found <- found + (p$n11 != unset) + (j$n2both != unset)
  }
  expect_gt(found, 10)
})

# With p0 = 0 many designs share the smallest EN, and the designs that tie
# come from several outer indices: (n11, n12) pairs for Parashar, n2both for
# Jones (no both-continue branch is possible under p0 when r11 >= 1). Every
# thread count must report the one that the loop order visits last.
test_that("ties that span several outer indices go to the candidate met last, on any thread count", {
  parashar_ties <- list(list(alpha = 0.3, beta = 0.3, p0 = 0, p1 = 0.6, p2 = 0.6, nmax = 10),
                        list(alpha = 0.3, beta = 0.3, p0 = 0, p1 = 0.5, p2 = 0.5, nmax = 9))
  for (args in parashar_ties) {
    brute <- do.call(parashar_brute, args)
    expect_gt(length(unique(paste(brute$ties$n11, brute$ties$n12))), 1)
    res <- expect_same_on_every_thread_count(parashar_call, args, "Parashar ties")
    expect_identical(design_of(res, parashar_design_names),
                     design_of(brute$best, parashar_design_names))
  }
  jones_ties <- list(alpha = 0.2, beta = 0.3, p0 = 0, p1 = 0.5, p2 = 0.5, prop2 = 0.5,
                     nmax = 20, r11 = 1, r21 = 0, n11 = 3, n21 = 3)
  brute <- do.call(jones_brute, jones_ties)
  expect_gt(length(unique(brute$ties$n2both)), 1)
  res <- expect_same_on_every_thread_count(jones_call, jones_ties, "Jones ties")
  expect_identical(design_of(res, jones_design_names),
                   design_of(brute$best, jones_design_names))
})

test_that("the R functions give the same designs and frontiers on any thread count", {
  strip <- function(x) { x$inputs$nthreads <- NULL; x }
  for (threads in c(2L, 8L)) {
    expect_identical(
      strip(parashar_design(0.3, 0.3, 0, 0.6, 0.6, nmax = 12, nthreads = threads,
                            progress = FALSE)),
      strip(parashar_design(0.3, 0.3, 0, 0.6, 0.6, nmax = 12, nthreads = 1,
                            progress = FALSE)))
    one <- parashar_designs(0.1, 0.2, 0.1, 0.3, 0.3, nmax = 50, nthreads = 1,
                            progress = FALSE)
    many <- parashar_designs(0.1, 0.2, 0.1, 0.3, 0.3, nmax = 50, nthreads = threads,
                             progress = FALSE)
    expect_identical(as.data.frame(many), as.data.frame(one))
  }
})
