# Every argument of the exported functions is checked in R before any
# native code runs; a bad one gets an error that names it and says what it
# must be.

# The package's own functions: a test helper defines functions of these
# names too.
jones_oc <- tarnwick::jones_oc
parashar_oc <- tarnwick::parashar_oc

jones_args <- list(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                   prop2 = 0.5, nmax = 60, r11 = 2, r21 = 2, n11 = 15,
                   n21 = 15, nthreads = 1)
parashar_args <- list(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
                      nmax = 16, nthreads = 1)
jones_oc_args <- list(p0 = 0.1, p1 = 0.3, p2 = 0.3, n11 = 15, n21 = 15,
                      r11 = 2, r21 = 2, n12 = 10, n22 = 9, r1 = 6, r2 = 5,
                      n22s = 6, r2s = 5)
parashar_oc_args <- list(p0 = 0.2, p1 = 0.6, p2 = 0.6, r11 = 2, r21 = 1,
                         n11 = 4, n21 = 3, r2s = 3, N2s = 7, r1 = 5, r2 = 2,
                         N1 = 12, N2 = 3)

open_rate <- "a single number in (0, 1)"
rate <- "a single number in [0, 1]"
count <- "a whole number >= 0 that fits an R integer (at most 2147483647)"
threads <- sprintf(
  "a whole number from 1 to %d (4 times the logical CPUs of this machine, at most 1024)",
  min(1024L, 4L * max(1L, parallel::detectCores(), na.rm = TRUE)))
# A split has at most nmax + 1 parts: it depends on the call's nmax.
parts <- function(args) sprintf("a whole number from 1 to nmax + 1 = %d", args$nmax + 1L)
bound <- "NULL (no bound) or a single finite number > 0"
served <- "a whole number from 0 to 1000, the largest the searches serve"
flag <- "TRUE or FALSE"

# Bad values per kind of argument, each with how the error shows it.
bad_values <- list(
  open_rate = list(list(0, "0"), list(1, "1"), list(-0.1, "-0.1"),
                   list(NA_real_, "NA"), list(NaN, "NaN"),
                   list(c(0.1, 0.2), "a vector of length 2"),
                   list("0.1", "\"0.1\""), list(TRUE, "TRUE (of type logical)"),
                   list(NULL, "NULL")),
  rate = list(list(-0.01, "-0.01"), list(1.01, "1.01"), list(Inf, "Inf"),
              list(NA, "NA"), list(numeric(), "a vector of length 0"),
              list(list(0.5), "an object of class \"list\"")),
  count = list(list(-1, "-1"), list(2.5, "2.5"), list(Inf, "Inf"),
               list(2^31, "2147483648"), list(NA_integer_, "NA"),
               list("3", "\"3\""), list(1:2, "a vector of length 2")),
  threads = list(list(0, "0"), list(-2L, "-2"), list(1.5, "1.5"),
                 list(NA, "NA")),
  parts = list(list(0, "0"), list(-2L, "-2"), list(1.5, "1.5"), list(NA, "NA"),
               list(Inf, "Inf"), list("2", "\"2\"")),
  served = list(list(-1, "-1"), list(2.5, "2.5"), list(Inf, "Inf"),
                list(1001, "1001"), list(2^31, "2147483648"),
                # Shown with every digit it needs to differ from 50.
                list(50.00000000000001, "50.000000000000007"),
                list(NA_integer_, "NA"), list("3", "\"3\""),
                list(1:2, "a vector of length 2")),
  flag = list(list(NA, "NA"), list(1, "1"), list("yes", "\"yes\""),
              list(c(TRUE, FALSE), "a vector of length 2"),
              list(NULL, "NULL")),
  bound = list(list(0, "0"), list(-3, "-3"), list(NA_real_, "NA"),
               list(Inf, "Inf"),
               list("5", "\"5\""), list(c(1, 2), "a vector of length 2"))
)
must_be <- list(open_rate = open_rate, rate = rate, count = count,
                threads = threads, parts = parts, bound = bound, served = served,
                flag = flag)
