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
