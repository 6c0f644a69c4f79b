# parashar_interim() and jones_interim() against sums written here from the
# design rules with R's dbinom, choose and beta: for every stage-1 outcome
# of small random designs, the branch, the decisions and each conditional
# probability; averaged over stage 1, the design's own probabilities of
# success (by full enumeration of stage 1 and stage 2, and from *_oc());
# and the type I error of the design with changed stage-2 sizes.

# P(Y >= k), Y ~ Binomial(m, p), summed over the masses; 1 for k <= 0
# (the sum of all masses can differ from 1 in its last bit).
tail_sum <- function(k, m, p) {
  if (k <= 0) return(1)
  if (k > m) return(0)
  sum(dbinom(max(k, 0):m, m, p))
}

# P(Y >= k), Y beta-binomial (m trials, Beta(a, b) rate), summed over the
# masses choose(m, y) B(a + y, b + m - y) / B(a, b).
beta_binomial_sum <- function(k, m, a, b) {
  if (k > m) return(0)
  y <- max(k, 0):m
  sum(choose(m, y) * beta(a + y, b + m - y) / beta(a, b))
}

# What stage 1 decides, from the rules of each family: per subgroup its
# decision and, when it goes on, the names of its stage-2 size and final
# boundary.
stage1_decision <- function(family, d, x11, x21) {
  goes_on <- function(size1, bound1, size2, bound2) {
    list(decision = c(if (is.na(size1)) "stops" else "goes on", "goes on"),
         size = c(size1, size2), boundary = c(bound1, bound2))
  }
  settled <- function(first, second) {
    list(decision = c(first, second), size = c(NA, NA), boundary = c(NA, NA))
  }
  if (family == "Jones") {
    if (x11 >= d$r11) return(goes_on("n12", "r1", "n22", "r2"))
    if (x21 >= d$r21) return(goes_on(NA, NA, "n22s", "r2s"))
    return(settled("stops", "stops"))
  }
  if (x11 >= d$r1) return(settled("active", "no claim"))
  if (x11 >= d$r11) return(goes_on("n12", "r1", "n22", "r2"))
  if (x21 >= d$r2s) return(settled("stops", "active"))
  if (x21 >= d$r21) return(goes_on(NA, NA, "n22s", "r2s"))
  settled("stops", "stops")
}

# The stage-2 sizes of a design in either family's integers.
with_sizes <- function(family, d) {
  if (family == "Parashar") {
    d$n12 <- d$N1 - d$n11
    d$n22 <- d$N2 - d$n21
    d$n22s <- d$N2s - d$n21
  }
  d
}

# Small random designs of each family, with their rates.
random_design <- function(family) {
  p0 <- sample(c(0.1, 0.2, 0.3), 1)
  rates <- list(p0 = p0, p1 = p0 + sample(c(0.2, 0.3, 0.4), 1),
                p2 = p0 + sample(c(0.2, 0.3), 1))
  n11 <- sample(1:6, 1)
  n21 <- sample(1:5, 1)
  r11 <- sample(0:n11, 1)
  r21 <- sample(0:n21, 1)
  pick <- function(lo, hi) lo + sample(0:(hi - lo), 1)
  if (family == "Jones") {
    n12 <- sample(0:6, 1)
    n22 <- sample(0:5, 1)
    n22s <- sample(0:6, 1)
    return(c(rates, list(n11 = n11, n21 = n21, r11 = r11, r21 = r21,
                         n12 = n12, n22 = n22, r1 = pick(0, n11 + n12),
                         r2 = pick(0, n21 + n22), n22s = n22s,
                         r2s = pick(0, n21 + n22s))))
  }
  N1 <- n11 + sample(0:6, 1)
  N2 <- n21 + sample(0:5, 1)
  N2s <- n21 + sample(0:6, 1)
  c(rates, list(r11 = r11, r21 = r21, n11 = n11, n21 = n21,
                r2s = pick(r21, N2s), N2s = N2s, r1 = pick(r11, N1),
                r2 = pick(0, N2), N1 = N1, N2 = N2))
}