kinds <- list(alpha = "open_rate", beta = "open_rate", p0 = "rate",
              p1 = "rate", p2 = "rate", prop2 = "rate", nmax = "count",
              r11 = "count", r21 = "count", n11 = "count", n21 = "count",
              n12 = "count", n22 = "count", r1 = "count", r2 = "count",
              n22s = "count", r2s = "count", N1 = "count",
              N2 = "count", N2s = "count", nthreads = "threads", EN = "bound",
              progress = "flag", parts = "parts")
# The searches serve sizes and boundaries up to a limit.
search_kinds <- modifyList(kinds, list(nmax = "served", r11 = "served",
                                       r21 = "served", n11 = "served",
                                       n21 = "served"))
# So do the operating characteristics, for every size and boundary.
oc_kinds <- modifyList(kinds, sapply(c("r11", "r21", "n11", "n21", "n12", "n22",
                                       "r1", "r2", "n22s", "r2s", "N1", "N2",
                                       "N2s"),
                                     function(n) "served", simplify = FALSE))

functions <- list(
  jones_design = list(fun = jones_design, args = jones_args, kinds = search_kinds),
  parashar_design = list(fun = parashar_design, args = parashar_args,
                         kinds = search_kinds),
  jones_oc = list(fun = jones_oc, args = jones_oc_args, kinds = oc_kinds),
  parashar_oc = list(fun = parashar_oc, args = parashar_oc_args,
                     kinds = oc_kinds)
)

# Calls `fun` with `args`, one of them replaced; returns the error and
# whatever was printed (a native failure would print the dependency's text).
call_with <- function(fun, args, name, value) {
  args[name] <- list(value)
  printed <- capture.output(
    err <- tryCatch(suppressWarnings(do.call(fun, args)), error = identity)
  )
  list(err = err, printed = printed)
}

test_that("each bad argument gets an error that names it and says what it must be", {
  for (f in names(functions)) {
    target <- functions[[f]]
    names_here <- intersect(names(formals(target$fun)), names(target$kinds))
    for (name in names_here) {
      kind <- target$kinds[[name]]
      for (case in bad_values[[kind]]) {
        label <- sprintf("%s(%s = %s)", f, name, case[[2]])
        got <- call_with(target$fun, target$args, name, case[[1]])
        expect_s3_class(got$err, "tarnwick_bad_argument")
        must <- must_be[[kind]]
        if (is.function(must)) must <- must(target$args)
        expect_identical(conditionMessage(got$err),
                         sprintf("`%s` must be %s; got %s.", name, must, case[[2]]),
                         label = label)
        expect_identical(got$printed, character(), label = label)
      }
    }
  }
})

test_that("the error is reported against the user's call", {
  err <- tryCatch(jones_design(0.1, 0.2, 0.1, 1.5, 0.3, 0.5, 60, 2, 2, 15, 15),
                  error = identity)
  expect_identical(conditionCall(err)[[1]], as.name("jones_design"))
})

test_that("a rate outside [0, 1] is stopped in R, not by the native code", {
  # Unchecked, p2 = 1.5 reaches the calculators inside the search and ends
  # the call with the dependency's error.
  got <- call_with(jones_design, jones_args, "p2", 1.5)
  expect_match(conditionMessage(got$err), "`p2`", fixed = TRUE)
  expect_false(grepl("Scythe", conditionMessage(got$err)))
})

test_that("whole numbers may be given as doubles or integers", {
  a <- jones_args
  b <- modifyList(jones_args, list(nmax = 60L, r11 = 2L, r21 = 2L,
                                   n11 = 15L, n21 = 15L, nthreads = 1L))
  expect_identical(do.call(jones_design, a), do.call(jones_design, b))
})

test_that("rates under the alternative at or below p0 get a warning", {
  cases <- list(list(p1 = 0.2, p2 = 0.6, warned = "p1"),
                list(p1 = 0.6, p2 = 0.1, warned = "p2"))
  for (case in cases) {
    args <- modifyList(parashar_args, list(p1 = case$p1, p2 = case$p2,
                                           nmax = 6))
    expect_warning(do.call(parashar_design, args),
                   sprintf("`%s` = .* does not exceed `p0` = 0.2", case$warned),
                   class = "tarnwick_weak_alternative")
  }
  expect_warning(jones_oc(p0 = 0.3, p1 = 0.3, p2 = 0.5, n11 = 3, n21 = 4,
                          r11 = 1, r21 = 1, n12 = 3, n22 = 2, r1 = 4, r2 = 3,
                          n22s = 3, r2s = 3),
                 "`p1` = 0.3 does not exceed `p0` = 0.3")
})

