# The analysis of a trial whose stage 2 ran with another size than planned,
# against full enumeration of the trial's outcomes written here with
# dbinom: for rules that pick the new size m' from the stage-1 count
# (fixed, random, and adversarial ones that pick at each x1 the m' most
# likely to reject or to miss the rate), the adapted p-value is valid under
# p0, the adapted decision keeps the planned error, and the interval
# covers. The paths are those of small designs of both families.

adapted <- asNamespace("tarnwick")

# A subgroup's planned path: stage 1 of a patients, going on when x1 is in
# lo..hi, stage 2 of m patients, active at s responses in all.
paths <- list(
  # Parashar (p0 = 0.2, n11 = 4, r11 = 2, r1 = 5, N1 = 12): subgroup 1.
  parashar_first = list(a = 4L, lo = 2L, hi = 4L, m = 8L, s = 5L),
  # Its subgroup 2 alone (n21 = 3, r21 = 1, r2s = 3, N2s = 7).
  parashar_alone = list(a = 3L, lo = 1L, hi = 2L, m = 4L, s = 3L),
  # Jones (n11 = 5, r11 = 1, n12 = 4, r1 = 3): no stop for efficacy.
  jones_first = list(a = 5L, lo = 1L, hi = 5L, m = 4L, s = 3L),
  # Its subgroup 2 when both go on (n21 = 5, n22 = 4, r2 = 3): planned as
  # one stage, x21 seen before n22 changed, so every x21 goes on.
  jones_both_second = list(a = 5L, lo = 0L, hi = 5L, m = 4L, s = 3L))

# The planned stage-wise p-value of each outcome at rate p, by summing the
# probabilities of the outcomes at least as extreme: stops below the region
# are least extreme, then stage-2 totals, then stops above.
planned_p_values <- function(path, p) {
  f1 <- dbinom(0:path$a, path$a, p)
  region <- path$lo:path$hi
  stage2_mass <- function(t) {
    sum(f1[region + 1] * dbinom(t - region, path$m, p))
  }
  above <- if (path$hi < path$a) (path$hi + 1):path$a else integer()
  below <- if (path$lo > 0) 0:(path$lo - 1) else integer()
  totals <- path$lo:(path$hi + path$m)
  masses <- c(f1[below + 1], vapply(totals, stage2_mass, 0), f1[above + 1])
  data.frame(stage = c(rep(1, length(below)), rep(2, length(totals)), rep(1, length(above))),
             t = c(below, totals, above),
             p_value = rev(cumsum(rev(masses))))
}

# The figures the library gives for x2 responses among m_new (vectors).
run_figures <- function(path, x1, m_new, x2, p0, level = 0.9) {
  n <- max(length(x1), length(m_new), length(x2))
  adapted$adapted_raw(unlist(path), rep(x1, length.out = n),
                      rep(m_new, length.out = n), rep(x2, length.out = n),
                      p0, level)
}
p_adapted <- function(path, x1, m_new, x2, p0) {
  run_figures(path, x1, m_new, x2, p0)$p_value
}

# P_p0(p <= u | x1) at each level u for a stage 2 of m_new patients,
# summed over x2.
rejection <- function(path, x1, m_new, levels, p0) {
  x2 <- 0:m_new
  p <- p_adapted(path, x1, m_new, x2, p0)
  vapply(levels, function(u) sum(dbinom(x2, m_new, p0) * (p <= u)), 0)
}

test_that("with the planned stage-2 size the adapted figures are the planned ones to 1e-12", {
  cases <- list(paths$parashar_first, paths$parashar_alone, paths$jones_first,
                list(a = 50L, lo = 10L, hi = 30L, m = 250L, s = 80L))
  for (path in cases) {
    planned <- adapted$inference_raw(unlist(path), 0.2, 0.9)
    stage2 <- planned[planned$stage == 2, ]
    rows <- if (nrow(stage2) > 12) stage2[round(seq(1, nrow(stage2), length.out = 12)), ] else stage2
    for (k in seq_len(nrow(rows))) {
      t <- rows$t[k]
      x1 <- max(path$lo, t - path$m)
      got <- run_figures(path, x1, path$m, t - x1, 0.2, 0.9)
      for (column in c("p_value", "median_unbiased", "conf_low", "conf_high")) {
        expect_lte(abs(got[[column]] - rows[[column]][k]), 1e-12,
                   label = sprintf("the difference in %s of t = %d", column, t))
      }
      expect_identical(got$active, rows$active[k])
    }
  }
})