interim_fun <- function(family) {
  if (family == "Jones") tarnwick::jones_interim else tarnwick::parashar_interim
}
oc_fun <- function(family) {
  if (family == "Jones") tarnwick::jones_oc else tarnwick::parashar_oc
}

# The interim table of a design given by its rates and integers; with new
# stage-2 sizes the design goes in as a one-row data frame, the one way
# both families take its integers together with new sizes.
interim_table <- function(family, d, x11, x21, ..., sizes = list()) {
  args <- if (length(sizes)) {
    c(list(as.data.frame(d), x11 = x11, x21 = x21), sizes, list(...))
  } else {
    c(list(x11 = x11, x21 = x21), list(...), d)
  }
  as.data.frame(suppressWarnings(do.call(interim_fun(family), args)))
}

set.seed(20261224)
families <- c("Parashar", "Jones")
random_designs <- lapply(stats::setNames(families, families), function(family) {
  lapply(1:8, function(i) random_design(family))
})
# And a design of each family with a subgroup of no stage-1 patients, whose
# stage-1 rate is NA.
random_designs$Parashar[[9]] <- list(p0 = 0.1, p1 = 0.4, p2 = 0.5, r11 = 0,
                                     r21 = 0, n11 = 0, n21 = 3, r2s = 2,
                                     N2s = 6, r1 = 1, r2 = 2, N1 = 5, N2 = 6)
random_designs$Jones[[9]] <- list(p0 = 0.2, p1 = 0.5, p2 = 0.4, n11 = 3,
                                  n21 = 0, r11 = 1, r21 = 0, n12 = 4, n22 = 3,
                                  r1 = 3, r2 = 0, n22s = 4, r2s = 2)

# The interim rows of one stage-1 outcome as the direct sums give them.
expected_rows <- function(family, d, x11, x21, prior) {
  rule <- stage1_decision(family, d, x11, x21)
  x1 <- c(x11, x21)
  n1 <- c(d$n11, d$n21)
  rows <- lapply(1:2, function(k) {
    settled <- as.numeric(rule$decision[k] == "active")
    row <- data.frame(x11 = x11, x21 = x21, decision = rule$decision[k],
                      goes_on = rule$decision[k] == "goes on",
                      stage2_size = 0L, final_boundary = NA_integer_,
                      responses_needed = NA_integer_,
                      conditional_error = settled, conditional_power = settled,
                      conditional_power_observed = settled,
                      predictive_probability = settled)
    if (is.na(rule$size[k])) return(row)
    m <- d[[rule$size[k]]]
    s <- d[[rule$boundary[k]]]
    needed <- s - x1[k]
    row$stage2_size <- as.integer(m)
    row$final_boundary <- as.integer(s)
    row$responses_needed <- as.integer(max(needed, 0))
    row$conditional_error <- tail_sum(needed, m, d$p0)
    row$conditional_power <- tail_sum(needed, m, if (k == 1L) d$p1 else d$p2)
    observed <- if (n1[k] > 0) x1[k] / n1[k] else NA_real_
    row$conditional_power_observed <- tail_sum(needed, m, observed)
    row$predictive_probability <- beta_binomial_sum(
      needed, m, prior[1] + x1[k], prior[2] + n1[k] - x1[k])
    row
  })
  do.call(rbind, rows)
}

# Every stage-1 outcome of a design.
stage1_outcomes <- function(d) {
  expand.grid(x11 = 0:d$n11, x21 = 0:d$n21)
}

test_that("for every stage-1 outcome the decisions and conditional probabilities are the direct sums", {
  prior <- c(2, 3)
  for (family in families) for (d in random_designs[[family]]) {
    full <- with_sizes(family, d)
    outcomes <- stage1_outcomes(d)
    got <- expected <- vector("list", nrow(outcomes))
    for (i in seq_len(nrow(outcomes))) {
      x11 <- outcomes$x11[i]
      x21 <- outcomes$x21[i]
      expected[[i]] <- expected_rows(family, full, x11, x21, prior)
      table <- interim_table(family, d, x11, x21, prior = prior)
      got[[i]] <- cbind(x11 = x11, x21 = x21, table[names(expected[[i]])[-(1:2)]])
    }
    expect_equal(do.call(rbind, got), do.call(rbind, expected),
                 tolerance = 1e-12,
                 label = paste(family, paste(unlist(d), collapse = " ")))
  }
})

