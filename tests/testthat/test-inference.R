# parashar_inference() and jones_inference() against full enumeration of
# each subgroup's outcomes with R's dbinom, written here from the design
# rules, and a Jones subgroup 1 against the classical formulas of a
# Simon-type two-stage design.

# Small designs of both families. The Parashar one can stop subgroup 1 for
# efficacy (x11 >= r1 = 4 of 6) and subgroup 2 alone for efficacy (x21 >=
# r2s = 3 of 5).
small_parashar <- list(r11 = 2, r21 = 1, n11 = 6, n21 = 5, r2s = 3, N2s = 10,
                       r1 = 4, r2 = 3, N1 = 12, N2 = 8)
small_jones <- list(n11 = 5, n21 = 4, r11 = 2, r21 = 1, n12 = 6, n22 = 3,
                    r1 = 4, r2 = 3, n22s = 5, r2s = 3)

inference_of <- function(family, d, p0, ...) {
  fun <- if (family == "Jones") tarnwick::jones_inference else
    tarnwick::parashar_inference
  do.call(fun, c(list(...), list(p0 = p0), d))
}

# The paths of each subgroup and branch, from the rules of the design: a
# two-stage path (stage 1 of a, going on for x1 in lo..hi, b more, active
# at s in all, and at once above hi) or one stage of n patients, active at
# s, whose observations end at trial stage `stage`.
paths_of <- function(family, d) {
  if (family == "Jones") {
    list(
      list(subgroup = 1, branch = NA, kind = "two", a = d$n11, lo = d$r11,
           hi = d$n11, b = d$n12, s = d$r1),
      list(subgroup = 2, branch = "both go on", kind = "one",
           n = d$n21 + d$n22, s = d$r2, stage = 2),
      list(subgroup = 2, branch = "subgroup 1 stopped", kind = "two",
           a = d$n21, lo = d$r21, hi = d$n21, b = d$n22s, s = d$r2s))
  } else {
    list(
      list(subgroup = 1, branch = NA, kind = "two", a = d$n11, lo = d$r11,
           hi = d$r1 - 1, b = d$N1 - d$n11, s = d$r1),
      list(subgroup = 2, branch = "subgroup 1 active at stage 1", kind = "one",
           n = d$n21, s = Inf, stage = 1),
      list(subgroup = 2, branch = "both go on", kind = "one", n = d$N2,
           s = d$r2, stage = 2),
      list(subgroup = 2, branch = "subgroup 1 stopped", kind = "two",
           a = d$n21, lo = d$r21, hi = d$r2s - 1, b = d$N2s - d$n21,
           s = d$r2s))
  }
}

# Every outcome of a path with its probability at rate p and its decision,
# least extreme first: stops below the region, then the stage-2 totals,
# then stops above, each by t.
path_law <- function(path, p) {
  if (path$kind == "one") {
    t <- 0:path$n
    return(data.frame(stage = path$stage, t = t, prob = dbinom(t, path$n, p),
                      active = t >= path$s))
  }
  x1 <- 0:path$a
  go <- x1 >= path$lo & x1 <= path$hi
  stops <- if (any(!go)) {
    data.frame(group = ifelse(x1[!go] < path$lo, 0, 2), stage = 1,
               t = x1[!go], prob = dbinom(x1[!go], path$a, p),
               active = x1[!go] > path$hi)
  }
  on <- NULL
  if (any(go)) {
    grid <- expand.grid(x1 = x1[go], x2 = 0:path$b)
    sums <- rowsum(dbinom(grid$x1, path$a, p) * dbinom(grid$x2, path$b, p),
                   grid$x1 + grid$x2)
    t <- as.numeric(rownames(sums))
    on <- data.frame(group = 1, stage = 2, t = t, prob = sums[, 1],
                     active = t >= path$s)
  }
  law <- rbind(stops, on)
  law[order(law$group, law$t), c("stage", "t", "prob", "active")]
}

# The rows of `table` for one path, in the order of its law.
rows_of_path <- function(table, path, law) {
  rows <- table[table$subgroup == path$subgroup &
                  (is.na(path$branch) | table$branch == path$branch), ]
  rows[match(paste(law$stage, law$t), paste(rows$stage, rows$responses)), ]
}

designs <- list(Parashar = small_parashar, Jones = small_jones)
p0 <- 0.2

