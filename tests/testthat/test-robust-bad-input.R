# Every argument of the four user functions, given each kind of bad value,
# stops with an R error that names the argument; nothing reaches the native
# code, so nothing is printed and the session is not put at risk. The exact
# wording of each message is tested in test-validation.R; here every
# argument meets every kind of bad value.

# The package's own functions: a test helper defines functions of these
# names too.
robust_jones_oc <- tarnwick::jones_oc
robust_parashar_oc <- tarnwick::parashar_oc

# Valid calls, small enough that a check that let a value through would
# still end at once.
robust_calls <- list(
  jones_design = list(
    fun = jones_design,
    args = list(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                prop2 = 0.5, nmax = 20, r11 = 1, r21 = 1, n11 = 5, n21 = 5,
                EN = 30, nthreads = 1)),
  parashar_design = list(
    fun = parashar_design,
    args = list(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
                nmax = 8, EN = 30, nthreads = 1)),
  jones_oc = list(
    fun = robust_jones_oc,
    args = list(p0 = 0.1, p1 = 0.3, p2 = 0.3, n11 = 15, n21 = 15, r11 = 2,
                r21 = 2, n12 = 10, n22 = 9, r1 = 6, r2 = 5, n22s = 6,
                r2s = 5)),
  parashar_oc = list(
    fun = robust_parashar_oc,
    args = list(p0 = 0.2, p1 = 0.6, p2 = 0.6, r11 = 2, r21 = 1, n11 = 4,
                n21 = 3, r2s = 3, N2s = 7, r1 = 5, r2 = 2, N1 = 12, N2 = 3)),
  # Both subgroups went on (Jones); subgroup 2 went on alone (Parashar).
  jones_inference = list(
    fun = tarnwick::jones_inference,
    args = list(x11 = 3, x21 = 1, x12 = 1, x22 = 2, conf.level = 0.9,
                p0 = 0.1, n11 = 15, n21 = 15, r11 = 2, r21 = 2, n12 = 10,
                n22 = 9, r1 = 6, r2 = 5, n22s = 6, r2s = 5)),
  parashar_inference = list(
    fun = tarnwick::parashar_inference,
    args = list(x11 = 1, x21 = 2, x22s = 1, conf.level = 0.9, p0 = 0.2,
                r11 = 2, r21 = 1, n11 = 4, n21 = 3, r2s = 3, N2s = 7, r1 = 5,
                r2 = 2, N1 = 12, N2 = 3))
)

# The bad values. Some of them are valid for some kinds of argument (a
# fraction is a rate, a number beyond the integer range is a bound on EN):
# `ok_for` names those kinds, which the table then leaves out.
robust_values <- list(
  list(label = "NA", value = NA),
  list(label = "NA_integer_", value = NA_integer_),
  list(label = "NA_real_", value = NA_real_),
  list(label = "NaN", value = NaN),
  list(label = "Inf", value = Inf),
  list(label = "-Inf", value = -Inf),
  list(label = "-1", value = -1),
  list(label = "-1L", value = -1L),
  list(label = "fraction 2.5", value = 2.5, ok_for = "bound"),
  list(label = "fraction 0.5", value = 0.5,
       ok_for = c("open_rate", "rate", "scenario_rate", "bound")),
  list(label = "2^31", value = 2^31, ok_for = "bound"),
  list(label = "-2^31 - 1", value = -2^31 - 1),
  list(label = "1e300", value = 1e300, ok_for = "bound"),
  list(label = "character", value = "1"),
  list(label = "logical TRUE", value = TRUE),
  list(label = "complex", value = 1i),
  list(label = "factor", value = factor("1")),
  list(label = "list", value = list(1)),
  list(label = "function", value = sum),
  list(label = "length 0", value = numeric(0)),
  list(label = "length 0 integer", value = integer(0)),
  # Two rates are two scenarios of true rates for *_oc().
  list(label = "length 2", value = "twice the valid value", ok_for = "scenario_rate")
)

