# The frontier searches against their definition: the rows built from the
# optimal design of every smaller nmax; the hull and its weights against an
# independent computation.

# The fields of a design object that describe the design (not the search).
design_part <- function(d) d[setdiff(names(d), "inputs")]

# The frontier by its definition: D(m) is the design the optimal search
# reports with nmax = m on one thread; it is a row when its largest total is
# m and its EN is below that of every smaller row.
frontier_by_definition <- function(search, args) {
  rows <- list()
  lowest <- Inf
  for (m in 0:args$nmax) {
    d <- do.call(search, modifyList(args, list(nmax = m, nthreads = 1)))
    if (d$found && largest_total_of(d) == m && d$EN < lowest) {
      rows[[length(rows) + 1L]] <- design_part(d)
      lowest <- d$EN
    }
  }
  rows
}

frontier_cases <- function() {
  set.seed(20261222)
  cases <- list()
  for (k in 1:8) {
    p0 <- round(runif(1, 0, 0.3), 2)
    cases[[length(cases) + 1L]] <- list(
      family = "Parashar",
      args = list(alpha = round(runif(1, 0.15, 0.35), 2),
                  beta = round(runif(1, 0.2, 0.4), 2), p0 = p0,
                  p1 = min(1, round(p0 + runif(1, 0.3, 0.6), 2)),
                  p2 = min(1, round(p0 + runif(1, 0.2, 0.6), 2)),
                  nmax = sample(12:18, 1)))
  }
  for (k in 1:8) {
    p0 <- round(runif(1, 0.05, 0.3), 2)
    n11 <- sample(0:8, 1)
    n21 <- sample(0:8, 1)
    cases[[length(cases) + 1L]] <- list(
      family = "Jones",
      args = list(alpha = round(runif(1, 0.1, 0.3), 2),
                  beta = round(runif(1, 0.15, 0.4), 2), p0 = p0,
                  p1 = min(1, round(p0 + runif(1, 0.2, 0.5), 2)),
                  p2 = min(1, round(p0 + runif(1, 0.1, 0.5), 2)),
                  prop2 = sample(c(0, 0.3, 0.5, 1), 1), nmax = sample(10:40, 1),
                  r11 = sample(0:(n11 %/% 3 + 1), 1), r21 = sample(0:(n21 %/% 3 + 1), 1),
                  n11 = n11, n21 = n21))
  }
  # The textbook setting: several rows, three admissible.
  cases[[length(cases) + 1L]] <- list(
    family = "Parashar",
    args = list(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3, nmax = 50))
  cases[[length(cases) + 1L]] <- list(
    family = "Jones",
    args = list(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3, prop2 = 0.5,
                nmax = 80, r11 = 1, r21 = 1, n11 = 10, n21 = 10))
  # Ties: p0 = 0 makes many designs share their EN.
  cases[[length(cases) + 1L]] <- list(
    family = "Parashar",
    args = list(alpha = 0.3, beta = 0.3, p0 = 0, p1 = 0.6, p2 = 0.6, nmax = 12))
  cases[[length(cases) + 1L]] <- list(
    family = "Jones",
    args = list(alpha = 0.2, beta = 0.3, p0 = 0, p1 = 0.5, p2 = 0.5, prop2 = 0.5,
                nmax = 30, r11 = 0, r21 = 0, n11 = 0, n21 = 0))
  cases
}

test_that("the frontier is the rows built from the optimal design of every nmax, on any thread count", {
  rows_found <- 0
  for (case in frontier_cases()) {
    search <- if (case$family == "Jones") jones_design else parashar_design
    frontier <- if (case$family == "Jones") jones_designs else parashar_designs
    expected <- suppressWarnings(frontier_by_definition(search, c(case$args, progress = FALSE)))
    rows_found <- rows_found + length(expected)
    for (threads in c(1, 2, 8)) {
      f <- suppressWarnings(do.call(frontier, c(case$args, nthreads = threads,
                                                progress = FALSE)))
      label <- sprintf("%s %s, %d threads", case$family,
                       paste(names(case$args), case$args, sep = "=", collapse = " "),
                       threads)
      expect_identical(lapply(f$designs, design_part), expected, label = label)
      expect_identical(nrow(as.data.frame(f)), length(expected), label = label)
      expect_identical(length(f), length(expected), label = label)
      expect_identical(f$found, length(expected) > 0, label = label)
    }
  }
  expect_gt(rows_found, 20)
})