# Every outcome of a whole trial, stage 1 and stage 2, at rates q1 and q2:
# the probabilities of declaring subgroup 1, subgroup 2 and either active.
trial_by_enumeration <- function(family, d, q1, q2) {
  out <- c(first = 0, second = 0, either = 0)
  add <- function(w, first, second) {
    out <<- out + w * c(first, second, first | second)
  }
  for (x11 in 0:d$n11) for (x21 in 0:d$n21) {
    w <- dbinom(x11, d$n11, q1) * dbinom(x21, d$n21, q2)
    rule <- stage1_decision(family, d, x11, x21)
    if (identical(rule$size, c("n12", "n22"))) {
      for (x12 in 0:d$n12) for (x22 in 0:d$n22) {
        add(w * dbinom(x12, d$n12, q1) * dbinom(x22, d$n22, q2),
            x11 + x12 >= d$r1, x21 + x22 >= d$r2)
      }
    } else if (identical(rule$size[2], "n22s")) {
      for (x22s in 0:d$n22s) {
        add(w * dbinom(x22s, d$n22s, q2), FALSE, x21 + x22s >= d$r2s)
      }
    } else {
      add(w, rule$decision[1] == "active", rule$decision[2] == "active")
    }
  }
  out
}

# Sum over stage-1 outcomes at rates q1, q2 of their probability times
# `f(table)`.
average_over_stage1 <- function(family, d, q1, q2, f) {
  total <- 0
  for (x11 in 0:d$n11) for (x21 in 0:d$n21) {
    table <- interim_table(family, d, x11, x21)
    total <- total + dbinom(x11, d$n11, q1) * dbinom(x21, d$n21, q2) * f(table)
  }
  total
}

test_that("averaged over stage 1, the conditional probabilities give the design's probabilities of success", {
  for (family in families) for (d in random_designs[[family]]) {
    full <- with_sizes(family, d)
    oc <- suppressWarnings(do.call(oc_fun(family), d))
    label <- paste(family, paste(unlist(d), collapse = " "))
    # Subgroup 1 at p1: R1 at the alternative, the design's power1.
    at_p1 <- average_over_stage1(family, d, d$p1, d$p0,
                                 function(t) t$conditional_power[1])
    expect_equal(at_p1, oc$power1, tolerance = 1e-12, label = label)
    expect_equal(at_p1, trial_by_enumeration(family, full, d$p1, d$p0)[["first"]],
                 tolerance = 1e-12, label = label)
    # Subgroup 2 at p2 with subgroup 1 at p0: its probability of being
    # declared active (the design's power2 counts it only when subgroup 1
    # is not, so it comes from the enumeration).
    at_p2 <- average_over_stage1(family, d, d$p0, d$p2,
                                 function(t) t$conditional_power[2])
    expect_equal(at_p2, trial_by_enumeration(family, full, d$p0, d$p2)[["second"]],
                 tolerance = 1e-12, label = label)
    # At p0 both: a claim in either subgroup, the type I error. The two
    # stage 2s are independent given stage 1.
    either <- average_over_stage1(family, d, d$p0, d$p0, function(t) {
      1 - prod(1 - t$conditional_error)
    })
    expect_equal(either, oc$typeI_error, tolerance = 1e-12, label = label)
  }
})

# The smallest k >= 0 with P(Y' >= k) <= ce, and the boundary the
# conditional error principle gives: x1 + k, or the planned s when it gives
# the new stage the same conditional error (both reached, or both out of
# reach).
principle_boundary <- function(x1, s, m, new_m, p0) {
  ce <- tail_sum(s - x1, m, p0)
  k <- 0
  while (tail_sum(k, new_m, p0) > ce) k <- k + 1
  if (tail_sum(s - x1, new_m, p0) == tail_sum(k, new_m, p0)) s else x1 + k
}