robust_kinds <- c(alpha = "open_rate", beta = "open_rate",
                  conf.level = "open_rate", p0 = "rate",
                  p1 = "rate", p2 = "rate", prop2 = "rate", EN = "bound",
                  nthreads = "count")
# Every other argument is a count or a boundary. The rates p1 and p2 of
# *_oc() may be vectors, the true rates of a scenario grid.
robust_kind <- function(name, f) {
  if (f %in% c("jones_oc", "parashar_oc") && name %in% c("p1", "p2")) {
    return("scenario_rate")
  }
  if (name %in% names(robust_kinds)) robust_kinds[[name]] else "count"
}

test_that("every argument, given any kind of bad value, gets an R error naming it", {
  checked <- 0L
  for (f in names(robust_calls)) {
    call <- robust_calls[[f]]
    for (name in names(call$args)) {
      for (bad in robust_values) {
        if (robust_kind(name, f) %in% bad$ok_for) next
        value <- if (identical(bad$value, "twice the valid value")) {
          rep(call$args[[name]], 2)
        } else bad$value
        args <- call$args
        args[name] <- list(value)
        label <- sprintf("%s(%s = %s)", f, name, bad$label)
        printed <- capture.output(
          err <- tryCatch(suppressWarnings(do.call(call$fun, args)),
                          error = identity))
        expect_s3_class(err, "tarnwick_bad_argument")
        expect_match(conditionMessage(err), sprintf("^`%s` must be ", name),
                     label = label)
        expect_identical(printed, character(0), label = label)
        checked <- checked + 1L
      }
    }
  }
  # 6 functions, 78 arguments, about 20 values each.
  expect_gt(checked, 1300L)
})

test_that("the design argument of *_oc() and *_inference() refuses anything but a design of its family", {
  jones <- do.call(jones_design, robust_calls$jones_design$args[
    setdiff(names(robust_calls$jones_design$args), "EN")])
  parashar <- do.call(parashar_design, robust_calls$parashar_design$args[
    setdiff(names(robust_calls$parashar_design$args), "EN")])
  not_designs <- list(NA, 1, "design", list(), unclass(jones),
                      structure(list(), class = "tarnwick_design"))
  for (case in list(list(fun = robust_jones_oc, other = parashar),
                    list(fun = robust_parashar_oc, other = jones))) {
    for (value in c(not_designs, list(case$other))) {
      err <- tryCatch(case$fun(value), error = identity)
      expect_s3_class(err, "tarnwick_bad_argument")
      expect_match(conditionMessage(err), "^`design` must be NULL or a design from")
    }
  }
  # The analyses also take a one-row data frame.
  for (case in list(list(fun = tarnwick::jones_inference, other = parashar),
                    list(fun = tarnwick::parashar_inference, other = jones))) {
    for (value in c(not_designs, list(case$other))) {
      err <- tryCatch(case$fun(value), error = identity)
      expect_s3_class(err, "tarnwick_bad_argument")
      expect_match(conditionMessage(err),
                   "^`design` must be NULL, a design from .* or a data frame of one row")
    }
  }
})

