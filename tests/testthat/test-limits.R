# No call of the search functions runs into a search that cannot end: sizes
# above what the fast searches serve are refused at once, with an error that
# names the argument and states the limit, and a Jones stage 1 larger than
# nmax gives the not-found design without a search.

# Evaluates `expr` with a time limit that only a hanging call would meet.
ends <- function(expr) {
  setTimeLimit(elapsed = 20, transient = TRUE)
  on.exit(setTimeLimit(elapsed = Inf))
  tryCatch(expr, error = identity)
}

limit_message <- function(name, got) {
  sprintf("`%s` must be a whole number from 0 to 1000, the largest the searches serve; got %s.",
          name, got)
}

jones_setting <- list(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                      prop2 = 0.5, r11 = 2, r21 = 2, n11 = 15, n21 = 15,
                      progress = FALSE)

test_that("nmax up to the limit is searched; above it, or at the largest integer, is refused", {
  for (nmax in c(999, 1000)) {
    d <- ends(do.call(jones_design, c(jones_setting, nmax = nmax)))
    expect_s3_class(d, "tarnwick_design")
    expect_true(d$found)
    expect_identical(d$inputs$nmax, as.integer(nmax))
  }
  cases <- list(list(1001, "1001"), list(.Machine$integer.max, "2147483647"), list(1e9, "1e+09"))
  for (case in cases) {
    for (search in list(parashar_design, parashar_designs)) {
      err <- ends(search(0.1, 0.2, 0.1, 0.3, 0.3, nmax = case[[1]], progress = FALSE))
      expect_s3_class(err, "tarnwick_bad_argument")
      expect_identical(conditionMessage(err), limit_message("nmax", case[[2]]))
    }
    err <- ends(do.call(jones_design, c(jones_setting, nmax = case[[1]])))
    expect_identical(conditionMessage(err), limit_message("nmax", case[[2]]))
  }
})

test_that("the largest size and the most threads R accepts are the library's own", {
  ns <- asNamespace("tarnwick")
  native <- .C("Dlimits", largest_n = integer(1), most_threads = integer(1),
               PACKAGE = "tarnwick")
  expect_identical(ns$largest_nmax, native$largest_n)
  expect_identical(ns$thread_ceiling, native$most_threads)
})

test_that("a Jones stage 1 beyond nmax gives the not-found design at once; beyond the limit an error", {
  args <- modifyList(jones_setting, list(nmax = 20, r11 = 1, r21 = 1, n21 = 5))
  for (search in list(jones_design, jones_designs)) {
    d <- ends(do.call(search, modifyList(args, list(n11 = 16))))
    expect_false(d$found)
    expect_match(paste(format(d), collapse = " "), "below the stage-1 total n11 \\+ n21 = 21")
    err <- ends(do.call(search, modifyList(args, list(n11 = 1e9))))
    expect_identical(conditionMessage(err), limit_message("n11", "1e+09"))
    err <- ends(do.call(search, modifyList(args, list(r21 = 1001))))
    expect_identical(conditionMessage(err), limit_message("r21", "1001"))
  }
})

# The thread limit: four times the logical CPUs of the machine, at most
# 1024, whatever the options or the share of a worker.
most_threads_here <- min(1024L, 4L * max(1L, parallel::detectCores(), na.rm = TRUE))
threads_message <- function(got) {
  sprintf("`nthreads` must be a whole number from 1 to %d (4 times the logical CPUs of this machine, at most 1024); got %s.",
          most_threads_here, got)
}
parts_message <- function(nmax, got) {
  sprintf("`parts` must be a whole number from 1 to nmax + 1 = %d; got %s.", nmax + 1L, got)
}
tiny_parashar <- list(alpha = 0.3, beta = 0.3, p0 = 0.1, p1 = 0.6, p2 = 0.6, nmax = 8,
                      progress = FALSE)
tiny_jones <- modifyList(jones_setting, list(nmax = 40))

test_that("nthreads up to four times the logical CPUs is used, above it refused at once", {
  # Held to one thread by options, as a worker's share would be: the limit
  # stays.
  old <- options(tarnwick.threads = 1, mc.cores = 1)
  on.exit(options(old))
  reference <- do.call(parashar_design, c(tiny_parashar, nthreads = 1))
  d <- ends(do.call(parashar_design, c(tiny_parashar, nthreads = most_threads_here)))
  expect_identical(d[names(d) != "inputs"], reference[names(reference) != "inputs"])
  expect_identical(d$inputs$nthreads, most_threads_here)
  scan <- ends(parashar_scan(as.data.frame(tiny_parashar[1:6]), nthreads = most_threads_here,
                             progress = FALSE))
  expect_identical(scan$nthreads, most_threads_here)

  searches <- list(
    parashar_design = function(n) do.call(parashar_design, c(tiny_parashar, nthreads = n)),
    parashar_designs = function(n) do.call(parashar_designs, c(tiny_parashar, nthreads = n)),
    jones_design = function(n) do.call(jones_design, c(tiny_jones, nthreads = n)),
    jones_designs = function(n) do.call(jones_designs, c(tiny_jones, nthreads = n)),
    parashar_scan = function(n) parashar_scan(as.data.frame(tiny_parashar[1:6]), nthreads = n,
                                              progress = FALSE))
  cases <- list(list(most_threads_here + 1L, format(most_threads_here + 1L)),
                list(1e9, "1e+09"), list(.Machine$integer.max, "2147483647"),
                list(0, "0"))
  for (name in names(searches)) {
    for (case in cases) {
      err <- ends(searches[[name]](case[[1]]))
      expect_s3_class(err, "tarnwick_bad_argument")
      expect_identical(conditionMessage(err), threads_message(case[[2]]),
                       label = sprintf("%s(nthreads = %s)", name, case[[2]]))
    }
  }
})

test_that("an explicit thread count at the limit works in a worker on the same machine", {
  skip_if_not_installed("future")
  old <- future::plan(future::multisession, workers = 1)
  on.exit(future::plan(old))
  scan <- ends(parashar_scan(as.data.frame(tiny_parashar[1:6]), nthreads = most_threads_here,
                             progress = FALSE))
  expect_identical(scan$error, NA_character_)
  expect_identical(scan$nthreads, most_threads_here)
})

test_that("parts up to nmax + 1 are searched, more are refused at once", {
  skip_if_not_installed("future.apply")
  whole <- do.call(parashar_design, c(tiny_parashar, nthreads = 1))
  split <- ends(do.call(parashar_design, c(tiny_parashar, nthreads = 1, parts = 9)))
  expect_identical(split, whole)
  cases <- list(list(10, "10"), list(1e9, "1e+09"), list(.Machine$integer.max, "2147483647"),
                list(0, "0"), list(2.5, "2.5"))
  searches <- list(
    parashar_design = function(p) do.call(parashar_design, c(tiny_parashar, parts = p)),
    parashar_designs = function(p) do.call(parashar_designs, c(tiny_parashar, parts = p)),
    jones_design = function(p) do.call(jones_design, c(modifyList(tiny_jones, list(nmax = 8)),
                                                       parts = p)))
  for (name in names(searches)) {
    for (case in cases) {
      err <- ends(searches[[name]](case[[1]]))
      expect_s3_class(err, "tarnwick_bad_argument")
      expect_identical(conditionMessage(err), parts_message(8L, case[[2]]),
                       label = sprintf("%s(parts = %s)", name, case[[2]]))
    }
  }
})