test_that("changed stage-2 sizes keep every conditional error and the type I error at most the planned ones", {
  figures <- c("responses_needed", "conditional_error", "conditional_power",
               "conditional_power_observed", "predictive_probability")
  for (family in families) for (d in random_designs[[family]]) {
    full <- with_sizes(family, d)
    label <- paste(family, paste(unlist(d), collapse = " "))
    planned_error <- suppressWarnings(do.call(oc_fun(family), d))$typeI_error
    outcomes <- stage1_outcomes(d)
    changed_error <- same_error <- 0
    got <- expected <- list()
    for (i in seq_len(nrow(outcomes))) {
      x1 <- c(outcomes$x11[i], outcomes$x21[i])
      rule <- stage1_decision(family, full, x1[1], x1[2])
      on <- which(!is.na(rule$size))
      w <- prod(dbinom(x1, c(d$n11, d$n21), d$p0))
      if (!length(on)) {
        changed_error <- changed_error + w * any(rule$decision == "active")
        same_error <- same_error + w * any(rule$decision == "active")
        next
      }
      planned <- lapply(rule$size[on], function(n) full[[n]])
      # A new size per subgroup that goes on, fewer or more patients.
      new <- lapply(planned, function(m) sample(0:(m + 4), 1))
      names(planned) <- names(new) <- rule$size[on]
      table <- interim_table(family, d, x1[1], x1[2], sizes = new)
      same <- interim_table(family, d, x1[1], x1[2], sizes = planned)
      m <- unlist(planned)
      s <- vapply(rule$boundary[on], function(n) full[[n]], 0)
      new_m <- unlist(new)
      boundary <- mapply(principle_boundary, x1[on], s, m, new_m,
                         MoreArgs = list(p0 = d$p0))
      claim <- mapply(tail_sum, boundary - x1[on], new_m,
                      MoreArgs = list(p = d$p0))
      planned_claim <- mapply(tail_sum, s - x1[on], m, MoreArgs = list(p = d$p0))
      outcome <- data.frame(x11 = x1[1], x21 = x1[2], subgroup = on)
      got[[i]] <- cbind(outcome, table[on, c("new_size", "new_boundary",
                                             "new_conditional_error")],
                        lower = table$new_conditional_error[on] <=
                          table$conditional_error[on],
                        same_boundary = same$new_boundary[on],
                        same_figures = same[on, paste0("new_", figures)])
      expected[[i]] <- cbind(outcome, new_size = as.integer(new_m),
                             new_boundary = as.integer(boundary),
                             new_conditional_error = claim, lower = TRUE,
                             same_boundary = as.integer(s),
                             same_figures = same[on, figures])
      # A claim in either subgroup; their stage 2s are independent.
      changed_error <- changed_error + w * (1 - prod(1 - claim))
      same_error <- same_error + w * (1 - prod(1 - planned_claim))
    }
    got <- do.call(rbind, got)
    expected <- do.call(rbind, expected)
    names(got) <- names(expected)
    rownames(got) <- rownames(expected) <- NULL
    expect_equal(got, expected, tolerance = 1e-12, label = label)
    # The enumeration gives the design's own type I error with the planned
    # boundaries, and no more with the new ones.
    expect_equal(same_error, planned_error, tolerance = 1e-12, label = label)
    expect_lte(changed_error, planned_error + 1e-12)
  }
})