test_that("a design object whose fields were changed is refused naming `design`, also with a stage 1 of other sizes", {
  parashar <- parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6,
                              p2 = 0.6, nmax = 16, nthreads = 1)
  jones <- jones_design(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3,
                        p2 = 0.3, prop2 = 0.5, nmax = 60, r11 = 2, r21 = 2,
                        n11 = 15, n21 = 15, nthreads = 1)
  no_en <- parashar
  no_en$inputs$EN <- NULL
  junk_alpha <- parashar
  junk_alpha$inputs$alpha <- "junk"
  junk_n11 <- parashar
  junk_n11$n11 <- "junk"
  atomic <- structure(1, class = class(parashar))
  calls <- list(
    interim = function(d) parashar_interim(d, x11 = 2, x21 = 2),
    interim_stage1 = function(d) parashar_interim(d, x11 = 2, x21 = 2, n11 = 5),
    interim_kept = function(d) parashar_interim(d, x11 = 2, x21 = 2, n11 = 5,
                                                replan = FALSE),
    inference = function(d) parashar_inference(d, x11 = 3, x21 = 2, x12 = 4),
    inference_stage1 = function(d) parashar_inference(d, x11 = 3, x21 = 2,
                                                      x12 = 4, x22 = 0,
                                                      n11 = 5),
    oc = function(d) robust_parashar_oc(d))
  for (design in list(no_en, junk_alpha, junk_n11, atomic, jones)) {
    for (name in names(calls)) {
      err <- tryCatch(calls[[name]](design), error = identity)
      expect_s3_class(err, "tarnwick_bad_argument")
      expect_identical(err$argument, "design", label = name)
      expect_match(conditionMessage(err), "^`design` must be", label = name)
    }
  }
  # What only the re-planning reads of the search's record.
  junk_limits <- parashar
  junk_limits$inputs$limits <- "junk"
  no_threads <- parashar
  no_threads$inputs$nthreads <- -1
  for (design in list(junk_limits, no_threads)) {
    for (name in c("interim_stage1", "inference_stage1")) {
      err <- tryCatch(calls[[name]](design), error = identity)
      expect_s3_class(err, "tarnwick_bad_argument")
      expect_identical(err$argument, "design", label = name)
      expect_match(conditionMessage(err), "^`design` must be .* its search takes again",
                   label = name)
    }
  }
  # A row whose planned size is no size: refused by name, with no warning
  # of R's on the way.
  row <- as.data.frame(parashar)
  row$n11 <- "junk"
  for (replan in c(TRUE, FALSE)) {
    err <- expect_no_warning(tryCatch(
      parashar_interim(row, x11 = 2, x21 = 2, n11 = 5, replan = replan),
      error = identity))
    expect_s3_class(err, "tarnwick_bad_argument")
    expect_identical(err$argument, "n11")
  }
  # A Parashar design's stage 1 is not re-planned as a Jones design.
  err <- tryCatch(jones_interim(parashar, x11 = 2, x21 = 2, n21 = 4),
                  error = identity)
  expect_s3_class(err, "tarnwick_bad_argument")
  expect_identical(err$argument, "design")
})

test_that("the session goes on to give right results after all those errors", {
  args <- list(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
               prop2 = 0.5, nmax = 60, r11 = 2, r21 = 2, n11 = 15, n21 = 15,
               nthreads = 1)
  d <- do.call(jones_design, args)
  expect_true(d$found)
  # The figures by enumeration of the stage-1 outcomes (helper-search.R).
  expected <- jones_oc_by_enumeration(d, args$p0, args$p1, args$p2, args$prop2)
  for (name in c("typeI_error", "power", "PET", "EN"))
    expect_equal(d[[name]], expected[[name]], tolerance = 1e-10, label = name)
})

test_that("a thread count far beyond the machine does not bring R down", {
  # In a child session, since a failure here ends the process.
  for (threads in c("1e5", "2147483647")) {
    script <- sprintf(paste(
      "library(tarnwick)",
      "r <- tryCatch(parashar_design(0.2, 0.2, 0.2, 0.6, 0.6, 8, nthreads = %s),",
      "  tarnwick_bad_argument = function(e) 'refused')",
      "cat('survived', if (identical(r, 'refused')) 'refused' else r$found, '\\n')",
      sep = "\n"), threads)
    library_path <- dirname(system.file(package = "tarnwick"))
    out <- suppressWarnings(system2(file.path(R.home("bin"), "Rscript"),
                                    c("-e", shQuote(script)),
                                    stdout = TRUE, stderr = TRUE,
                                    env = paste0("R_LIBS=", shQuote(library_path))))
    expect_true(any(grepl("^survived", out)),
                label = sprintf("nthreads = %s: %s", threads,
                                paste(out, collapse = " | ")))
  }
})
