# Raw .C calls of the entry points with arguments that the R functions
# refuse. The native code validates nothing: a negative size or boundary
# reaches the calculators as an unsigned count near 4294967295, a rate
# outside [0, 1] reaches the binomial kernels. Whatever the arguments, a
# call must end, either returning its vectors or with the one error report
# of the dependency, and leave the session working.

robust_entries <- list(
  Djones = list(
    alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3, prop2 = 0.5,
    nmax = 40L, r11 = 2L, r21 = 2L, n11 = 10L, n21 = 10L, n2both = -7L,
    r1 = -7L, r2 = -7L, n22s = -7L, r2s = -7L, typeI_error = 0, power = 0,
    PET = 0, EN = 0, nthreads = 1L),
  Dparashar = list(
    alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3, nmax = 12L,
    r11 = -7L, r21 = -7L, n11 = -7L, n21 = -7L, r2s = -7L, N2s = -7L,
    r1 = -7L, r2 = -7L, N1 = -7L, N2 = -7L, typeI_error = 0, power = 0,
    PET = 0, EN = 0, nthreads = 1L),
  Djones_oc = list(
    p0 = 0.1, p1 = 0.3, p2 = 0.3, n11 = 15L, n21 = 15L, r11 = 2L, r21 = 2L,
    n12 = 10L, n22 = 9L, r1 = 6L, r2 = 5L, n22s = 6L, r2s = 5L,
    typeI_error = 0, power = 0, power1 = 0, power2 = 0, PET = 0, EN = 0,
    prob_both = 0, prob_alone = 0),
  Dparashar_oc = list(
    p0 = 0.2, p1 = 0.6, p2 = 0.6, n11 = 4L, n21 = 3L, r11 = 2L, r21 = 1L,
    n12 = 8L, n22 = 0L, r1 = 5L, r2 = 2L, n22s = 4L, r2s = 3L,
    typeI_error = 0, power = 0, power1 = 0, power2 = 0, PET = 0, EN = 0,
    prob_both = 0, prob_alone = 0),
  Djones_scenarios = list(
    n11 = 15L, n21 = 15L, r11 = 2L, r21 = 2L, n12 = 10L, n22 = 9L, r1 = 6L,
    r2 = 5L, n22s = 6L, r2s = 5L, k = 1L, q1 = 0.1, q2 = 0.3,
    prob_active1 = 0, prob_active2 = 0, prob_active2_only = 0, prob_any = 0,
    PET = 0, prob_both = 0, prob_alone = 0, EN = 0),
  Dparashar_scenarios = list(
    n11 = 4L, n21 = 3L, r11 = 2L, r21 = 1L, n12 = 8L, n22 = 0L, r1 = 5L,
    r2 = 2L, n22s = 4L, r2s = 3L, k = 1L, q1 = 0.6, q2 = 0.2,
    prob_active1 = 0, prob_active2 = 0, prob_active2_only = 0, prob_any = 0,
    PET = 0, prob_both = 0, prob_alone = 0, EN = 0)
)
# The integer inputs of each entry point (the search outputs are written,
# not read).
robust_int_inputs <- list(
  Djones = c("nmax", "r11", "r21", "n11", "n21", "nthreads"),
  Dparashar = c("nmax", "nthreads"),
  Djones_oc = c("n11", "n21", "r11", "r21", "n12", "n22", "r1", "r2", "n22s", "r2s"),
  Dparashar_oc = c("n11", "n21", "r11", "r21", "n12", "n22", "r1", "r2", "n22s", "r2s"),
  Djones_scenarios = c("n11", "n21", "r11", "r21", "n12", "n22", "r1", "r2", "n22s",
                       "r2s", "k"),
  Dparashar_scenarios = c("n11", "n21", "r11", "r21", "n12", "n22", "r1", "r2",
                          "n22s", "r2s", "k")
)

# Calls `entry` with some arguments replaced and tells how it ended:
# "returned" (with the vectors in `value`), "report" (the dependency's text
# printed once, then "Aborting Scythe C++ execution"), or what went wrong.
# A one-thread search that runs past `seconds` is stopped by a time limit
# and counts as not ending.
raw_outcome <- function(entry, set, seconds = 30) {
  args <- robust_entries[[entry]]
  args[names(set)] <- set
  value <- NULL
  setTimeLimit(elapsed = seconds, transient = TRUE)
  on.exit(setTimeLimit(elapsed = Inf))
  printed <- capture.output(
    how <- tryCatch({
      value <- do.call(.C, c(list(entry), args, NAOK = TRUE,
                             PACKAGE = "tarnwick"))
      "returned"
    }, error = function(e) {
      if (identical(conditionMessage(e), "Aborting Scythe C++ execution"))
        "report"
      else if (identical(conditionMessage(e),
                         gettext("reached elapsed time limit", domain = "R")))
        sprintf("still running after %g s", seconds)
      else conditionMessage(e)
    }))
  setTimeLimit(elapsed = Inf)
  if (how == "report" &&
      !(length(printed) == 1 && grepl("^SCYTHE_[A-Z_ ]+ in ", printed)))
    how <- paste("a report with", length(printed), "printed lines")
  if (how == "returned" && length(printed) > 0) how <- "returned, printing"
  list(how = how, value = value)
}