test_that("the optimal row is the optimal design and the minimax row the smallest Nmax", {
  args <- list(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3, nmax = 60,
               progress = FALSE)
  f <- do.call(parashar_designs, args)
  expect_identical(f$optimal, do.call(parashar_design, args))
  t <- as.data.frame(f)
  expect_true(all(diff(t$Nmax) > 0))
  expect_true(all(diff(t$EN) < 0))
  expect_identical(t$Nmax[1], min(t$Nmax))
  expect_true(t$minimax[1] && t$optimal[nrow(t)] && t$admissible[1] && t$admissible[nrow(t)])
  expect_identical(f[[2]], f$designs[[2]])
  expect_s3_class(parashar_oc(f[[1]]), "tarnwick_oc")
  expect_identical(f$admissible, f$designs[t$admissible])
})

test_that("a bound on EN keeps only the rows at or below it", {
  args <- list(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3, nmax = 60,
               progress = FALSE)
  all_rows <- as.data.frame(do.call(parashar_designs, args))
  bound <- all_rows$EN[3]
  kept <- as.data.frame(do.call(parashar_designs, c(args, EN = bound)))
  expect_identical(kept$Nmax, all_rows$Nmax[all_rows$EN <= bound])
  expect_identical(kept$EN, all_rows$EN[all_rows$EN <= bound])
})

test_that("a setting without designs gives an empty frontier that prints advice", {
  f <- parashar_designs(0.1, 0.2, 0.1, 0.3, 0.3, nmax = 10, progress = FALSE)
  expect_false(f$found)
  expect_identical(nrow(as.data.frame(f)), 0L)
  expect_false(f$minimax$found)
  expect_match(paste(format(f), collapse = " "), "No design found")
  j <- jones_designs(0.1, 0.2, 0.1, 0.3, 0.3, 0.5, nmax = 20, r11 = 1, r21 = 1,
                     n11 = 15, n21 = 10, progress = FALSE)
  expect_false(j$found)
  expect_match(paste(format(j), collapse = " "), "below the stage-1 total")
  # summary() of either is a table of no designs with the usual columns.
  for (x in list(f, j)) {
    s <- summary(x)
    expect_identical(nrow(s), 0L)
    expect_true(all(c("design", "Nmax", "EN", "PET", "q") %in% names(s)))
  }
})

# The weights for which each point minimises q x + (1 - q) y, found by
# trying a fine grid of q: an independent check of the hull's ranges.
best_for_q <- function(x, y, q) which.min(q * x + (1 - q) * y)

test_that("the hull and its weights agree with a hand-checked frontier and a grid of q", {
  hull <- tarnwick:::lower_hull
  # Points 2 and 4 lie above the hull; 5 lies on the edge from 3 to 6
  # (slope -1.5 on both sides of it).
  x <- c(10, 11, 12, 13, 14, 16)
  y <- c(20, 18.5, 15, 14.8, 12, 9)
  h <- hull(x, y)
  expect_identical(h$admissible, c(TRUE, FALSE, TRUE, FALSE, TRUE, TRUE))
  # Crossings by hand: 1-3: (20 - 15) / (5 + 2) = 5/7; 3-5: 3 / (3 + 2) and
  # 5-6: 3 / (3 + 2), both 3/5.
  expect_equal(h$q_high, c(1, NA, 5 / 7, NA, 3 / 5, 3 / 5))
  expect_equal(h$q_low, c(5 / 7, NA, 3 / 5, NA, 3 / 5, 0))
  for (q in seq(0, 1, by = 0.001)) {
    b <- best_for_q(x, y, q)
    expect_true(h$admissible[b])
    expect_true(h$q_low[b] <= q + 1e-12 && q <= h$q_high[b] + 1e-12)
  }
  one <- hull(40, 31.5)
  expect_identical(one$admissible, TRUE)
  expect_identical(c(one$q_low, one$q_high), c(0, 1))
  # Three collinear points: all on the hull, the middle one best at one q.
  line <- hull(c(1, 2, 3), c(10, 8, 6))
  expect_identical(line$admissible, c(TRUE, TRUE, TRUE))
  expect_equal(line$q_low, c(2 / 3, 2 / 3, 0))
  expect_equal(line$q_high, c(1, 2 / 3, 2 / 3))
})