test_that("the adapted p-value is valid under p0 whatever rule picks m' from x1", {
  p0 <- 0.2
  for (path in paths) {
    planned <- planned_p_values(path, p0)
    levels <- sort(unique(planned$p_value))
    stops <- planned[planned$stage == 1, ]
    region <- path$lo:path$hi
    sizes <- 0:(path$m + 5L)
    set.seed(7)
    random <- sample(sizes, length(region), replace = TRUE)
    # Each x1's probability of rejecting at each level, for every m'.
    reject <- lapply(region, function(x1) {
      vapply(sizes, function(m) rejection(path, x1, m, levels, p0),
             numeric(length(levels)))
    })
    stop_part <- vapply(levels, function(u) {
      sum(dbinom(stops$t, path$a, p0) * (stops$p_value <= u))
    }, 0)
    weights <- dbinom(region, path$a, p0)
    size_index <- function(m) match(m, sizes)
    rules <- list(planned = rep(path$m, length(region)),
                  fewer = rep(max(path$m - 2L, 0L), length(region)),
                  more = rep(path$m + 3L, length(region)),
                  random = random)
    for (rule in names(rules)) {
      total <- stop_part + Reduce(`+`, Map(function(r, w, m) w * r[, size_index(m)],
                                           reject, weights, rules[[rule]]))
      expect_true(all(total <= levels + 1e-12), label = rule)
    }
    # The adversary picks at each x1 and each level the m' that rejects most.
    worst <- stop_part + Reduce(`+`, Map(function(r, w) w * apply(r, 1, max),
                                         reject, weights))
    expect_true(all(worst <= levels + 1e-12))
  }
})

test_that("the adapted decision is the interim's new boundary and keeps the planned type I error", {
  # The Parashar design of the help pages; subgroup 1 goes on with x11 in
  # 2..4 and needs r1 = 5 responses in all, from 8 planned stage-2 patients.
  design <- data.frame(p0 = 0.2, p1 = 0.6, p2 = 0.6, r11 = 2, r21 = 1,
                       n11 = 4, n21 = 3, r2s = 3, N2s = 7, r1 = 5, r2 = 2,
                       N1 = 12, N2 = 3)
  path <- paths$parashar_first
  p0 <- 0.2
  sizes <- 0:12
  boundary <- sapply(2:4, function(x11) vapply(sizes, function(m) {
    as.data.frame(parashar_interim(design, x11 = x11, x21 = 1, n12 = m))$new_boundary[1]
  }, 0L))
  # The planned error of subgroup 1's path: x11 = 5 is impossible (n11 = 4),
  # so it is the stage-2 claims alone.
  planned <- sum(vapply(2:4, function(x1) {
    dbinom(x1, 4, p0) * sum(dbinom((5 - x1):8, 8, p0))
  }, 0))
  claim <- sapply(1:3, function(j) vapply(seq_along(sizes), function(i) {
    sum(dbinom(0:sizes[i], sizes[i], p0) * (2 + j - 1 + 0:sizes[i] >= boundary[i, j]))
  }, 0))
  worst <- sum(dbinom(2:4, 4, p0) * apply(claim, 2, max))
  expect_lte(worst, planned + 1e-12)
  # The decision of the analysis is the same rule: a few cases through it.
  cases <- expand.grid(x11 = 2:4, m = c(0L, 3L, 11L), x12 = c(0L, 1L, 2L, 3L))
  for (k in seq_len(nrow(cases))) {
    x11 <- cases$x11[k]
    m <- cases$m[k]
    x12 <- min(cases$x12[k], m)
    got <- as.data.frame(parashar_inference(design, x11 = x11, x21 = 1,
                                            x12 = x12, n12 = m))
    expect_identical(got$active[1],
                     x11 + x12 >= boundary[match(m, sizes), x11 - 1L])
    expect_equal(got$p_value[1], p_adapted(path, x11, m, x12, p0))
  }
})

