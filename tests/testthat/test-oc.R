# jones_oc() and parashar_oc() against worked values, against a full
# enumeration of the trial outcomes with R's own dbinom, and against the
# figures the searches report.

# The package's own functions: a test helper defines functions of these
# names too.
jones_oc <- tarnwick::jones_oc
parashar_oc <- tarnwick::parashar_oc

# P(X >= k) for X ~ Binomial(n, p), from the masses.
at_least <- function(k, n, p) {
  if (k <= 0) return(1)
  if (k > n) return(0)
  sum(dbinom(k:n, n, p))
}

# Walks every stage-1 outcome (x11, x21) of a design with subgroup 1 at
# rate q1 and subgroup 2 at q2, following the family's rules, and returns
# the probabilities of the three ways to reject and of the three courses.
enumerate_trial <- function(family, d, q1, q2) {
  acc <- c(R1 = 0, R2 = 0, R3 = 0, stop = 0, both = 0, alone = 0)
  both_go_on <- function(w, x11, x21) {
    a1 <- at_least(d$r1 - x11, d$n12, q1)
    acc[c("both", "R1", "R2")] <<- acc[c("both", "R1", "R2")] +
      w * c(1, a1, (1 - a1) * at_least(d$r2 - x21, d$n22, q2))
  }
  alone <- function(w, x21) {
    acc[c("alone", "R3")] <<- acc[c("alone", "R3")] +
      w * c(1, at_least(d$r2s - x21, d$n22s, q2))
  }
  for (x11 in 0:d$n11) for (x21 in 0:d$n21) {
    w <- dbinom(x11, d$n11, q1) * dbinom(x21, d$n21, q2)
    if (family == "Jones") {
      if (x11 >= d$r11) both_go_on(w, x11, x21)
      else if (x21 >= d$r21) alone(w, x21)
      else acc["stop"] <- acc["stop"] + w
    } else {
      if (x11 >= d$r1) acc[c("stop", "R1")] <- acc[c("stop", "R1")] + w
      else if (x11 >= d$r11) both_go_on(w, x11, x21)
      else if (x21 >= d$r2s) acc[c("stop", "R3")] <- acc[c("stop", "R3")] + w
      else if (x21 >= d$r21) alone(w, x21)
      else acc["stop"] <- acc["stop"] + w
    }
  }
  acc
}

# The operating characteristics as the design families define them: the
# power of subgroup 2 is counted with subgroup 1 at p0.
enumerate_oc <- function(family, d, p0, p1, p2) {
  null <- enumerate_trial(family, d, p0, p0)
  S <- d$n11 + d$n21
  EN <- if (family == "Jones") {
    S * null[["stop"]] + (S + d$n12 + d$n22) * null[["both"]] +
      (S + d$n22s) * null[["alone"]]
  } else {
    S + (d$n12 + d$n22) * null[["both"]] + d$n22s * null[["alone"]]
  }
  power1 <- enumerate_trial(family, d, p1, p0)[["R1"]]
  sub2 <- enumerate_trial(family, d, p0, p2)
  power2 <- sub2[["R2"]] + sub2[["R3"]]
  list(typeI_error = sum(null[c("R1", "R2", "R3")]),
       power = min(power1, power2), power1 = power1, power2 = power2,
       PET = null[["stop"]], EN = EN, prob_both = null[["both"]],
       prob_alone = null[["alone"]])
}

figures <- c("typeI_error", "power", "power1", "power2", "PET", "EN",
             "prob_both", "prob_alone")

