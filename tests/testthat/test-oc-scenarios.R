# jones_oc() and parashar_oc() under scenarios of true rates: every figure
# against a full enumeration of the stage-1 and stage-2 outcomes with R's
# own dbinom, the planned scenarios against the single call's figures, the
# messages, the methods and plot().

# The package's own functions: a test helper defines functions of these
# names too.
jones_oc <- tarnwick::jones_oc
parashar_oc <- tarnwick::parashar_oc

# Every outcome (x11, x21, then the stage-2 counts of the branch taken) of a
# design `d` (with n12, n22, n22s) under subgroup 1 at q1 and subgroup 2 at
# q2, decided by the family's rules as written here; returns the chance of
# each claim, of each branch and the expected number of patients.
enumerate_scenario <- function(family, d, q1, q2) {
  acc <- c(active1 = 0, active2 = 0, active2_not1 = 0, any = 0, stop = 0,
           both = 0, alone = 0, EN = 0)
  add <- function(w, branch, a1, a2, patients) {
    acc[c("active1", "active2", "active2_not1", "any", branch, "EN")] <<-
      acc[c("active1", "active2", "active2_not1", "any", branch, "EN")] +
      w * c(a1, a2, a2 && !a1, a1 || a2, 1, patients)
  }
  S <- d$n11 + d$n21
  for (x11 in 0:d$n11) for (x21 in 0:d$n21) {
    w <- dbinom(x11, d$n11, q1) * dbinom(x21, d$n21, q2)
    branch <- if (family == "Jones") {
      if (x11 >= d$r11) "both" else if (x21 >= d$r21) "alone" else "stop"
    } else {
      # Subgroup 1 active at once from r1 on, subgroup 2 then with no
      # claim; subgroup 2 alone active at once from r2s on.
      if (x11 >= d$r1) "stop1" else if (x11 >= d$r11) "both" else
        if (x21 >= d$r2s) "stop2" else if (x21 >= d$r21) "alone" else "stop"
    }
    if (branch == "both") {
      for (x12 in 0:d$n12) for (x22 in 0:d$n22) {
        add(w * dbinom(x12, d$n12, q1) * dbinom(x22, d$n22, q2), "both",
            x11 + x12 >= d$r1, x21 + x22 >= d$r2, S + d$n12 + d$n22)
      }
    } else if (branch == "alone") {
      for (x22s in 0:d$n22s) {
        add(w * dbinom(x22s, d$n22s, q2), "alone", FALSE,
            x21 + x22s >= d$r2s, S + d$n22s)
      }
    } else {
      add(w, "stop", branch == "stop1", branch == "stop2", S)
    }
  }
  acc
}

# Small designs in which every branch and every claim can happen.
scenario_cases <- list(
  list(family = "Jones", fun = jones_oc, rates = c(p0 = 0.2, p1 = 0.5, p2 = 0.45),
       given = list(n11 = 5, n21 = 4, r11 = 2, r21 = 1, n12 = 3, n22 = 3,
                    r1 = 4, r2 = 3, n22s = 4, r2s = 3),
       sizes = list()),
  list(family = "Parashar", fun = parashar_oc,
       rates = c(p0 = 0.2, p1 = 0.5, p2 = 0.45),
       given = list(r11 = 1, r21 = 1, n11 = 4, n21 = 3, r2s = 3, N2s = 7,
                    r1 = 3, r2 = 2, N1 = 8, N2 = 6),
       sizes = list(n12 = 4, n22 = 3, n22s = 4))
)
columns <- c(prob_active1 = "active1", prob_active2 = "active2",
             prob_active2_not1 = "active2_not1", prob_any_active = "any",
             PET = "stop", prob_both = "both", prob_alone = "alone", EN = "EN")