test_that("the warnings about weak rates and large risks record the argument they are about", {
  oc_ints <- list(n11 = 3, n21 = 4, r11 = 1, r21 = 1, n12 = 3, n22 = 2,
                  r1 = 4, r2 = 3, n22s = 3, r2s = 3)
  caught <- function(expr, class) tryCatch(expr, warning = function(w) {
    expect_s3_class(w, class)
    w$argument
  })
  cases <- list(
    list(quote(do.call(jones_oc, c(list(p0 = 0.3, p1 = 0.5, p2 = 0.2), oc_ints))),
         "tarnwick_weak_alternative", "p2"),
    list(quote(parashar_design(0.1, 0.2, 0.2, 0.1, 0.6, nmax = 6, progress = FALSE)),
         "tarnwick_weak_alternative", "p1"),
    list(quote(parashar_design(0.1, 0.9, 0.2, 0.6, 0.6, nmax = 6, progress = FALSE)),
         "tarnwick_large_risk", "beta"),
    list(quote(parashar_design(0.6, 0.2, 0.2, 0.6, 0.6, nmax = 6, progress = FALSE)),
         "tarnwick_large_risk", "alpha"))
  for (case in cases) {
    expect_identical(caught(eval(case[[1]]), case[[2]]), case[[3]])
  }
})

test_that("*_oc() takes either a design or its integers, and checks them", {
  d <- do.call(parashar_design, parashar_args)
  none <- do.call(parashar_design, c(parashar_args, EN = 1))
  j <- do.call(jones_design, jones_args)
  cases <- list(
    list(quote(parashar_oc(d, r11 = 2)),
         "Give `design` or the design integers, not both (got `design` and `r11`)."),
    list(quote(parashar_oc(none)),
         "`design` holds no design: its search found none."),
    list(quote(parashar_oc(j)), "`design` must be NULL or a design from parashar_design()"),
    list(quote(jones_oc(d)), "`design` must be NULL or a design from jones_design()"),
    list(quote(jones_oc(p0 = 0.1, p1 = 0.3, p2 = 0.3, n11 = 15)),
         "`n21`, `r11`, `r21`, `n12`, `n22`, `r1`, `r2`, `n22s`, `r2s` missing: give `design` (from jones_design())"),
    list(quote(do.call(parashar_oc, modifyList(parashar_oc_args, list(N1 = 3)))),
         "`N1` must be a whole number from n11 (4) to 1000"),
    list(quote(do.call(parashar_oc, modifyList(parashar_oc_args, list(N2s = 2)))),
         "`N2s` must be a whole number from n21 (3) to 1000"),
    # Boundaries the rules cannot have: the branches would overlap and the
    # probabilities exceed 1.
    list(quote(do.call(parashar_oc, modifyList(parashar_oc_args, list(r1 = 0)))),
         "`r1` must be a whole number from r11 (2) to 1000, the largest the searches serve; got 0."),
    list(quote(do.call(parashar_oc, modifyList(parashar_oc_args, list(r2s = 0)))),
         "`r2s` must be a whole number from r21 (1) to 1000"),
    # Sizes beyond the served limit would sum for minutes.
    list(quote(jones_oc(p0 = 0.1, p1 = 0.3, p2 = 0.3, n11 = 1e9, n21 = 15,
                        r11 = 2, r21 = 2, n12 = 10, n22 = 9, r1 = 6, r2 = 5,
                        n22s = 6, r2s = 5)),
         "`n11` must be a whole number from 0 to 1000, the largest the searches serve; got 1e+09."),
    list(quote(do.call(parashar_oc, modifyList(parashar_oc_args, list(N2 = 1001)))),
         "`N2` must be a whole number from 0 to 1000, the largest the searches serve; got 1001.")
  )
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE,
                 class = "tarnwick_bad_argument")
  }
})

