# A search in a forked child (parallel::mclapply, a multicore future) ends,
# with the design its parent finds, after the parent has searched on many
# threads. The OpenMP runtime's pooled threads do not survive fork(): a team
# of more than one would wait for them forever, so a child searches on the
# one thread it has.

fork_cases <- list(
  Parashar = list(fun = "parashar_design",
                  args = list(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3,
                              p2 = 0.3, nmax = 60)),
  Jones = list(fun = "jones_design",
               args = list(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3,
                           p2 = 0.3, prop2 = 0.5, nmax = 60, r11 = 2, r21 = 2,
                           n11 = 15, n21 = 15)))

# Runs in a fresh R process, so that a child that hangs blocks that process
# only: a search on four threads, then the same search in two children
# forked by `backend`, each with `threads` (NULL: the default). Returns the
# designs, the parent's first, without the thread count they record.
fork_scenario <- function(fun, args, backend, threads) {
  library(tarnwick)
  search <- function(nthreads) {
    d <- do.call(fun, c(args, list(progress = FALSE),
                        if (!is.null(nthreads)) list(nthreads = nthreads)))
    d$inputs$nthreads <- NULL
    d
  }
  parent <- search(4L)
  children <- if (backend == "mclapply") {
    parallel::mclapply(1:2, function(i) search(threads), mc.cores = 2)
  } else {
    future::plan(future::multicore, workers = 2)
    futures <- lapply(1:2, function(i) future::future(search(threads)))
    # A multicore plan falls back to running here where forks are not
    # supported; the test needs real children.
    stopifnot(all(vapply(futures, inherits, NA, "MulticoreFuture")))
    lapply(futures, future::value)
  }
  c(list(parent), children)
}

test_that("forked children find the parent's design, with the default and an explicit thread count", {
  skip_on_os("windows")
  skip_if_not_installed("callr")
  skip_if_not_installed("future")
  for (family in names(fork_cases)) {
    for (backend in c("mclapply", "multicore")) {
      for (threads in list(NULL, 4L)) {
        label <- sprintf("%s in %s children, nthreads = %s", family, backend,
                         if (is.null(threads)) "default" else threads)
        # A minute is far more than the searches take; a child that hangs
        # fails the case instead of blocking the run.
        got <- tryCatch(
          callr::r(fork_scenario,
                   args = list(fun = fork_cases[[family]]$fun,
                               args = fork_cases[[family]]$args,
                               backend = backend, threads = threads),
                   timeout = 60),
          callr_timeout_error = function(e) "hung")
        if (identical(got, "hung")) {
          fail(sprintf("%s: the search hung", label))
          next
        }
        expect_length(got, 3)
        expect_true(got[[1]]$found, label = label)
        for (k in 2:3) expect_identical(got[[k]], got[[1]], label = label)
      }
    }
  }
})

test_that("a forked child records the one thread its search ran on, in the design and in a scan", {
  skip_on_os("windows")
  skip_if_not_installed("callr")
  skip_if_not_installed("future")
  recorded <- callr::r(function() {
    library(tarnwick)
    grid <- data.frame(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
                       nmax = 14)
    threads <- function() {
      d <- parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6,
                           p2 = 0.6, nmax = 14, nthreads = 4, progress = FALSE)
      s <- parashar_scan(grid, nthreads = 4, progress = FALSE)
      c(design = d$inputs$nthreads, scan = s$nthreads,
        scan_design = scan_design(s, 1)$inputs$nthreads)
    }
    parent <- threads()
    # A scan under a multicore plan searches in forked children too.
    future::plan(future::multicore, workers = 2)
    f <- future::future(threads())
    stopifnot(inherits(f, "MulticoreFuture"))
    list(parent = parent,
         mclapply = parallel::mclapply(1:2, function(i) threads(),
                                       mc.cores = 2)[[2]],
         multicore = future::value(f),
         multicore_scan = parashar_scan(grid, nthreads = 4,
                                        progress = FALSE)$nthreads)
  }, timeout = 60)
  four <- c(design = 4L, scan = 4L, scan_design = 4L)
  expect_identical(recorded$parent, four)
  expect_identical(recorded$mclapply, four - 3L)
  expect_identical(recorded$multicore, four - 3L)
  expect_identical(recorded$multicore_scan, 1L)
})