test_that("every scenario of a grid is the enumerated probability of each claim and branch", {
  rates <- c(0, 0.2, 0.45, 0.5, 1)
  for (case in scenario_cases) {
    d <- c(case$given, case$sizes)
    g <- do.call(case$fun, c(case$given, as.list(case$rates[1]),
                             list(p1 = rates, p2 = rates, grid = TRUE)))
    expect_s3_class(g, c(sprintf("tarnwick_%s_scenarios", tolower(case$family)),
                         "tarnwick_scenarios"))
    rows <- as.data.frame(g)
    # fwer, the false claims, is checked in test-strong-error.R.
    expect_identical(names(rows), c("p1", "p2", names(columns), "fwer"))
    # Every pair, subgroup 1's rate varying fastest.
    expect_identical(rows$p1, rep(rates, 5))
    expect_identical(rows$p2, rep(rates, each = 5))
    for (i in seq_len(nrow(rows))) {
      e <- enumerate_scenario(case$family, d, rows$p1[i], rows$p2[i])
      expect_equal(unlist(rows[i, names(columns)]), setNames(e[columns], names(columns)),
                   tolerance = 1e-12, label = sprintf("%s row %d", case$family, i))
    }
    null <- enumerate_scenario(case$family, d, 0.2, 0.2)
    expect_equal(c(g$typeI_error, g$typeI_error_subgroup1, g$typeI_error_subgroup2,
                   g$PET, g$EN), unname(null[c("any", "active1", "active2", "stop", "EN")]),
                 tolerance = 1e-12)
  }
})

test_that("at (p0, p0), (p1, p0) and (p0, p2) a scenario gives the single call's figures", {
  for (case in scenario_cases) {
    r <- as.list(case$rates)
    single <- do.call(case$fun, c(case$given, r))
    # Recycled: p1 against the one p2 ... and back; the planned scenarios
    # between other ones.
    s <- as.data.frame(do.call(case$fun, c(case$given, list(
      p0 = r$p0, p1 = c(0.9, r$p0, r$p1, r$p0), p2 = c(0.3, r$p0, r$p0, r$p2)))))
    expect_identical(s$p1, c(0.9, r$p0, r$p1, r$p0))
    expect_identical(s$prob_any_active[2], single$typeI_error)
    expect_identical(c(s$PET[2], s$EN[2], s$prob_both[2], s$prob_alone[2]),
                     c(single$PET, single$EN, single$prob_both, single$prob_alone))
    expect_identical(s$prob_active1[3], single$power1)
    expect_identical(s$prob_active2_not1[4], single$power2)
    expect_identical(min(s$prob_active1[3], s$prob_active2_not1[4]), single$power)
  }
})

test_that("a design's scenarios take its rates, mark them and warn of no null rate", {
  d <- parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
                       nmax = 16, nthreads = 1)
  # Subgroup 1 at its null rate is an ordinary scenario; p2 is the design's.
  expect_no_warning(g <- parashar_oc(d, p1 = c(0.2, 0.4)))
  expect_identical(g$scenarios$p2, c(0.6, 0.6))
  expect_identical(g$planned, list(p0 = 0.2, p1 = 0.6, p2 = 0.6))
  expect_no_warning(one <- parashar_oc(d, p1 = 0.2, p2 = 0.4, grid = TRUE))
  expect_identical(nrow(as.data.frame(one)), 1L)
  # The single call's power1 at such a rate is no power, and it says so.
  expect_warning(
    parashar_oc(d, p1 = 0.2, p2 = 0.4),
    paste0("`p1` = 0.2 does not exceed `p0` = 0.2: `power1` is then figured at a rate ",
           "no better than the null's and is no power; for the figures under chosen ",
           "true rates give vectors of rates, or `grid = TRUE`."),
    fixed = TRUE, class = "tarnwick_weak_alternative")

  sizes <- unclass(d)[c("r11", "r21", "n11", "n21", "r2s", "N2s", "r1", "r2",
                        "n12", "n22", "n22s")]
  at <- function(q1, q2) enumerate_scenario("Parashar", sizes, q1, q2)
  out <- capture.output(res <- withVisible(print(g)))
  expect_false(res$visible)
  expect_true("  planned at p0 = 0.2, p1 = 0.6, p2 = 0.6" %in% out)
  expect_true(sprintf("    subgroup 2 declared active               %.4f",
                      at(0.2, 0.2)[["active2"]]) %in% out)
  # The planned scenarios as columns (p0, p0), (p1, p0), (p0, p2).
  lines <- capture.output(print(summary(g)))
  expect_true(sprintf(
    "   subgroup 2 declared active and subgroup 1 not   %.4f   %.4f   %.4f",
    at(0.2, 0.2)[["active2_not1"]], at(0.6, 0.2)[["active2_not1"]],
    at(0.2, 0.6)[["active2_not1"]]) %in% lines)
})