test_that("the default thread count is the available cores, capped by OMP_THREAD_LIMIT and the option", {
  old_option <- options(tarnwick.threads = NULL, mc.cores = NULL)
  old_limit <- Sys.getenv("OMP_THREAD_LIMIT", NA)
  on.exit({
    options(old_option)
    if (is.na(old_limit)) Sys.unsetenv("OMP_THREAD_LIMIT") else
      Sys.setenv(OMP_THREAD_LIMIT = old_limit)
  })
  Sys.unsetenv("OMP_THREAD_LIMIT")
  cores <- parallelly::availableCores()
  expect_identical(tarnwick_threads(), as.integer(cores))
  # A grant parallelly honours, here R's own option for forked workers.
  if (cores > 1) {
    options(mc.cores = 1)
    expect_identical(tarnwick_threads(), 1L)
    options(mc.cores = NULL)
  }
  options(tarnwick.threads = cores + 5)
  expect_identical(tarnwick_threads(), as.integer(cores))
  options(tarnwick.threads = 1)
  expect_identical(tarnwick_threads(), 1L)
  options(tarnwick.threads = NULL)
  Sys.setenv(OMP_THREAD_LIMIT = "1")
  expect_identical(tarnwick_threads(), 1L)
  Sys.setenv(OMP_THREAD_LIMIT = "not a number")
  expect_identical(tarnwick_threads(), as.integer(cores))
  options(tarnwick.threads = 0)
  expect_error(tarnwick_threads(), "`options(tarnwick.threads)` must be a whole number >= 1",
               fixed = TRUE)
})

test_that("a missing argument of a search is named in the package's words", {
  cases <- list(
    list(quote(parashar_design(alpha = 0.1, beta = 0.2, p0 = 0.15, p1 = 0.3,
                               p2 = 0.4)),
         "`nmax` is missing: give the largest total number of patients, a whole number from 0 to 1000."),
    list(quote(parashar_designs(beta = 0.2, p0 = 0.15, p1 = 0.3, p2 = 0.4,
                                nmax = 20)),
         "`alpha` is missing: give the largest type I error allowed"),
    list(quote(jones_design(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3,
                            p2 = 0.3, nmax = 30, r11 = 1, r21 = 1, n11 = 5,
                            n21 = 5)),
         "`prop2` is missing: give the share of subgroup 2"),
    list(quote(jones_designs(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3,
                             p2 = 0.3, nmax = 30, r11 = 1, r21 = 1, n21 = 5)),
         "`prop2` is missing: give the share of subgroup 2"))
  for (case in cases) {
    e <- tryCatch(eval(case[[1]]), error = identity)
    expect_s3_class(e, "tarnwick_bad_argument")
    expect_true(startsWith(conditionMessage(e), case[[2]]))
    expect_identical(conditionCall(e)[[1]], case[[1]][[1]])
  }
})

test_that("a search that finds nothing under limits advises loosening those limits", {
  d <- parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
                       nmax = 16, nthreads = 1,
                       limits = list(n11 = 1, N2s = c(0, 2)))
  expect_false(d$found)
  text <- gsub("\\s+", " ", paste(format(d), collapse = " "))
  expect_match(text, "patients within the limits has", fixed = TRUE)
  expect_match(text, "looser limits on n11, N2s (now n11 = 1, N2s in [0, 2]), or none",
               fixed = TRUE)
})

test_that("a tampered design and a bad digits are refused at once, naming them", {
  d <- parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
                       nmax = 16, nthreads = 1)
  junk <- d
  junk$inputs <- "junk"
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  for (f in list(print, summary, as.data.frame, plot,
                 function(x) update(x, nmax = 15))) {
    expect_error(f(junk), "`(x|object)` must be a design as parashar_design\\(\\)",
                 class = "tarnwick_bad_argument")
  }
  expect_error(parashar_oc(junk), "`design` must be a design as",
               class = "tarnwick_bad_argument")
  negative <- d
  negative$n11 <- -3L
  expect_error(print(negative), "`x` must be a design", class = "tarnwick_bad_argument")
  # Refused before any formatting: a data frame as digits once formatted
  # every scenario with it, for minutes.
  g <- parashar_oc(d, p1 = seq(0, 1, length.out = 2000), p2 = 0.3)
  for (x in list(g, summary(g), d, summary(d), parashar_oc(d))) {
    expect_error(format(x, digits = data.frame(a = 2)),
                 "`digits` must be a whole number from 0 to 15; got an object of class \"data.frame\"",
                 class = "tarnwick_bad_argument")
  }
})