test_that("every outcome of every path is there, with the design's decision and the enumerated p-value", {
  for (family in names(designs)) {
    d <- designs[[family]]
    table <- as.data.frame(inference_of(family, d, p0))
    expect_named(table, c("subgroup", "branch", "stage", "patients",
                          "responses", "active", "p_value", "level", "mle",
                          "umvue", "median_unbiased", "conf_low", "conf_high"))
    total <- 0
    for (path in paths_of(family, d)) {
      law <- path_law(path, p0)
      rows <- rows_of_path(table, path, law)
      label <- paste(family, path$subgroup, path$branch)
      expect_false(anyNA(rows$subgroup), label = label)
      expect_identical(rows$active, law$active, label = label)
      at_least <- rev(cumsum(rev(law$prob)))
      expect_equal(rows$p_value, at_least, tolerance = 1e-12, label = label)
      total <- total + nrow(law)
    }
    expect_identical(nrow(table), as.integer(total))
  }
})

test_that("the UMVUE is unbiased and the p-value valid, with the path's rejection probability at its boundary", {
  for (family in names(designs)) {
    d <- designs[[family]]
    table <- as.data.frame(inference_of(family, d, p0))
    for (path in paths_of(family, d)) {
      label <- paste(family, path$subgroup, path$branch)
      for (p in seq(0.05, 0.95, by = 0.05)) {
        law <- path_law(path, p)
        rows <- rows_of_path(table, path, law)
        expect_equal(sum(law$prob * rows$umvue), p, tolerance = 1e-12,
                     label = paste(label, "at", p))
      }
      law <- path_law(path, p0)
      rows <- rows_of_path(table, path, law)
      for (u in unique(rows$p_value)) {
        expect_lte(sum(law$prob[rows$p_value <= u]), u + 1e-12)
      }
      if (any(law$active)) {
        boundary <- which(law$active)[1L]
        expect_equal(rows$p_value[boundary], sum(law$prob[law$active]),
                     tolerance = 1e-12, label = label)
      }
    }
    # Subgroup 1's boundary outcome carries R1 under p0: the power of
    # subgroup 1 with its alternative at p0.
    oc <- suppressWarnings(do.call(
      if (family == "Jones") tarnwick::jones_oc else tarnwick::parashar_oc,
      c(list(p0 = p0, p1 = p0, p2 = p0), d)))
    first_active <- table[table$subgroup == 1 & table$active &
                            table$stage == 2, ][1L, ]
    expect_equal(first_active$responses, d$r1)
    expect_equal(first_active$p_value, oc$power1, tolerance = 1e-12)
  }
})

# Designs at the edges: a boundary of 0 and one beyond its stage, a stage
# of 0 or 1 patient, an empty continue region.
edge_designs <- list(
  list("Parashar", list(r11 = 0, r21 = 0, n11 = 1, n21 = 3, r2s = 4,
                        N2s = 3, r1 = 1, r2 = 2, N1 = 4, N2 = 3)),
  list("Parashar", list(r11 = 2, r21 = 1, n11 = 3, n21 = 2, r2s = 1,
                        N2s = 5, r1 = 2, r2 = 4, N1 = 6, N2 = 2)),
  list("Jones", list(n11 = 4, n21 = 1, r11 = 1, r21 = 0, n12 = 0, n22 = 2,
                     r1 = 2, r2 = 4, n22s = 3, r2s = 1)))

test_that("the level beside each p-value is the enumerated probability under p0 of being declared active on its path", {
  cases <- c(list(list("Parashar", small_parashar), list("Jones", small_jones)),
             edge_designs)
  for (case in cases) {
    family <- case[[1]]
    d <- case[[2]]
    table <- as.data.frame(inference_of(family, d, p0))
    for (path in paths_of(family, d)) {
      law <- path_law(path, p0)
      rows <- rows_of_path(table, path, law)
      label <- paste(family, paste(unlist(d), collapse = " "), path$subgroup,
                     path$branch)
      if (anyNA(rows$subgroup)) next  # a branch this design never takes
      expect_equal(rows$level, rep(sum(law$prob[law$active]), nrow(rows)),
                   tolerance = 1e-12, label = label)
      # Active exactly when the p-value is at most the level.
      expect_identical(rows$active, rows$p_value <= rows$level + 1e-12,
                       label = label)
    }
  }
  # Observed counts, and a stage 2 run with another size, keep the planned
  # path's level: subgroup 2 judged once on N2 = 8 patients at r2 = 3.
  both <- sum(dbinom(3:8, 8, p0))
  for (n22 in list(NULL, 5)) {
    got <- as.data.frame(do.call(inference_of, c(
      list("Parashar", small_parashar, p0, x11 = 2, x21 = 2, x12 = 1, x22 = 1),
      if (!is.null(n22)) list(n22 = n22))))
    expect_equal(got$level[2], both, tolerance = 1e-12)
    expect_identical(got$active[2], got$p_value[2] <= got$level[2])
  }
})