test_that("a scenario grid with long subgroup names prints and summarises within 80 columns, each figure beside its whole label", {
  long <- c("HER2-positive breast cancer with brain metastases",
            "triple-negative breast cancer after two prior lines")
  d <- parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
                       nmax = 16, nthreads = 1, labels = long)
  g <- parashar_oc(d, p1 = c(0.2, 0.4), p2 = c(0.3, 0.5))
  sizes <- unclass(d)[c("r11", "r21", "n11", "n21", "r2s", "N2s", "r1", "r2",
                        "n12", "n22", "n22s")]
  at <- function(q1, q2) enumerate_scenario("Parashar", sizes, q1, q2)
  squeezed <- function(lines) gsub(" +", " ", paste(lines, collapse = " "))
  out <- capture.output(print(g))
  expect_lte(max(nchar(out)), 80)
  expect_true(grepl(sprintf("%s declared active %.4f", long[2],
                            at(0.2, 0.2)[["active2"]]), squeezed(out),
                    fixed = TRUE))
  expect_true(grepl(sprintf("prob_active2_not1: %s declared active and %s not;",
                            long[2], long[1]), squeezed(out), fixed = TRUE))
  lines <- capture.output(print(summary(g)))
  expect_lte(max(nchar(lines)), 80)
  expect_true(grepl(sprintf(
    "%s declared active and %s not %.4f %.4f %.4f", long[2], long[1],
    at(0.2, 0.2)[["active2_not1"]], at(0.6, 0.2)[["active2_not1"]],
    at(0.2, 0.6)[["active2_not1"]]), squeezed(lines), fixed = TRUE))
})

test_that("bad rates and grids get errors that point to the scenario grid", {
  args <- c(scenario_cases[[1]]$given, list(p0 = 0.2))
  cases <- list(
    list(list(p1 = c(0.2, 1.5), p2 = 0.3),
         "`p1` must be a numeric vector of true rates of subgroup 1, each in [0, 1], for the scenario grid (recycled with `p2`, or every pair with `grid = TRUE`); got 1.5 at position 2."),
    list(list(p1 = 0.3, p2 = c(0.2, NA)),
         "`p2` must be a numeric vector of true rates of subgroup 2, each in [0, 1], for the scenario grid (recycled with `p1`, or every pair with `grid = TRUE`); got NA at position 2."),
    list(list(p1 = "0.3", p2 = 0.2, grid = TRUE),
         "`p1` must be a numeric vector of true rates of subgroup 1, each in [0, 1], for the scenario grid (recycled with `p2`, or every pair with `grid = TRUE`); got \"0.3\"."),
    list(list(p1 = c(0.2, 0.3, 0.4), p2 = c(0.2, 0.3)),
         "`p1` (length 3) and `p2` (length 2) must recycle to one length: give vectors of one length, or `grid = TRUE` for every pair."),
    list(list(p0 = c(0.1, 0.2), p1 = c(0.2, 0.3), p2 = 0.3),
         "`p0` must be a single number in [0, 1], the null rate of both subgroups (the scenarios' true rates go in `p1` and `p2`); got a vector of length 2."),
    list(list(p1 = 0.3, p2 = 0.3, grid = NA), "`grid` must be TRUE or FALSE; got NA.")
  )
  for (case in cases) {
    err <- tryCatch(do.call(jones_oc, modifyList(args, case[[1]])), error = identity)
    expect_s3_class(err, "tarnwick_bad_argument")
    expect_identical(conditionMessage(err), case[[2]])
  }
})

test_that("plot() of a grid draws each subgroup's chance of a claim over both rates", {
  case <- scenario_cases[[2]]
  rates <- c(0, 0.3, 0.6, 1)
  g <- do.call(parashar_oc, c(case$given, list(p0 = 0.2, p1 = rates, p2 = rates[-4],
                                              grid = TRUE)))
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  drawn <- plot(g)
  expect_identical(drawn$p1, rates)
  expect_identical(drawn$p2, rates[-4])
  d <- c(case$given, case$sizes)
  # Row: subgroup 1's rate, column: subgroup 2's.
  expect_equal(drawn$prob_active2[2, 3],
               enumerate_scenario("Parashar", d, 0.3, 0.6)[["active2"]], tolerance = 1e-12)
  expect_equal(drawn$prob_active1[4, 1], 1, tolerance = 1e-12)
  recycled <- do.call(parashar_oc, c(case$given, list(p0 = 0.2, p1 = rates, p2 = rates)))
  expect_error(plot(recycled), paste(
    "plot() of scenarios needs a grid: every true rate of subgroup 1 with every",
    "true rate of subgroup 2, at least two of each; give vectors of rates with",
    "`grid = TRUE`."), fixed = TRUE, class = "tarnwick_bad_argument")
  expect_error(plot(g, figures = "power"), "^`figures` must be distinct names",
               class = "tarnwick_bad_argument")
})