expect_ends <- function(got, label) {
  expect_true(got$how %in% c("returned", "report"),
              label = sprintf("%s ended: %s", label, got$how))
}

test_that("negative and NA integers reach the calculators as huge counts and the call ends", {
  # NA_integer_ (with NAOK) is INT_MIN, which reaches them as 2147483648.
  values <- list(-1L, -2L, -2147483647L, NA_integer_)
  for (entry in names(robust_int_inputs)) {
    for (name in robust_int_inputs[[entry]]) {
      for (value in values) {
        got <- raw_outcome(entry, setNames(list(value), name))
        expect_ends(got, sprintf("%s(%s = %s)", entry, name, format(value)))
      }
    }
  }
})

test_that("sizes and boundaries at the top of the 32-bit range end", {
  # Sums and ranges of boundaries that start just below 4294967295 and end
  # at it or one below: a loop written with a 32-bit index would never end.
  # (Djones, Djones_oc and Dparashar_oc end at once on negative values;
  # calculator_tests.cpp takes such counts to the calculators themselves.)
  top <- list(
    list("Dparashar_oc", list(n11 = -1L, r11 = -6L, r1 = -1L, n12 = -1L)),
    list("Dparashar_oc", list(n21 = -1L, r21 = -6L, r2s = -1L, n22s = -1L)),
    list("Dparashar_oc", list(n11 = -1L, r11 = -6L, r1 = -1L, n12 = -1L,
                              n21 = -1L, r21 = -6L, r2s = -1L, n22s = -1L,
                              n22 = -1L, r2 = -1L)),
    list("Djones_oc", list(r11 = -1L, r21 = -1L, r1 = -1L, r2 = -1L,
                           r2s = -1L, n12 = -1L, n22 = -1L, n22s = -1L)),
    list("Djones", list(r11 = -1L, r21 = -1L)),
    list("Djones", list(r11 = -2L, r21 = -2L, nthreads = 4L))
  )
  for (case in top) {
    got <- raw_outcome(case[[1]], case[[2]])
    expect_ends(got, paste(case[[1]], deparse(case[[2]])))
  }
})

test_that("rates and shares outside [0, 1], infinite or not a number, end", {
  rates <- list(Djones = c("alpha", "beta", "p0", "p1", "p2", "prop2"),
                Dparashar = c("alpha", "beta", "p0", "p1", "p2"),
                Djones_oc = c("p0", "p1", "p2"),
                Dparashar_oc = c("p0", "p1", "p2"),
                Djones_scenarios = c("q1", "q2"),
                Dparashar_scenarios = c("q1", "q2"))
  values <- list(-1, 2, Inf, NaN, NA_real_, -Inf)
  for (entry in names(rates)) {
    for (name in rates[[entry]]) {
      for (value in values) {
        for (threads in if (entry %in% c("Djones", "Dparashar")) c(1L, 4L) else NA) {
          set <- setNames(list(value), name)
          if (!is.na(threads)) set$nthreads <- threads
          got <- raw_outcome(entry, set)
          expect_ends(got, sprintf("%s(%s = %s, nthreads = %s)", entry, name,
                                   format(value), threads))
        }
      }
    }
  }
})

test_that("a rate outside [0, 1] is reported once however many threads", {
  for (threads in c(1L, 2L, 8L, 0L, -3L)) {
    for (entry in c("Djones", "Dparashar")) {
      got <- raw_outcome(entry, list(p1 = 2, nthreads = threads))
      expect_identical(got$how, "report",
                       label = sprintf("%s with %d threads", entry, threads))
      expect_null(got$value)
    }
  }
})

test_that("the session still gives right designs after all those calls", {
  case <- list(alpha = 0.25, beta = 0.3, p0 = 0.1, p1 = 0.6, p2 = 0.6, nmax = 8)
  for (threads in c(1L, 4L)) {
    res <- do.call(parashar_call, c(case, list(nthreads = threads)))
    expect_identical(design_of(res, parashar_design_names),
                     design_of(do.call(parashar_brute, case)$best,
                               parashar_design_names))
  }
})