test_that("the report of an analysis says which error the design controls, beside its strong familywise error", {
  args <- list(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
               nmax = 16, nthreads = 1, progress = FALSE)
  text <- function(x) gsub("\\s+", " ", paste(format(x), collapse = " "))
  for (error in c("global", "strong")) {
    d <- do.call(parashar_design, c(args, list(error = error)))
    x <- tarnwick::parashar_inference(d, x11 = 1, x21 = 2, x22s = 1)
    expect_identical(x$error, error)
    expect_equal(x$fwer_strong, d$fwer_strong, tolerance = 1e-12)
    expect_match(text(x), if (error == "strong")
      'The design controls the strong familywise error at alpha = 0.2 (error = "strong")'
      else 'The design controls the type I error at alpha = 0.2 with both subgroups at p0 (error = "global"), not the strong familywise error',
      fixed = TRUE)
  }
  jd <- jones_design(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                     prop2 = 0.5, nmax = 60, r11 = 2, r21 = 2, n11 = 15,
                     n21 = 15, nthreads = 1, progress = FALSE, error = "strong")
  x <- tarnwick::jones_inference(jd, x11 = 1, x21 = 3, x22s = 2)
  expect_identical(x$error, "strong")
  expect_equal(x$fwer_strong, jd$fwer_strong, tolerance = 1e-12)
  expect_match(text(x), 'The design controls the strong familywise error at alpha = 0.1 (error = "strong")',
               fixed = TRUE)
  x <- do.call(tarnwick::parashar_inference, c(list(p0 = p0), small_parashar))
  expect_true(is.na(x$error))
  expect_match(text(x), "Which error the design's search controlled is not recorded", fixed = TRUE)
})

test_that("the intervals cover at the level asked for at every rate and hold the median-unbiased estimate", {
  levels <- c(Parashar = 0.9, Jones = 0.95)
  for (family in names(designs)) {
    d <- designs[[family]]
    table <- as.data.frame(inference_of(family, d, p0,
                                        conf.level = levels[[family]]))
    expect_true(all(table$conf_low <= table$median_unbiased &
                      table$median_unbiased <= table$conf_high))
    for (path in paths_of(family, d)) {
      for (p in seq(0.0025, 0.9975, by = 0.005)) {
        law <- path_law(path, p)
        rows <- rows_of_path(table, path, law)
        covered <- rows$conf_low <= p & p <= rows$conf_high
        expect_gte(sum(law$prob[covered]), levels[[family]] - 1e-12,
                   label = paste(family, path$subgroup, path$branch, "at", p))
      }
    }
  }
})

test_that("the p-value of every outcome rises with p0", {
  for (family in names(designs)) {
    rates <- seq(0.05, 0.95, by = 0.05)
    p_values <- vapply(rates, function(q) {
      as.data.frame(inference_of(family, designs[[family]], q))$p_value
    }, numeric(nrow(as.data.frame(inference_of(family, designs[[family]], p0)))))
    expect_true(all(diff(t(p_values)) >= -1e-15), label = family)
  }
})