test_that("a design's power curves add subgroup 2 declared active, whatever subgroup 1's claim", {
  d <- parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
                       nmax = 16, nthreads = 1)
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  # The legend's words, as plot() hands them to graphics::legend().
  seen <- new.env()
  suppressMessages(trace("legend", where = asNamespace("graphics"), print = FALSE,
                         tracer = bquote(assign("legend", legend, envir = .(seen)))))
  on.exit(suppressMessages(untrace("legend", where = asNamespace("graphics"))),
          add = TRUE)
  curves <- plot(d, rates = c(0.2, 0.6, 1))
  expect_identical(seen$legend, c("subgroup 1 declared active",
                                  "subgroup 2 declared active and subgroup 1 not",
                                  "subgroup 2 declared active"))
  sizes <- unclass(d)[c("r11", "r21", "n11", "n21", "r2s", "N2s", "r1", "r2",
                        "n12", "n22", "n22s")]
  for (k in 1:3) {
    e <- enumerate_scenario("Parashar", sizes, 0.2, curves$rate[k])
    expect_equal(c(curves$subgroup2[k], curves$subgroup2_active[k]),
                 unname(e[c("active2_not1", "active2")]), tolerance = 1e-12)
  }
  # Subgroup 2 always responding: declared active unless subgroup 1 (at p0)
  # stops the trial at stage 1 with its own claim; the power part also
  # leaves out the trials in which subgroup 1 is declared active later.
  expect_lt(curves$subgroup2[3], curves$subgroup2_active[3])
})

# Designs of the largest sizes the functions take, and a million distinct
# rates for each subgroup: two million evaluations of binomial rows of up
# to 1000 patients, each 0.3 ms or more, ten minutes and more on any
# machine, so a stop always lands while the native call runs.
endless_scenarios <- list(
  Jones = function() jones_oc(
    n11 = 1000, n21 = 1000, r11 = 200, r21 = 200, n12 = 1000, n22 = 1000,
    r1 = 700, r2 = 700, n22s = 1000, r2s = 600, p0 = 0.2,
    p1 = seq(1e-4, 1 - 1e-4, length.out = 1e6),
    p2 = seq(1 - 2e-4, 2e-4, length.out = 1e6)),
  Parashar = function() parashar_oc(
    r11 = 100, r21 = 100, n11 = 500, n21 = 500, r2s = 300, N2s = 1000,
    r1 = 350, r2 = 350, N1 = 1000, N2 = 1000, p0 = 0.2,
    p1 = seq(1e-4, 1 - 1e-4, length.out = 1e6),
    p2 = seq(1 - 2e-4, 2e-4, length.out = 1e6)))

test_that("a time limit ends endless scenario figures as R's own time-limit error", {
  r_limit <- local({
    setTimeLimit(elapsed = 0.1, transient = TRUE)
    on.exit(setTimeLimit(elapsed = Inf))
    tryCatch(repeat NULL, error = identity)
  })
  for (family in names(endless_scenarios)) {
    res <- "untouched"
    setTimeLimit(elapsed = 1, transient = TRUE)
    printed <- capture.output(messages <- capture.output(type = "message",
      got <- tryCatch({
        res <- endless_scenarios[[family]]()
        "returned"
      }, error = identity, interrupt = identity)))
    setTimeLimit(elapsed = Inf)
    printed <- c(printed, messages)
    expect_identical(class(got), class(r_limit), label = family)
    expect_identical(conditionMessage(got), conditionMessage(r_limit), label = family)
    expect_identical(printed, character(), label = family)
    expect_identical(res, "untouched", label = family)
  }
})