test_that("the adapted interval covers at its level at every rate, whatever rule picks m'", {
  level <- 0.9
  for (path in paths) {
    region <- path$lo:path$hi
    sizes <- 0:(path$m + 4L)
    planned <- adapted$inference_raw(unlist(path), 0.2, level)
    stops <- planned[planned$stage == 1, ]
    # The limits of every stage-2 outcome for every m'.
    limits <- lapply(region, function(x1) lapply(sizes, function(m) {
      f <- run_figures(path, x1, m, 0:m, 0.2, level)
      cbind(f$conf_low, f$conf_high)
    }))
    for (theta in c(0.001, seq(0.01, 0.99, by = 0.02), 0.999)) {
      covered_stops <- sum(dbinom(stops$t, path$a, theta) *
                             (stops$conf_low <= theta & theta <= stops$conf_high))
      # The adversary picks at each x1 the m' that covers least often.
      coverage <- function(j, i) {
        m <- sizes[i]
        l <- limits[[j]][[i]]
        sum(dbinom(0:m, m, theta) * (l[, 1] <= theta & theta <= l[, 2]))
      }
      worst <- vapply(seq_along(region), function(j) {
        min(vapply(seq_along(sizes), function(i) coverage(j, i), 0))
      }, 0)
      total <- covered_stops + sum(dbinom(region, path$a, theta) * worst)
      expect_gte(total, level - 1e-9, label = sprintf("coverage at %g", theta))
    }
  }
})

test_that("subgroup 2's changed stage 2 when both go on is analysed on its own path", {
  jones <- data.frame(n11 = 5, n21 = 5, r11 = 1, r21 = 1, n12 = 4, n22 = 4,
                      r1 = 3, r2 = 3, n22s = 4, r2s = 3, p0 = 0.2)
  for (case in list(c(x21 = 0, m = 6, x22 = 3), c(x21 = 2, m = 1, x22 = 0),
                    c(x21 = 4, m = 0, x22 = 0), c(x21 = 1, m = 9, x22 = 5))) {
    got <- as.data.frame(jones_inference(jones, x11 = 2, x21 = case[["x21"]], x12 = 1,
                                         x22 = case[["x22"]], n22 = case[["m"]]))
    expect_equal(got$p_value[2], p_adapted(paths$jones_both_second, case[["x21"]],
                                           case[["m"]], case[["x22"]], 0.2))
    expect_identical(got$patients[2], as.integer(5 + case[["m"]]))
  }
})

test_that("a size the course has not, a size out of range, or a count above its size is refused naming the argument", {
  parashar <- data.frame(p0 = 0.2, r11 = 2, r21 = 1, n11 = 4, n21 = 3,
                         r2s = 3, N2s = 7, r1 = 5, r2 = 2, N1 = 12, N2 = 3)
  jones <- data.frame(n11 = 5, n21 = 5, r11 = 1, r21 = 1, n12 = 4, n22 = 4,
                      r1 = 3, r2 = 3, n22s = 4, r2s = 3, p0 = 0.2)
  cases <- list(
    list("n22s", quote(parashar_inference(parashar, x11 = 3, x21 = 1, x12 = 2, n22s = 5))),
    list("n12", quote(parashar_inference(parashar, x11 = 1, x21 = 2, x22s = 1, n12 = 5))),
    list("n12", quote(parashar_inference(parashar, x11 = 3, x21 = 1, x12 = 2, n12 = -1))),
    list("n12", quote(parashar_inference(parashar, x11 = 3, x21 = 1, x12 = 2, n12 = 2.5))),
    list("n12", quote(parashar_inference(parashar, x11 = 3, x21 = 1, x12 = 2, n12 = 1001))),
    list("x12", quote(parashar_inference(parashar, x11 = 3, x21 = 1, x12 = 7, n12 = 6))),
    list("n12", quote(parashar_inference(parashar, n12 = 6))),
    list("x22", quote(jones_inference(jones, x11 = 2, x21 = 1, x12 = 1, x22 = 4, n22 = 3))),
    list("x22s", quote(jones_inference(jones, x11 = 0, x21 = 2, x22s = 6, n22s = 5))))
  for (case in cases) {
    err <- expect_error(eval(case[[2]]), class = "tarnwick_bad_argument")
    expect_match(conditionMessage(err), sprintf("^`%s` must", case[[1]]),
                 label = deparse(case[[2]]))
  }
})