test_that("subgroup 1 of a Jones design has the figures of a Simon-type design", {
  # Classical formulas for stage 1 of n1 going on at x1 >= r, n2 more.
  simon <- function(n1, r, n2, p0, level) {
    at_least <- function(stage, t, p) {
      if (stage == 1) return(pbinom(t - 1, n1, p, lower.tail = FALSE))
      x <- r:n1
      sum(dbinom(x, n1, p) * pbinom(t - x - 1, n2, p, lower.tail = FALSE))
    }
    at_most <- function(stage, t, p) {
      if (stage == 1) return(pbinom(t, n1, p))
      x <- r:n1
      pbinom(r - 1, n1, p) + sum(dbinom(x, n1, p) * pbinom(t - x, n2, p))
    }
    root <- function(f, target) {
      uniroot(function(p) f(p) - target, c(0, 1), tol = 1e-14)$root
    }
    outcomes <- rbind(data.frame(stage = 1, t = seq_len(r) - 1),
                      data.frame(stage = 2, t = r:(n1 + n2)))
    do.call(rbind, lapply(seq_len(nrow(outcomes)), function(k) {
      s <- outcomes$stage[k]
      t <- outcomes$t[k]
      x <- max(r, t - n2):min(n1, t)
      umvue <- if (s == 1) t / n1 else
        sum(choose(n1 - 1, x - 1) * choose(n2, t - x)) /
          sum(choose(n1, x) * choose(n2, t - x))
      tail <- (1 - level) / 2
      data.frame(
        stage = s, responses = t, p_value = at_least(s, t, p0),
        umvue = umvue,
        # The midpoint of the two one-sided 50 % limits.
        median_unbiased = ((if (k == 1) 0 else root(function(p) at_least(s, t, p), 0.5)) +
          (if (k == nrow(outcomes)) 1 else root(function(p) at_most(s, t, p), 0.5))) / 2,
        conf_low = if (k == 1) 0 else root(function(p) at_least(s, t, p), tail),
        conf_high = if (k == nrow(outcomes)) 1 else root(function(p) at_most(s, t, p), tail))
    }))
  }
  # The small design and the textbook one of the vignette.
  cases <- list(small_jones,
                modifyList(small_jones, list(n11 = 15, r11 = 2, n12 = 10, r1 = 6)))
  for (d in cases) {
    table <- as.data.frame(inference_of("Jones", d, 0.1, conf.level = 0.9))
    got <- table[table$subgroup == 1, ]
    expected <- simon(d$n11, d$r11, d$n12, 0.1, 0.9)
    columns <- c("stage", "responses", "p_value", "umvue", "median_unbiased",
                 "conf_low", "conf_high")
    expect_equal(got[columns], expected[columns], tolerance = 1e-9,
                 ignore_attr = TRUE)
    expect_equal(got$mle, got$responses / got$patients)
  }
})

test_that("an observed trial gives the rows of its outcomes, with the design's decisions", {
  # One case per course of each family: the counts, the branch, and where
  # each subgroup's observations ended with how many responses.
  cases <- list(
    list("Parashar", list(x11 = 2, x21 = 4, x12 = 1, x22 = 0), "both go on", c(2, 2), c(3, 4)),
    list("Parashar", list(x11 = 5, x21 = 4), "subgroup 1 active at stage 1", c(1, 1), c(5, 4)),
    list("Parashar", list(x11 = 1, x21 = 2, x22s = 1), "subgroup 1 stopped", c(1, 2), c(1, 3)),
    list("Parashar", list(x11 = 1, x21 = 0), "subgroup 1 stopped", c(1, 1), c(1, 0)),
    list("Parashar", list(x11 = 0, x21 = 3), "subgroup 1 stopped", c(1, 1), c(0, 3)),
    list("Jones", list(x11 = 3, x21 = 1, x12 = 1, x22 = 2), "both go on", c(2, 2), c(4, 3)),
    list("Jones", list(x11 = 1, x21 = 2, x22s = 0), "subgroup 1 stopped", c(1, 2), c(1, 2)),
    list("Jones", list(x11 = 0, x21 = 0), "subgroup 1 stopped", c(1, 1), c(0, 0)))
  for (case in cases) {
    family <- case[[1]]
    result <- do.call(inference_of, c(list(family, designs[[family]], p0), case[[2]]))
    got <- as.data.frame(result)
    label <- paste(family, paste(names(case[[2]]), case[[2]], collapse = " "))
    expect_identical(got$branch, rep(case[[3]], 2), label = label)
    expect_identical(got$stage, as.integer(case[[4]]), label = label)
    expect_identical(got$responses, as.integer(case[[5]]), label = label)
    table <- as.data.frame(inference_of(family, designs[[family]], p0))
    key <- function(x) paste(x$subgroup, x$branch, x$stage, x$responses)
    expected <- table[match(key(got), key(table)), ]
    rownames(expected) <- NULL
    expect_equal(got, expected, label = label)
  }
  # Subgroup 2 is never declared active when subgroup 1 stopped the trial.
  stopped <- inference_of("Parashar", small_parashar, p0, x11 = 6, x21 = 5)
  expect_false(as.data.frame(stopped)$active[2])
  expect_match(format(stopped), "no claim", all = FALSE)
  report <- format(inference_of("Parashar", small_parashar, p0, x11 = 2,
                                x21 = 4, x12 = 1, x22 = 0))
  expect_match(gsub("\\s+", " ", paste(report, collapse = " ")),
               "not adjusted for the two subgroups")
})