test_that("jones_oc() gives the worked values", {
  # Subgroup 1 as in the worked rejection probabilities (R1, R2); r21 > n21,
  # so subgroup 2 never goes on alone and R3 is 0.
  b <- jones_oc(p0 = 0.3, p1 = 0.5, p2 = 0.5, n11 = 3, n21 = 4, r11 = 1,
                r21 = 5, n12 = 3, n22 = 2, r1 = 4, r2 = 3, n22s = 3, r2s = 3)
  expect_equal(b$typeI_error, 0.07047 + 0.1499698557, tolerance = 1e-6)
  expect_equal(b$power1, 0.34375, tolerance = 1e-9)
  expect_equal(b$power2, 0.3849103125, tolerance = 1e-9)
  expect_equal(b$power, 0.34375, tolerance = 1e-9)
  expect_equal(b$PET, 0.343, tolerance = 1e-12)
  expect_equal(b$prob_alone, 0)
  expect_equal(b$EN, 7 * 0.343 + 12 * 0.657, tolerance = 1e-12)

  # The stage 1 of the worked branch probabilities and the worked R3.
  a <- jones_oc(p0 = 0.3, p1 = 0.5, p2 = 0.5, n11 = 3, n21 = 4, r11 = 2,
                r21 = 1, n12 = 3, n22 = 2, r1 = 4, r2 = 3, n22s = 3, r2s = 3)
  expect_equal(a$PET, 0.1882384, tolerance = 1e-12)
  expect_equal(a$prob_both, 0.216, tolerance = 1e-12)
  expect_equal(a$prob_alone, 0.5957616, tolerance = 1e-12)
  expect_equal(a$EN, 7 * 0.1882384 + 12 * 0.216 + 10 * 0.5957616,
               tolerance = 1e-12)
  # The worked R3 = [0.2716150752, 0.60025] of this design checks the
  # enumeration, which then gives the rest of the power of subgroup 2.
  enum_null <- enumerate_trial("Jones", unclass(a), 0.3, 0.3)
  enum_alt <- enumerate_trial("Jones", unclass(a), 0.3, 0.5)
  expect_equal(enum_null[["R3"]], 0.2716150752, tolerance = 1e-10)
  expect_equal(enum_alt[["R3"]], 0.60025, tolerance = 1e-10)
  expect_equal(a$power2, enum_alt[["R2"]] + 0.60025, tolerance = 1e-10)
})

test_that("parashar_oc() gives the worked values", {
  # R1 = [0.625, 1], R2 = [0.0625, 0.125], R3 = [0.15625, 0.25] for this
  # design; s1 = 0.25, EN1 = EN2 = 0.5.
  o <- parashar_oc(p0 = 0.5, p1 = 1, p2 = 1, r11 = 1, r21 = 1, n11 = 2,
                   n21 = 2, r2s = 2, N2s = 4, r1 = 2, r2 = 2, N1 = 4, N2 = 3)
  expect_equal(unlist(o[figures]),
               c(typeI_error = 0.84375, power = 0.375, power1 = 1,
                 power2 = 0.375, PET = 0.375, EN = 5.75, prob_both = 0.5,
                 prob_alone = 0.125), tolerance = 1e-12)
})

test_that("*_oc() agrees with a full enumeration of the trial outcomes", {
  cases <- list(
    list(jones_oc, "Jones", list(p0 = 0.1, p1 = 0.3, p2 = 0.35, n11 = 15,
         n21 = 12, r11 = 2, r21 = 2, n12 = 10, n22 = 9, r1 = 6, r2 = 5,
         n22s = 6, r2s = 5)),
    list(jones_oc, "Jones", list(p0 = 0.2, p1 = 0.5, p2 = 0.4, n11 = 5,
         n21 = 4, r11 = 0, r21 = 6, n12 = 0, n22 = 3, r1 = 2, r2 = 0,
         n22s = 0, r2s = 1)),
    list(parashar_oc, "Parashar", list(p0 = 0.2, p1 = 0.6, p2 = 0.55,
         r11 = 2, r21 = 1, n11 = 4, n21 = 3, r2s = 3, N2s = 7, r1 = 5,
         r2 = 2, N1 = 12, N2 = 3)),
    list(parashar_oc, "Parashar", list(p0 = 0.1, p1 = 0.45, p2 = 0.5,
         r11 = 1, r21 = 1, n11 = 6, n21 = 5, r2s = 4, N2s = 11, r1 = 3,
         r2 = 2, N1 = 9, N2 = 8))
  )
  for (case in cases) {
    o <- do.call(case[[1]], case[[3]])
    d <- case[[3]]
    if (case[[2]] == "Parashar") {
      d$n12 <- d$N1 - d$n11
      d$n22 <- d$N2 - d$n21
      d$n22s <- d$N2s - d$n21
    }
    expected <- enumerate_oc(case[[2]], d, d$p0, d$p1, d$p2)
    expect_equal(o[figures], expected[figures], tolerance = 1e-10)
    expect_equal(o$PET + o$prob_both + o$prob_alone, 1, tolerance = 1e-12)
  }
})