test_that("the predictive probability is the beta-binomial sum and tends to the conditional power at the stage-1 rate", {
  # A large stage 2, whose terms choose() and beta() alone would overflow
  # and underflow: the masses by their ratio from y to y + 1 instead.
  big <- list(p0 = 0.2, p1 = 0.4, p2 = 0.4, n11 = 40, n21 = 30, r11 = 5,
              r21 = 5, n12 = 900, n22 = 20, r1 = 250, r2 = 10, n22s = 30,
              r2s = 12)
  got <- interim_table("Jones", big, 12, 7, prior = c(1, 2))
  a <- 1 + 12
  b <- 2 + 40 - 12
  m <- 900
  log_mass <- lbeta(a, b + m) - lbeta(a, b)
  masses <- numeric(m + 1)
  masses[1] <- exp(log_mass)
  for (y in 0:(m - 1)) {
    masses[y + 2] <- masses[y + 1] * (m - y) / (y + 1) * (a + y) / (b + m - y - 1)
  }
  expect_equal(sum(masses), 1, tolerance = 1e-10)
  expect_equal(got$predictive_probability[1], sum(masses[(250 - 12 + 1):(m + 1)]),
               tolerance = 1e-10)

  # A prior centred at the stage-1 rate, ever heavier: the posterior closes
  # on that rate, and the predictive probability on the conditional power
  # there.
  weights <- 10^(1:7)
  for (family in families) for (d in random_designs[[family]][1:4]) {
    full <- with_sizes(family, d)
    outcomes <- stage1_outcomes(d)
    for (i in seq_len(nrow(outcomes))) {
      x1 <- c(outcomes$x11[i], outcomes$x21[i])
      n1 <- c(d$n11, d$n21)
      rule <- stage1_decision(family, full, x1[1], x1[2])
      for (k in which(!is.na(rule$size) & x1 > 0 & x1 < n1)) {
        rate <- x1[k] / n1[k]
        gaps <- vapply(weights, function(weight) {
          t <- interim_table(family, d, x1[1], x1[2],
                             prior = weight * c(rate, 1 - rate))
          abs(t$predictive_probability[k] - t$conditional_power_observed[k])
        }, 0)
        label <- sprintf("%s %s x11 = %d x21 = %d subgroup %d", family,
                         paste(unlist(d), collapse = " "), x1[1], x1[2], k)
        expect_true(all(diff(gaps) <= 1e-12) && gaps[length(gaps)] < 1e-5,
                    label = label)
      }
    }
  }
})

interim_parashar <- list(p0 = 0.2, p1 = 0.6, p2 = 0.6, r11 = 2, r21 = 1,
                         n11 = 6, n21 = 5, r2s = 3, N2s = 10, r1 = 4, r2 = 3,
                         N1 = 12, N2 = 8)
interim_jones <- list(p0 = 0.2, p1 = 0.5, p2 = 0.5, n11 = 5, n21 = 4,
                      r11 = 2, r21 = 1, n12 = 6, n22 = 3, r1 = 4, r2 = 3,
                      n22s = 5, r2s = 3)

test_that("a design object, a frontier row, a data frame row and the integers give the same interim analysis", {
  f <- parashar_designs(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6,
                        p2 = 0.6, nmax = 16, nthreads = 1, progress = FALSE)
  d <- f[[1]]
  integers <- d[c("r11", "r21", "n11", "n21", "r2s", "N2s", "r1", "r2", "N1", "N2")]
  args <- list(x11 = 1, x21 = 1, n12 = 9, n22 = 2)
  from <- list(
    do.call(tarnwick::parashar_interim, c(list(d), args)),
    do.call(tarnwick::parashar_interim, c(list(as.data.frame(d)), args)),
    do.call(tarnwick::parashar_interim,
            c(list(as.data.frame(f)[1, ], p0 = 0.2, p1 = 0.6, p2 = 0.6), args)),
    do.call(tarnwick::parashar_interim,
            c(args, list(p0 = 0.2, p1 = 0.6, p2 = 0.6), integers)))
  for (k in 2:4) expect_identical(as.data.frame(from[[k]]), as.data.frame(from[[1]]))
  # The rates of the search can be overridden, as in parashar_oc().
  lower <- tarnwick::parashar_interim(d, x11 = 1, x21 = 1, p1 = 0.4)
  expect_identical(as.data.frame(lower)$alternative, c(0.4, 0.6))

  jd <- jones_design(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                     prop2 = 0.5, nmax = 60, r11 = 2, r21 = 2, n11 = 15,
                     n21 = 15, nthreads = 1, progress = FALSE)
  a <- tarnwick::jones_interim(jd, x11 = 3, x21 = 2, n12 = 14, n22 = 6)
  b <- tarnwick::jones_interim(as.data.frame(jd), x11 = 3, x21 = 2,
                               n12 = 14, n22 = 6)
  expect_identical(as.data.frame(a), as.data.frame(b))
  # Without a design, n12, n22 and n22s are the design's own.
  c <- do.call(tarnwick::jones_interim,
               c(list(x11 = 3, x21 = 2, p0 = 0.1, p1 = 0.3, p2 = 0.3),
                 jd[c("n11", "n21", "r11", "r21", "n12", "n22", "r1", "r2",
                      "n22s", "r2s")]))
  expect_identical(as.data.frame(c),
                   as.data.frame(tarnwick::jones_interim(jd, x11 = 3, x21 = 2)))
  expect_false(c$replanned)
  expect_false("new_size" %in% names(as.data.frame(c)))

  report <- paste(format(a), collapse = "\n")
  expect_match(report, "Interim analysis of a Jones trial", fixed = TRUE)
  expect_match(report, "14 (planned 10)", fixed = TRUE)
  expect_match(gsub("\\s+", " ", report), "type I error at most 0.0968", fixed = TRUE)
  expect_output(print(a), "With the changed stage 2 (n12 = 14, n22 = 6)", fixed = TRUE)
})

