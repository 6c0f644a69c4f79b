# The names of the subgroups, kept by a design, and the statistical
# section of a protocol.

squeeze <- function(lines) gsub(" +", " ", trimws(lines))

# P(X >= k), X ~ Binomial(n, p).
tail_at_least <- function(k, n, p) if (k <= 0) 1 else if (k > n) 0 else sum(dbinom(k:n, n, p))

# Each subgroup declared active, whatever the other, in a Parashar trial
# with subgroup 1 at q1 and subgroup 2 at q2: every stage-1 outcome walked
# by the design's rules.
parashar_active <- function(d, q1, q2) {
  active <- c(0, 0)
  for (x11 in 0:d$n11) for (x21 in 0:d$n21) {
    w <- dbinom(x11, d$n11, q1) * dbinom(x21, d$n21, q2)
    if (x11 >= d$r1) {
      active[1] <- active[1] + w
    } else if (x11 >= d$r11) {
      active <- active + w * c(tail_at_least(d$r1 - x11, d$N1 - d$n11, q1),
                               tail_at_least(d$r2 - x21, d$N2 - d$n21, q2))
    } else if (x21 >= d$r2s) {
      active[2] <- active[2] + w
    } else if (x21 >= d$r21) {
      active[2] <- active[2] + w * tail_at_least(d$r2s - x21, d$N2s - d$n21, q2)
    }
  }
  active
}

test_that("labels name the subgroups in every print and drawing, and later calls inherit them", {
  labels <- c("biomarker-negative", "biomarker-positive")
  d <- parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
                       nmax = 16, nthreads = 1, labels = labels)
  j <- jones_design(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                    prop2 = 0.5, nmax = 60, r11 = 2, r21 = 2, n11 = 15,
                    n21 = 15, nthreads = 1, labels = labels)
  f <- parashar_designs(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
                        nmax = 16, nthreads = 1, progress = FALSE,
                        labels = labels)
  rates <- seq(0, 1, length.out = 5)
  texts <- list(
    format(d), format(j), format(summary(d)), format(d, style = "protocol"),
    format(d, style = "rules"), format(f[[1]]), format(f$optimal),
    format(parashar_oc(d)), format(jones_oc(j, p1 = 0.4, p2 = 0.2)),
    format(parashar_oc(d, p1 = rates, p2 = rates, grid = TRUE)),
    format(summary(parashar_oc(d, p1 = rates, p2 = rates, grid = TRUE))),
    format(update(d, nmax = 15, nthreads = 1)))
  for (text in texts) {
    all <- paste(text, collapse = " ")
    expect_false(grepl("subgroup [12]", all, ignore.case = TRUE))
    expect_match(all, "biomarker-positive", fixed = TRUE)
  }
  expect_identical(as.data.frame(d), as.data.frame(parashar_design(
    alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6, nmax = 16,
    nthreads = 1)))
  # Given to a method, labels take the place of those kept.
  expect_match(paste(format(d, labels = c("neg", "pos")), collapse = " "),
               "pos alone", fixed = TRUE)
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  grDevices::dev.control("enable")
  words <- function(draw) {
    draw()
    unlist(lapply(grDevices::recordPlot()[[1]], function(op) {
      Filter(is.character, unlist(op[[2]], recursive = TRUE))
    }))
  }
  expect_true("biomarker-positive declared active" %in% words(function() plot(d)))
  g <- parashar_oc(d, p1 = rates, p2 = rates, grid = TRUE)
  expect_true("true rate of biomarker-negative" %in% words(function() plot(g)))
  expect_error(print(d, labels = c("a", "a")), "`labels` must be NULL or two distinct names",
               class = "tarnwick_bad_argument")
  expect_error(parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6,
                               p2 = 0.6, nmax = 16, labels = "one"),
               "`labels` must be", class = "tarnwick_bad_argument")
})

test_that("the protocol style gives the statistical section in sentences with the design's numbers", {
  d <- parashar_design(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                       nmax = 60, nthreads = 1)
  text <- gsub("\\s+", " ", paste(format(d, style = "protocol"), collapse = " "))
  oc <- parashar_oc(d)
  # The planned scenarios by enumeration of the trial, independent of the
  # package's calculators.
  both <- parashar_active(d, 0.3, 0.3)
  expected <- c(
    "smallest expected number of patients when both subgroups respond at p0",
    "at most alpha = 0.1", "at least 1 - beta = 0.8", "p0 = 0.1",
    "p1 = 0.3 in subgroup 1", "p2 = 0.3 in subgroup 2",
    sprintf("Its type I error is %.4f and its power %.4f", d$typeI_error, d$power),
    sprintf("subgroup 1 is declared active with probability %.4f when it responds at p1",
            oc$power1),
    sprintf("with probability %.4f (PET) and treats %.1f patients on average (EN)",
            d$PET, d$EN),
    sprintf("it treats at most %d patients", d$Nmax),
    sprintf("at most nmax = 60 patients"),
    sprintf("When both respond at their planned rates (p1 = 0.3, p2 = 0.3), subgroup 1 is declared active with probability %.4f and subgroup 2 with probability %.4f",
            both[1], both[2]),
    paste(squeeze(format(d, style = "rules")), collapse = " "))
  for (e in expected) expect_match(text, e, fixed = TRUE)
  # The print gives P(subgroup 2 declared active) at the planned rates.
  printed <- gsub("\\s+", " ", paste(format(d), collapse = " "))
  expect_match(printed, sprintf("P(subgroup 2 declared active) = %.4f",
                                both[2]), fixed = TRUE)
  expect_error(format(d, style = "minutes"), '"print", "protocol" or "rules"',
               class = "tarnwick_bad_argument")
})