test_that("a SIGINT from another process ends endless scenario figures as an interrupt", {
  skip_on_os("windows")
  d <- scenario_cases[[2]]
  before <- do.call(parashar_oc, c(d$given, list(p0 = 0.2, p1 = c(0.3, 0.5), p2 = 0.4)))
  for (family in names(endless_scenarios)) {
    system(sprintf("(sleep 1; kill -INT %d) > /dev/null 2>&1 &", Sys.getpid()))
    res <- "untouched"
    got <- tryCatch({
      res <- endless_scenarios[[family]]()
      # Should the call end first, the signal must not hit later code.
      Sys.sleep(2)
      "returned"
    }, interrupt = function(c) "interrupt")
    expect_identical(got, "interrupt", label = family)
    expect_identical(res, "untouched", label = family)
  }
  # The session goes on with the same figures.
  expect_identical(do.call(parashar_oc, c(d$given, list(p0 = 0.2, p1 = c(0.3, 0.5),
                                                        p2 = 0.4))), before)
})

test_that("more than a million scenarios are refused up front, naming the rates", {
  small <- scenario_cases[[1]]
  oc <- function(...) do.call(small$fun, c(small$given, list(p0 = 0.2, ...)))
  rates <- seq(0, 1, length.out = 1001)
  refused <- list(
    list(args = list(p1 = rates, p2 = rates, grid = TRUE),
         text = "`p1` (1,001 rates) and `p2` (1,001 rates) make 1,002,001 scenarios with `grid = TRUE`, every pair; one call computes at most 1,000,000"),
    list(args = list(p1 = rep(0.3, 1e6 + 1), p2 = 0.4),
         text = "`p1` (1,000,001 rates) and `p2` (1 rate) make 1,000,001 scenarios; one call computes at most 1,000,000"),
    # Refused before the rates are looked at.
    list(args = list(p1 = 0.3, p2 = rep(NA_real_, 2e6)),
         text = "`p1` (1 rate) and `p2` (2,000,000 rates) make 2,000,000 scenarios;"),
    list(args = list(p1 = 1:10000 / 1e4, p2 = 1:10000 / 1e4, grid = TRUE),
         text = "make 100,000,000 scenarios with `grid = TRUE`"))
  for (refusal in refused) {
    err <- expect_error(do.call(oc, refusal$args), refusal$text, fixed = TRUE,
                        class = "tarnwick_bad_argument")
    expect_match(conditionMessage(err), "split them over several calls", fixed = TRUE)
  }
  # A grid of exactly the limit is computed.
  g <- oc(p1 = seq(0, 1, length.out = 1000), p2 = seq(0, 1, length.out = 1000),
          grid = TRUE)
  expect_identical(nrow(as.data.frame(g)), 1000000L)
})

test_that("Dparashar_oc, as Djones_oc, writes nothing for negative counts", {
  names <- c("n11", "n21", "r11", "r21", "n12", "n22", "r1", "r2", "n22s", "r2s")
  designs <- list(Djones_oc = scenario_cases[[1]]$given,
                  Dparashar_oc = list(n11 = 4, n21 = 3, r11 = 1, r21 = 1, n12 = 4,
                                      n22 = 3, r1 = 3, r2 = 2, n22s = 4, r2s = 3))
  outputs <- c("typeI_error", "power", "power1", "power2", "PET", "EN",
               "prob_both", "prob_alone")
  for (entry in names(designs)) {
    for (name in names) {
      for (value in c(-1L, -2147483647L)) {
        d <- lapply(designs[[entry]][names], as.integer)
        d[[name]] <- value
        got <- do.call(.C, c(list(entry, p0 = 0.2, p1 = 0.5, p2 = 0.45), d,
                             as.list(setNames(rep(-7, 8), outputs)),
                             PACKAGE = "tarnwick"))
        expect_identical(unlist(got[outputs]), setNames(rep(-7, 8), outputs),
                         label = sprintf("%s(%s = %d)", entry, name, value))
      }
    }
    # The same entry with the counts as given writes its figures.
    d <- lapply(designs[[entry]][names], as.integer)
    got <- do.call(.C, c(list(entry, p0 = 0.2, p1 = 0.5, p2 = 0.45), d,
                         as.list(setNames(rep(-7, 8), outputs)), PACKAGE = "tarnwick"))
    expect_true(all(unlist(got[outputs]) >= 0), label = entry)
  }
})