test_that("print and plot show the frontier", {
  f <- parashar_designs(0.1, 0.2, 0.1, 0.3, 0.3, nmax = 60, progress = FALSE)
  text <- capture.output(out <- print(f))
  expect_identical(out, f)
  expect_match(paste(text, collapse = " "), "6 designs on the frontier, from Nmax = 40 \\(minimax\\) to 46 \\(optimal\\)")
  expect_true(any(grepl("^ +minimax +40 +35.40", text)))
  expect_true(any(grepl("^ +optimal +46 +31.60", text)))
  expect_identical(nrow(summary(f)), 3L)
  file <- tempfile(fileext = ".pdf")
  grDevices::pdf(file)
  expect_identical(plot(f), f)
  grDevices::dev.off()
  unlink(file)
})

test_that("the frontier entry points write no more rows than the caller gives room for", {
  # nmax 60 keeps 61 sizes; room for 41 rows holds sizes 0 .. 40, the
  # minimax design's among them, and nothing past it.
  setting <- c(0.1, 0.2, 0.1, 0.3, 0.3, 0)
  for (rows in c(0L, 1L, 41L)) {
    out <- .C("Dparashar_search", setting = setting,
              control = c(60L, 2L, 0L, 1L, 0L, 1L),
              ints = integer(rows * 10L), figures = double(rows * 4L),
              keys = double(rows * 2L), found = integer(rows), rows = rows,
              PACKAGE = "tarnwick")
    expect_length(out$found, rows)
    expect_identical(sum(out$found), if (rows == 41L) 1L else 0L)
  }
  out <- .C("Djones_search", setting = c(0.1, 0.2, 0.1, 0.3, 0.3, 0.5, 0),
            stage1 = c(2L, 2L, 15L, 15L), control = c(60L, 2L, 0L, 1L, 0L, 1L),
            ints = integer(50L * 5L), figures = double(50L * 4L),
            keys = double(50L * 2L), found = integer(50L), rows = 50L,
            PACKAGE = "tarnwick")
  expect_identical(which(out$found == 1L), 50L)
})

test_that("a frontier is as long as its designs; an index outside them is named", {
  args <- list(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
               nmax = 60, nthreads = 1, progress = FALSE)
  f <- do.call(parashar_designs, args)
  n <- nrow(as.data.frame(f))
  expect_gt(n, 2L)
  expect_identical(lapply(seq_along(f), function(i) f[[i]]), f$designs)
  for (case in list(list(0, "0"), list(n + 1, format(n + 1)), list(99, "99"),
                    list(1.5, "1.5"), list(NA_real_, "NA"))) {
    err <- tryCatch(f[[case[[1]]]], error = identity)
    expect_s3_class(err, "tarnwick_bad_argument")
    expect_identical(conditionMessage(err), sprintf(
      "`i` must be the number of a design of the frontier, from 1 to %d; got %s.",
      n, case[[2]]))
  }
  empty <- do.call(parashar_designs, modifyList(args, list(nmax = 10)))
  expect_identical(length(empty), 0L)
  expect_error(empty[[1]], "`i` must be the number of a design, but the frontier holds none; got 1.",
               fixed = TRUE, class = "tarnwick_bad_argument")
})

test_that("as.data.frame() of a frontier has the setting of each row, as that of a design", {
  jf <- jones_designs(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                      prop2 = 0.5, nmax = 60, r11 = 2, r21 = 2, n11 = 15,
                      n21 = 15, EN = 40, nthreads = 1, progress = FALSE)
  pf <- parashar_designs(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6,
                         p2 = 0.6, nmax = 16, nthreads = 1, progress = FALSE)
  for (f in list(jf, pf)) {
    table <- as.data.frame(f)
    for (k in seq_along(f)) {
      one <- as.data.frame(f[[k]])
      shared <- setdiff(intersect(names(one), names(table)), "family")
      expect_true(all(c("alpha", "beta", "p0", "p1", "p2", "nmax", "EN_bound") %in% shared))
      expect_equal(as.list(table[k, shared]), as.list(one[shared]),
                   ignore_attr = TRUE)
    }
  }
})

test_that("a frontier's search takes the arguments of its family's search for one design, with the same defaults", {
  # The two signatures are written out twice, for their readers and help
  # pages; this holds them to one another.
  expect_identical(formals(parashar_designs), formals(parashar_design))
  expect_identical(formals(jones_designs), formals(jones_design))
})