test_that("for the designs the searches report, *_oc() agrees with their figures", {
  designs <- list(
    jones_design(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                 prop2 = 0.5, nmax = 60, r11 = 2, r21 = 2, n11 = 15,
                 n21 = 15, nthreads = 2),
    jones_design(alpha = 0.15, beta = 0.2, p0 = 0.2, p1 = 0.5, p2 = 0.45,
                 prop2 = 0.3, nmax = 50, r11 = 2, r21 = 2, n11 = 10,
                 n21 = 8, nthreads = 1),
    parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
                    nmax = 16, nthreads = 2),
    parashar_design(alpha = 0.15, beta = 0.2, p0 = 0.1, p1 = 0.5, p2 = 0.5,
                    nmax = 16, nthreads = 1)
  )
  for (d in designs) {
    expect_true(d$found)
    oc <- if (d$family == "Jones") jones_oc(d) else parashar_oc(d)
    fig <- c("typeI_error", "power", "PET", "EN")
    expect_equal(oc[fig], unclass(d)[fig], tolerance = 1e-12)
    i <- d$inputs
    expected <- enumerate_oc(d$family, unclass(d), i$p0, i$p1, i$p2)
    expect_equal(oc[figures], expected[figures], tolerance = 1e-10)
    expect_lte(oc$typeI_error, i$alpha)
    expect_gte(oc$power, 1 - i$beta)
  }
})

test_that("a design's integers give the same figures as the design, and rates can be changed", {
  d <- parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
                       nmax = 16, nthreads = 1)
  ints <- unclass(d)[c("r11", "r21", "n11", "n21", "r2s", "N2s", "r1", "r2",
                       "N1", "N2")]
  by_ints <- do.call(parashar_oc, c(ints, list(p0 = 0.2, p1 = 0.6, p2 = 0.6)))
  expect_identical(unclass(by_ints), unclass(parashar_oc(d)))

  lower <- parashar_oc(d, p1 = 0.5, p2 = 0.45)
  expect_identical(c(lower$p0, lower$p1, lower$p2), c(0.2, 0.5, 0.45))
  expected <- enumerate_oc("Parashar", unclass(d), 0.2, 0.5, 0.45)
  expect_equal(lower[figures], expected[figures], tolerance = 1e-10)
})

test_that("*_oc() takes a design as the analyses do: an object, a frontier row or a data frame of one row", {
  f <- parashar_designs(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6,
                        p2 = 0.6, nmax = 16, nthreads = 1, progress = FALSE)
  d <- f[[1]]
  ints <- unclass(d)[c("r11", "r21", "n11", "n21", "r2s", "N2s", "r1", "r2",
                       "N1", "N2")]
  by_ints <- do.call(parashar_oc, c(ints, list(p0 = 0.2, p1 = 0.6, p2 = 0.6)))
  row <- as.data.frame(f)[1, ]
  for (oc in list(parashar_oc(d), parashar_oc(as.data.frame(d)),
                  parashar_oc(row), parashar_oc(row, p0 = 0.2))) {
    expect_identical(unclass(oc), unclass(by_ints))
  }
  # Rates given beside a row replace its columns, as beside a design.
  expect_identical(unclass(parashar_oc(row, p1 = 0.5, p2 = 0.45)),
                   unclass(parashar_oc(d, p1 = 0.5, p2 = 0.45)))
  rates <- c(0.2, 0.4, 0.6)
  expect_identical(parashar_oc(row, p1 = rates, p2 = rates)$scenarios,
                   parashar_oc(d, p1 = rates, p2 = rates)$scenarios)

  jf <- jones_designs(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                      prop2 = 0.5, nmax = 60, r11 = 2, r21 = 2, n11 = 15,
                      n21 = 15, nthreads = 1, progress = FALSE)
  last <- nrow(as.data.frame(jf))
  expect_identical(unclass(jones_oc(as.data.frame(jf)[last, ])),
                   unclass(jones_oc(jf[[last]])))

  cases <- list(
    list(quote(parashar_oc(row[setdiff(names(row), "p1")])),
         "`p1` missing: the data frame `design` has no column p1, so give it."),
    list(quote(parashar_oc(row, r11 = 1)),
         "Give `design` or the design integers, not both (got `design` and `r11`)."),
    list(quote(parashar_oc(as.data.frame(f)[1:2, ])),
         "`design` must be a data frame of one row (one design); got 2 rows."),
    list(quote(jones_oc(row)),
         "`design` must be a row of a Jones design; got one of family \"Parashar\"."))
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE,
                 class = "tarnwick_bad_argument")
  }
})