test_that("a design object, a frontier row, its data frame row and the integers give the same analysis", {
  f <- parashar_designs(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6,
                        p2 = 0.6, nmax = 16, nthreads = 1, progress = FALSE)
  d <- f[[1]]
  integers <- d[c("r11", "r21", "n11", "n21", "r2s", "N2s", "r1", "r2", "N1", "N2")]
  from <- list(
    tarnwick::parashar_inference(d),
    tarnwick::parashar_inference(as.data.frame(d)),
    tarnwick::parashar_inference(as.data.frame(f)[1, ], p0 = 0.2),
    do.call(tarnwick::parashar_inference, c(list(p0 = 0.2), integers)))
  for (k in 2:4) expect_identical(as.data.frame(from[[k]]), as.data.frame(from[[1]]))
  expect_output(print(from[[1]]), "Every outcome of a Parashar design")

  jf <- jones_designs(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                      prop2 = 0.5, nmax = 60, r11 = 2, r21 = 2, n11 = 15,
                      n21 = 15, nthreads = 1, progress = FALSE)
  last <- nrow(as.data.frame(jf))
  a <- tarnwick::jones_inference(jf[[last]], x11 = 2, x21 = 1,
                                 x12 = 3, x22 = 1)
  b <- tarnwick::jones_inference(as.data.frame(jf)[last, ], x11 = 2, x21 = 1,
                                 x12 = 3, x22 = 1, p0 = 0.1)
  expect_identical(as.data.frame(a), as.data.frame(b))
})

test_that("bad input gets an error that names the argument", {
  none <- parashar_design(alpha = 0.05, beta = 0.1, p0 = 0.2, p1 = 0.6,
                          p2 = 0.6, nmax = 10, nthreads = 1, progress = FALSE)
  pd <- c(list(p0 = p0), small_parashar)
  jd <- c(list(p0 = p0), small_jones)
  P <- function(...) do.call(tarnwick::parashar_inference, c(list(...), pd))
  J <- function(...) do.call(tarnwick::jones_inference, c(list(...), jd))
  cases <- list(
    list(quote(P(x11 = 7, x21 = 0)),
         "`x11` must be a whole number from 0 to 6 (n11, the stage-1 patients of subgroup 1); got 7."),
    list(quote(P(x11 = -1, x21 = 0)),
         "`x11` must be a whole number from 0 to 6 (n11, the stage-1 patients of subgroup 1); got -1."),
    list(quote(P(x11 = 2, x21 = 1.5, x12 = 0, x22 = 0)),
         "`x21` must be a whole number from 0 to 5 (n21, the stage-1 patients of subgroup 2); got 1.5."),
    list(quote(P(x11 = 2, x21 = 1, x12 = 7, x22 = 0)),
         "`x12` must be a whole number from 0 to 6 (n12, the stage-2 patients of subgroup 1); got 7."),
    list(quote(J(x11 = 1, x21 = 1, x22s = 6)),
         "`x22s` must be a whole number from 0 to 5 (n22s, the stage-2 patients of subgroup 2 alone); got 6."),
    list(quote(P(x11 = 1, x21 = 0, x12 = 2)),
         "`x12` must be NULL, since x11 = 1 < r11 = 2: subgroup 1 stopped after stage 1 and x21 = 0 < r21 = 1: the trial stopped after stage 1; got 2."),
    list(quote(J(x11 = 3, x21 = 1, x12 = 1, x22 = 0, x22s = 1)),
         "`x22s` must be NULL, since x11 = 3 reaches r11 = 2: both subgroups went on; got 1."),
    list(quote(P(x11 = 4, x21 = 1, x22 = 0)),
         "`x22` must be NULL, since x11 = 4 reaches r1 = 4: the trial stopped after stage 1 with subgroup 1 active; got 0."),
    list(quote(P(x11 = 2, x21 = 1, x22 = 0)),
         "`x12` must be given, since r11 = 2 <= x11 = 2 < r1 = 4: both subgroups went on (n12 = 6); got NULL."),
    list(quote(P(x11 = 0, x21 = 1)),
         "`x22s` must be given, since x11 = 0 < r11 = 2: subgroup 1 stopped after stage 1 and r21 = 1 <= x21 = 1 < r2s = 3: subgroup 2 went on alone (n22s = 5); got NULL."),
    list(quote(P(x21 = 1)),
         "`x11` must be given with the other counts: every analysis needs the stage-1 responses x11 and x21; got NULL."),
    list(quote(P(x11 = 1, conf.level = 1)),
         "`conf.level` must be a single number in (0, 1); got 1."),
    list(quote(tarnwick::parashar_inference(none)),
         "`design` holds no design: its search found none."),
    list(quote(tarnwick::parashar_inference(as.data.frame(none))),
         "`design` holds no design: its search found none."),
    list(quote(tarnwick::jones_inference(as.data.frame(parashar_design(
      alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6, nmax = 16,
      nthreads = 1, progress = FALSE)))),
      "`design` must be a row of a Jones design; got one of family \"Parashar\"."),
    list(quote(tarnwick::parashar_inference(rbind(as.data.frame(small_parashar),
                                                  as.data.frame(small_parashar)))),
         "`design` must be a data frame of one row (one design); got 2 rows."),
    list(quote(tarnwick::parashar_inference(as.data.frame(small_parashar))),
         "`p0` missing: the data frame `design` has no column p0, so give it."),
    list(quote(tarnwick::parashar_inference(p0 = 0.2, r11 = 2)),
         "`r21`, `n11`, `n21`, `r2s`, `N2s`, `r1`, `r2`, `N1`, `N2` missing: give `design` (from parashar_design(), or a row of a frontier) or p0 and every design integer (r11, r21, n11, n21, r2s, N2s, r1, r2, N1, N2).")
  )
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE,
                 class = "tarnwick_bad_argument", label = deparse(case[[1]]))
  }
})