test_that("bad input gets an error that names the argument", {
  P <- function(...) do.call(tarnwick::parashar_interim, c(list(...), interim_parashar))
  J <- function(...) do.call(tarnwick::jones_interim, c(list(...), interim_jones))
  jones_frame <- as.data.frame(interim_jones)
  frontier_row <- as.data.frame(interim_parashar[-(1:3)])
  cases <- list(
    list(quote(P(x11 = 7, x21 = 0)),
         "`x11` must be a whole number from 0 to 6 (n11, the stage-1 patients of subgroup 1); got 7."),
    list(quote(P(x11 = 1, x21 = 6)),
         "`x21` must be a whole number from 0 to 5 (n21, the stage-1 patients of subgroup 2); got 6."),
    list(quote(P(x21 = 1)),
         "`x11` must be a whole number from 0 to 6 (n11, the stage-1 patients of subgroup 1); got NULL."),
    list(quote(J(x11 = 1, x21 = 0.5)),
         "`x21` must be a whole number from 0 to 4 (n21, the stage-1 patients of subgroup 2); got 0.5."),
    list(quote(P(x11 = 2, x21 = 1, n22s = 5)),
         "`n22s` must be NULL, since r11 = 2 <= x11 = 2 < r1 = 4: both subgroups went on, so there is no stage 2 of subgroup 2 alone to change; got 5."),
    list(quote(P(x11 = 4, x21 = 1, n12 = 5)),
         "`n12` must be NULL, since x11 = 4 reaches r1 = 4: the trial stopped after stage 1 with subgroup 1 active, so there is no stage 2 of subgroup 1 beside subgroup 2 to change; got 5."),
    list(quote(P(x11 = 0, x21 = 0, n22s = 5)),
         "`n22s` must be NULL, since x11 = 0 < r11 = 2: subgroup 1 stopped after stage 1 and x21 = 0 < r21 = 1: the trial stopped after stage 1, so there is no stage 2 of subgroup 2 alone to change; got 5."),
    list(quote(tarnwick::jones_interim(jones_frame, x11 = 0, x21 = 2, n12 = 4)),
         "`n12` must be NULL, since x11 = 0 < r11 = 2: subgroup 1 stopped after stage 1 and x21 = 2 reaches r21 = 1: subgroup 2 went on alone, so there is no stage 2 of subgroup 1 beside subgroup 2 to change; got 4."),
    list(quote(tarnwick::jones_interim(jones_frame, x11 = 3, x21 = 2, n22 = -1)),
         "`n22` must be a whole number from 0 to 1000, the largest the searches serve; got -1."),
    list(quote(P(x11 = 0, x21 = 1, n22s = 2.5)),
         "`n22s` must be a whole number from 0 to 1000, the largest the searches serve; got 2.5."),
    list(quote(P(x11 = 2, x21 = 1, prior = c(0, 1))),
         "`prior` must be two positive finite numbers c(a, b), the Beta(a, b) prior of a response rate; got c(0, 1)."),
    list(quote(P(x11 = 2, x21 = 1, prior = c(1, -2))),
         "`prior` must be two positive finite numbers c(a, b), the Beta(a, b) prior of a response rate; got c(1, -2)."),
    list(quote(P(x11 = 2, x21 = 1, prior = c(1, NA))),
         "`prior` must be two positive finite numbers c(a, b), the Beta(a, b) prior of a response rate; got c(1, NA)."),
    list(quote(P(x11 = 2, x21 = 1, prior = c(1, Inf))),
         "`prior` must be two positive finite numbers c(a, b), the Beta(a, b) prior of a response rate; got c(1, Inf)."),
    list(quote(P(x11 = 2, x21 = 1, prior = 1)),
         "`prior` must be two positive finite numbers c(a, b), the Beta(a, b) prior of a response rate; got 1."),
    list(quote(P(x11 = 2, x21 = 1, prior = c("1", "2"))),
         "`prior` must be two positive finite numbers c(a, b), the Beta(a, b) prior of a response rate; got a vector of length 2."),
    list(quote(do.call(tarnwick::parashar_interim,
                       c(list(x11 = 2, x21 = 1), interim_parashar[-3]))),
         "`p2` missing: give `design` (from parashar_design(), or a row of a frontier) or the alternative rates p1 and p2 with p0 and the design integers."),
    list(quote(tarnwick::parashar_interim(frontier_row, x11 = 2, x21 = 1, p0 = 0.2)),
         "`p1`, `p2` missing: the data frame `design` has no column p1 or p2, so give them."),
    list(quote(tarnwick::parashar_interim(frontier_row, x11 = 2, x21 = 1, p0 = 0.2,
                                          p1 = 0.6, p2 = 1.5)),
         "`p2` must be a single number in [0, 1]; got 1.5."),
    list(quote(tarnwick::jones_interim(frontier_row, x11 = 2, x21 = 1)),
         "`design` must have a column for each design integer (n11, n21, r11, r21, n12, n22, r1, r2, n22s, r2s); got a data frame without n12, n22, n22s."),
    list(quote(tarnwick::parashar_interim(frontier_row, x11 = 2, x21 = 1,
                                          p0 = 0.2, p1 = 0.6, p2 = 0.6, r1 = 5)),
         "Give `design` or the design integers, not both (got `design` and `r1`).")
  )
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE,
                 class = "tarnwick_bad_argument", label = deparse(case[[1]]))
  }
})