test_that("the result records the sizes planned and run", {
  jones <- data.frame(n11 = 5, n21 = 5, r11 = 1, r21 = 1, n12 = 4, n22 = 4,
                      r1 = 3, r2 = 3, n22s = 4, r2s = 3, p0 = 0.2)
  x <- jones_inference(jones, x11 = 2, x21 = 1, x12 = 1, x22 = 2, n22 = 6)
  expect_identical(x$sizes$planned, c(5L, 5L, 4L, 4L, 4L))
  expect_identical(x$sizes$run, c(5L, 5L, 4L, 6L, NA))
  expect_identical(x$adapted, c(FALSE, TRUE))
  expect_identical(x$design$n22, 4L)
  expect_identical(as.data.frame(x)$patients, c(9L, 11L))
  expect_true(is.na(as.data.frame(x)$umvue[2]))
  expect_match(format(x), "n22 = 6 \\(planned 4\\)", all = FALSE)
  # The planned size given is the planned analysis.
  expect_equal(as.data.frame(jones_inference(jones, x11 = 2, x21 = 1, x12 = 1, x22 = 2, n22 = 4)),
               as.data.frame(jones_inference(jones, x11 = 2, x21 = 1, x12 = 1, x22 = 2)))
})

test_that("a raw call with a run outside its path is an R error, and the session goes on", {
  path <- unlist(paths$parashar_first)
  expect_error(adapted$adapted_raw(path, 1L, 8L, 0L, 0.2, 0.9),
               "inference: the stage-1 count does not go on")
  expect_error(adapted$adapted_raw(path, 3L, 4L, 5L, 0.2, 0.9),
               "inference: the stage-2 count is not within its size")
  expect_error(adapted$adapted_raw(path, 3L, 4L, 1L, 1.5, 0.9), "inference: p0")
  expect_equal(nrow(adapted$adapted_raw(path, 3L, 4L, 1L, 0.2, 0.9)), 1L)
})

test_that("an analysis given a stage 1 of other sizes is that of the design re-planned with them", {
  d <- parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
                       nmax = 16, progress = FALSE)
  n11 <- d$n11 + 1L
  replanned <- parashar_interim(d, x11 = 0, x21 = 0, n11 = n11)$stage1$design
  expect_identical(replanned$n11, n11)
  # Counts of the re-planned design's course where both go on.
  x11 <- replanned$r11
  x <- parashar_inference(d, x11 = x11, x21 = 1, x12 = 1, x22 = 0, n11 = n11)
  want <- parashar_inference(replanned, x11 = x11, x21 = 1, x12 = 1, x22 = 0)
  expect_identical(x$table, want$table)
  expect_identical(x$design, want$design)
  expect_identical(x$stage1$planned$n11, d$n11)
  expect_identical(x$stage1$actual$n11, n11)
  expect_true(x$stage1$replanned)
  expect_match(paste(format(x), collapse = " "),
               sprintf("Stage 1 ran with n11 = %d \\(planned %d\\): the design was re-planned", n11, d$n11))
  # The planned size is the planned analysis.
  same <- parashar_inference(d, x11 = 1, x21 = 0, n11 = d$n11)
  expect_identical(same$table, parashar_inference(d, x11 = 1, x21 = 0)$table)
  expect_null(same$stage1)
  # Jones alike.
  jd <- jones_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
                     prop2 = 0.5, nmax = 20, n11 = 4, n21 = 4, r11 = 1, r21 = 1,
                     progress = FALSE)
  jr <- jones_interim(jd, x11 = 0, x21 = 0, n21 = 5L)$stage1$design
  jx <- jones_inference(jd, x11 = 0, x21 = 0, n21 = 5L)
  expect_identical(jx$table, jones_inference(jr, x11 = 0, x21 = 0)$table)
  expect_identical(jx$stage1$actual$n21, 5L)
})