test_that("format() of an analysis refuses a bad n or digits naming it", {
  x <- parashar_inference(x11 = 1, x21 = 2, x22s = 3, p0 = 0.2, r11 = 2,
                          r21 = 1, n11 = 4, n21 = 3, r2s = 3, N2s = 7, r1 = 5,
                          r2 = 2, N1 = 12, N2 = 3)
  every <- parashar_inference(p0 = 0.2, r11 = 2, r21 = 1, n11 = 4, n21 = 3,
                              r2s = 3, N2s = 7, r1 = 5, r2 = 2, N1 = 12, N2 = 3)
  cases <- list(list(x, list(digits = -1), "digits"), list(x, list(digits = 2.5), "digits"),
                list(x, list(digits = "a"), "digits"), list(x, list(digits = 1:2), "digits"),
                list(x, list(digits = NA), "digits"), list(x, list(digits = 99), "digits"),
                list(every, list(n = -1), "n"), list(every, list(n = "all"), "n"),
                list(every, list(n = c(1, 2)), "n"), list(every, list(n = NA_real_), "n"),
                list(every, list(n = 1.5), "n"))
  for (case in cases) {
    err <- expect_error(do.call(format, c(list(case[[1]]), case[[2]])),
                        class = "tarnwick_bad_argument")
    expect_match(conditionMessage(err), sprintf("^`%s` must", case[[3]]))
  }
  expect_length(format(every, n = Inf), length(format(every, n = 1000)))
  expect_true(any(grepl("0\\.[0-9]{2}$", format(x, digits = 2))))
})

test_that("a design whose record of its search was replaced is refused naming `design`", {
  d <- parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
                       nmax = 16, progress = FALSE)
  d$inputs <- "junk"
  for (f in list(function() parashar_inference(d),
                 function() parashar_interim(d, x11 = 2, x21 = 2),
                 function() parashar_interim(d, x11 = 2, x21 = 2, n11 = 5))) {
    err <- expect_error(f(), class = "tarnwick_bad_argument")
    expect_match(conditionMessage(err), "^`design` must .*whose `inputs` is \"junk\"")
  }
})