test_that("an OC result prints its figures and converts to a data frame", {
  o <- jones_oc(p0 = 0.3, p1 = 0.5, p2 = 0.5, n11 = 3, n21 = 4, r11 = 1,
                r21 = 5, n12 = 3, n22 = 2, r1 = 4, r2 = 3, n22s = 3, r2s = 3)
  out <- capture.output(res <- withVisible(print(o)))
  expect_false(res$visible)
  expect_match(out, "power +0\\.3438$", all = FALSE)
  expect_match(out, "subgroup 2 declared active and subgroup 1 not, at \\(p0, p2\\) +0\\.3849$",
               all = FALSE)
  expect_match(out, "EN under p0 +10\\.2[89]$", all = FALSE)
  df <- as.data.frame(o)
  expect_identical(nrow(df), 1L)
  expect_equal(df$power2, o$power2)
})

test_that("an OC result gives PET and EN at the rates asked, and prints them", {
  d <- parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
                       nmax = 16, nthreads = 1)
  j <- list(n11 = 3, n21 = 4, r11 = 1, r21 = 2, n12 = 3, n22 = 2, r1 = 4,
            r2 = 3, n22s = 3, r2s = 3)
  cases <- list(
    list(family = "Parashar", oc = parashar_oc(d, p1 = 0.25, p2 = 0.35),
         d = unclass(d)),
    list(family = "Jones",
         oc = do.call(jones_oc, c(j, list(p0 = 0.3, p1 = 0.5, p2 = 0.4))),
         d = c(j, list(n22s = 3))))
  for (case in cases) {
    o <- case$oc
    at <- enumerate_trial(case$family, case$d, o$p1, o$p2)
    S <- case$d$n11 + case$d$n21
    EN <- S + (case$d$n12 + case$d$n22) * at[["both"]] +
      case$d$n22s * at[["alone"]]
    expect_equal(c(o$PET_at, o$EN_at, o$prob_both_at, o$prob_alone_at),
                 c(at[["stop"]], EN, at[["both"]], at[["alone"]]),
                 tolerance = 1e-10)
    out <- capture.output(print(o))
    expect_match(out, sprintf("PET at \\(p1, p2\\) +%.4f$", o$PET_at), all = FALSE)
    expect_match(out, sprintf("EN at \\(p1, p2\\) +%.2f$", o$EN_at), all = FALSE)
  }
})

test_that("an OC result with long subgroup names prints within 80 columns, each figure beside its whole label", {
  long <- c("HER2-positive breast cancer with brain metastases",
            "triple-negative breast cancer after two prior lines")
  d <- parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
                       nmax = 16, nthreads = 1, labels = long)
  cases <- list(
    # The names kept in the design, and names given to print().
    list(oc = parashar_oc(d, p1 = 0.5, p2 = 0.4), labels = NULL),
    list(oc = jones_oc(p0 = 0.3, p1 = 0.5, p2 = 0.5, n11 = 3, n21 = 4,
                       r11 = 1, r21 = 5, n12 = 3, n22 = 2, r1 = 4, r2 = 3,
                       n22s = 3, r2s = 3), labels = long))
  for (case in cases) {
    o <- case$oc
    out <- capture.output(print(o, labels = case$labels))
    expect_lte(max(nchar(out)), 80)
    # Read as one text with the wrapping undone, every label is whole and
    # followed by its own figure.
    text <- gsub(" +", " ", paste(out, collapse = " "))
    rows <- c(
      sprintf("%s declared active, at p1 %.4f", long[1], o$power1),
      sprintf("%s declared active and %s not, at (p0, p2) %.4f", long[2],
              long[1], o$power2),
      sprintf("%s alone under p0 %.4f", long[2], o$prob_alone),
      sprintf("strong familywise error (at %s rate %.3f) %.4f", long[1],
              o$fwer_strong_at, o$fwer_strong),
      sprintf("(p1, p2): %s at p1 and %s at p2.", long[1], long[2]))
    for (row in rows) expect_true(grepl(row, text, fixed = TRUE), label = row)
  }
  # Short names keep one line a row.
  out <- capture.output(print(cases[[1]]$oc, labels = c("a", "b")))
  expect_match(out, "^    b declared active and a not, at \\(p0, p2\\) +[0-9.]+$",
               all = FALSE)
})