test_that("a planned conditional error within 1e-17 of 1 keeps the planned boundary it was not reached by", {
  # x11 = 5 of r1 = 6: one response among 110 more is needed, with
  # conditional error 1 - 0.7^110 = 1 - 9.1e-18, which rounds to 1. No
  # stage 2 cannot reach r1, so the boundary must stay 6.
  plan <- data.frame(n11 = 20, n21 = 20, r11 = 4, r21 = 4, n12 = 110,
                     n22 = 30, r1 = 6, r2 = 10, n22s = 30, r2s = 10,
                     p0 = .3, p1 = .5, p2 = .5)
  table <- as.data.frame(jones_interim(plan, x11 = 5, x21 = 5, n12 = 0))
  expect_identical(table$new_boundary[1], 6L)
  expect_identical(table$new_conditional_error[1], 0)
  # A stage 2 of one patient is a level-CE test only if that patient must
  # respond, and no stage 2 short of 110 keeps a boundary below 6.
  for (m in c(1L, 5L, 109L)) {
    table <- as.data.frame(jones_interim(plan, x11 = 5, x21 = 5, n12 = m))
    expect_identical(table$new_boundary[1], 6L)
  }
})

test_that("a stage 1 of other sizes is re-planned with them fixed, or kept with a warning", {
  d <- parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
                       nmax = 16, progress = FALSE)
  jd <- jones_design(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                     prop2 = 0.5, nmax = 60, r11 = 2, r21 = 2, n11 = 15,
                     n21 = 15, progress = FALSE)
  cases <- list(
    list(fun = parashar_interim, design = d, sizes = list(n11 = d$n11 + 1L),
         again = function() parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6,
                                            p2 = 0.6, nmax = 16, progress = FALSE,
                                            limits = list(n11 = d$n11 + 1L, n21 = d$n21))),
    list(fun = jones_interim, design = jd, sizes = list(n11 = 13L, n21 = 16L),
         again = function() jones_design(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3,
                                         p2 = 0.3, prop2 = 0.5, nmax = 60, r11 = 2,
                                         r21 = 2, n11 = 13, n21 = 16, progress = FALSE)))
  for (case in cases) {
    # The search again is the package's own call: it asks the user for
    # nothing (no message about the order of positional arguments).
    expect_message(x <- do.call(case$fun, c(list(case$design, x11 = 2, x21 = 2),
                                            case$sizes)), NA)
    new <- x$stage1$design
    expected <- case$again()
    integers <- c("n11", "n21", "r11", "r21", "n12", "n22", "n22s", "r1", "r2", "r2s")
    expect_identical(new[integers], expected[integers])
    expect_true(x$stage1$replanned)
    expect_identical(x$stage1$actual[names(case$sizes)], case$sizes)
    expect_identical(x$table$stage1_patients, c(new$n11, new$n21))
    # The figures are those of the re-planned design's own interim.
    expect_equal(as.data.frame(x), as.data.frame(case$fun(new, x11 = 2, x21 = 2)))
    expect_match(paste(format(x), collapse = " "), "re-planned")
    # A design saved on a machine with more threads than this one serves is
    # re-planned here all the same, to the same design.
    saved <- case$design
    saved$inputs$nthreads <- tarnwick:::most_threads() + 1L
    moved <- do.call(case$fun, c(list(saved, x11 = 2, x21 = 2), case$sizes))
    expect_identical(moved$stage1$design[integers], new[integers])
    # Kept: the planned boundaries with the actual stage 1, and a warning.
    warned <- FALSE
    kept <- withCallingHandlers(
      do.call(case$fun, c(list(case$design, x11 = 2, x21 = 2, replan = FALSE),
                          case$sizes)),
      tarnwick_stage1_changed = function(w) {
        warned <<- TRUE
        invokeRestart("muffleWarning")
      })
    expect_true(warned)
    t <- as.data.frame(kept)
    n1 <- c(case$sizes$n11, if (is.null(case$sizes$n21)) case$design$n21 else case$sizes$n21)
    expect_identical(t$stage1_patients, as.integer(n1))
    on <- t$goes_on
    expect_identical(t$stage2_size[on], c(case$design$n12, case$design$n22)[on])
    expect_identical(t$final_boundary[on], c(case$design$r1, case$design$r2)[on])
    expect_equal(t$conditional_error[on],
                 mapply(tail_sum, t$final_boundary[on] - 2, t$stage2_size[on],
                        case$design$inputs$p0))
    expect_false(kept$stage1$replanned)
  }
  # Bad stage-1 sizes and replan, and counts above the actual stage 1.
  bad <- list(
    list("n11", quote(parashar_interim(d, x11 = 2, x21 = 2, n11 = 0))),
    list("n21", quote(parashar_interim(d, x11 = 2, x21 = 2, n21 = 3.5))),
    list("n11", quote(parashar_interim(d, x11 = 2, x21 = 2, n11 = 1001))),
    list("replan", quote(parashar_interim(d, x11 = 2, x21 = 2, n11 = 5, replan = NA))),
    list("x11", quote(parashar_interim(d, x11 = 4, x21 = 2, n11 = 3, replan = FALSE))),
    list("n11", quote(parashar_inference(d, x11 = 2, x21 = 2, x12 = 1, n11 = 0))))
  for (case in bad) {
    err <- expect_error(suppressWarnings(eval(case[[2]])), class = "tarnwick_bad_argument")
    expect_match(conditionMessage(err), sprintf("^`%s` must", case[[1]]))
  }
})

test_that("format() of an interim refuses a bad digits naming it", {
  x <- parashar_interim(x11 = 1, x21 = 2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
                        r11 = 2, r21 = 1, n11 = 4, n21 = 3, r2s = 3, N2s = 7,
                        r1 = 5, r2 = 2, N1 = 12, N2 = 3)
  for (digits in list(-1, 2.5, "a", 1:2, NA, 99)) {
    err <- expect_error(format(x, digits = digits), class = "tarnwick_bad_argument")
    expect_match(conditionMessage(err), "^`digits` must")
  }
})
