# The whole Jones search (stage 1 searched too) through .C against the
# literal loop over every stage 1 (helper-jones-whole-reference.R),
# on one and three threads, whole and in parts, for one design and for the
# frontier.

open_limits <- rep(c(0L, .Machine$integer.max), 13L)

# The rows of the whole search: `stage1` in the native order r11, r21, n11,
# n21, -1 for a searched one; `limits` the native pairs; `strong` the error
# rule (the control's last value).
whole_jones <- function(setting, nmax, per_size = FALSE, threads = 1L,
                        parts = 1L, stage1 = rep(-1L, 4L), limits = open_limits,
                        strong = FALSE) {
  rows <- if (per_size) nmax + 1L else 1L
  run <- function(part) {
    tarnwick:::search_raw("Jones", c(setting, 0), stage1,
                          c(nmax, threads, 0L, as.integer(per_size), part, parts,
                            limits, as.integer(strong)), rows)
  }
  kept <- if (parts == 1L) run(0L)
          else tarnwick:::merge_raw(lapply(seq_len(parts) - 1L, run), per_size)
  kept$ints[!kept$found, ] <- NA_integer_
  kept$figures[!kept$found, ] <- NA_real_
  kept[c("ints", "figures", "found")]
}

expect_same_rows <- function(got, reference, where) {
  expect_identical(got$found, reference$found, info = where)
  expect_identical(got$ints, reference$ints, info = where)
  expect_identical(got$figures, reference$figures, info = where)
}

# The whole search of one case on each of `runs` (thread and part counts)
# against `reference`, the loop's rows.
expect_runs_match <- function(case, per_size, reference, runs, strong = FALSE) {
  for (run in runs) {
    where <- sprintf("%s%s, nmax %d, %s, %d threads, %d parts",
                     if (strong) "strong, " else "", paste(case$setting, collapse = "/"),
                     case$nmax, if (per_size) "frontier" else "optimum",
                     run[["threads"]], run[["parts"]])
    got <- whole_jones(case$setting, case$nmax, per_size, threads = run[["threads"]],
                       parts = run[["parts"]], strong = strong)
    expect_same_rows(got, reference[c("ints", "figures", "found")], where)
  }
}

# alpha, beta, p0, p1, p2, prop2 and nmax; `ties`: how many stage 1s have a
# best design of the optimal EN (the loop keeps the last of them).
whole_cases <- list(
  list(setting = c(0.3, 0.2, 0.05, 0.45, 0.55, 0.7), nmax = 16L, ties = 1L),
  list(setting = c(0.1, 0.2, 0.05, 0.35, 0.45, 0), nmax = 17L, ties = 1L),
  list(setting = c(0.2, 0.3, 0.1, 0.6, 0.5, 0.5), nmax = 16L, ties = 2L),
  list(setting = c(0.2, 0.1, 0.05, 0.55, 0.45, 1), nmax = 16L, ties = 1L),
  list(setting = c(0.1, 0.3, 0.3, 0.7, 0.8, 0.3), nmax = 13L, ties = 1L),
  list(setting = c(0.2, 0.2, 0.2, 0.5, 0.6, 0), nmax = 17L, ties = 1L),
  list(setting = c(0.1, 0.2, 0.1, 0.6, 0.5, 0.3), nmax = 10L, ties = 2L),
  list(setting = c(0.1, 0.3, 0.3, 0.8, 0.6, 0.5), nmax = 18L, ties = 1L),
  # Nothing to find: power 0.99 is out of reach.
  list(setting = c(0.1, 0.01, 0.2, 0.4, 0.4, 0.5), nmax = 12L, ties = NA_integer_))

test_that("the whole search reports what the loop over every stage 1 reports", {
  for (case in whole_cases) {
    for (per_size in c(FALSE, TRUE)) {
      reference <- jones_whole_reference(case$setting, case$nmax, per_size)
      if (!per_size) expect_identical(reference$ties, case$ties)
      expect_runs_match(case, per_size, reference,
                        list(c(threads = 1L, parts = 1L), c(threads = 3L, parts = 1L),
                             c(threads = 1L, parts = 2L), c(threads = 3L, parts = 3L)))
    }
  }
})

# Settings where the strong familywise error of the global optimum exceeds
# alpha (the first three: the strong optimum has a larger EN), one where it
# holds, and one where no design holds it. `binds`: whether the strong
# optimum's EN is above the global one's.
strong_cases <- list(
  list(setting = c(0.2, 0.2, 0.1, 0.6, 0.3, 0.5), nmax = 17L, binds = TRUE),
  list(setting = c(0.2, 0.1, 0.1, 0.5, 0.5, 0), nmax = 16L, binds = TRUE),
  list(setting = c(0.1, 0.3, 0.05, 0.55, 0.25, 1), nmax = 15L, binds = TRUE),
  list(setting = c(0.1, 0.3, 0.1, 0.6, 0.6, 0.7), nmax = 15L, binds = FALSE),
  list(setting = c(0.2, 0.1, 0.2, 0.7, 0.7, 0.3), nmax = 12L, binds = NA))

test_that("under error = \"strong\" the whole search reports the loop over every stage 1 with the strong test", {
  for (case in strong_cases) {
    global <- jones_whole_reference(case$setting, case$nmax)
    for (per_size in c(FALSE, TRUE)) {
      reference <- jones_whole_reference(case$setting, case$nmax, per_size, strong = TRUE)
      if (!per_size) {
        if (is.na(case$binds)) {
          expect_true(global$found[1L])
          expect_false(reference$found[1L])
        } else {
          expect_identical(unname(reference$figures[1L, "EN"] > global$figures[1L, "EN"]),
                           case$binds)
        }
      }
      # Every design reported keeps its strong familywise error within alpha,
      # by the package's own figure of the integers reported.
      ints <- reference$ints[reference$found, , drop = FALSE]
      if (nrow(ints) > 0L) {
        kept <- lapply(tarnwick:::strong_error_fields, function(f) ints[, f])
        names(kept) <- tarnwick:::strong_error_fields
        figure <- tarnwick:::strong_error("Jones", kept, case$setting[3L])$fwer_strong
        expect_true(all(figure <= case$setting[1L]), info = paste(case$setting, collapse = "/"))
      }
      expect_runs_match(case, per_size, reference,
                        list(c(threads = 1L, parts = 1L), c(threads = 3L, parts = 1L),
                             c(threads = 1L, parts = 2L), c(threads = 3L, parts = 2L)),
                        strong = TRUE)
    }
  }
})

test_that("a stage 1 given in part, or limited, gives the loop over the rest", {
  setting <- c(0.2, 0.3, 0.1, 0.6, 0.5, 0.5)
  nmax <- 16L
  # Native stage 1: r11, r21, n11, n21.
  limits <- open_limits
  limits[2L * 7L + 1:2] <- c(1L, 2L)  # r11, the eighth column
  limits[2L * 6L + 1:2] <- c(0L, 3L)  # n21, the seventh
  cases <- list(
    list(stage1 = c(-1L, -1L, 2L, -1L), fixed = list(n11 = 2L), limits = open_limits,
         bounds = list()),
    list(stage1 = c(1L, 0L, -1L, -1L), fixed = list(r11 = 1L, r21 = 0L),
         limits = open_limits, bounds = list()),
    list(stage1 = rep(-1L, 4L), fixed = list(), limits = limits,
         bounds = list(r11 = c(1L, 2L), n21 = c(0L, 3L))))
  for (case in cases) {
    for (per_size in c(FALSE, TRUE)) {
      reference <- jones_whole_reference(setting, nmax, per_size, case$fixed, case$bounds)
      for (threads in c(1L, 3L)) {
        got <- whole_jones(setting, nmax, per_size, threads = threads,
                           stage1 = case$stage1, limits = case$limits)
        expect_same_rows(got, reference[c("ints", "figures", "found")],
                         paste(deparse(case$stage1), per_size, threads))
      }
    }
  }
})

test_that("jones_design() and jones_designs() search a stage 1 left out", {
  setting <- list(alpha = 0.2, beta = 0.3, p0 = 0.1, p1 = 0.6, p2 = 0.5,
                  prop2 = 0.5, nmax = 16)
  reference <- jones_whole_reference(unlist(setting[1:6]), 16L)
  d <- do.call(jones_design, c(setting, nthreads = 1))
  expect_true(d$found)
  for (name in c("n11", "n21", "r11", "r21", "n2both", "r1", "r2", "n22s", "r2s")) {
    expect_identical(d[[name]], unname(reference$ints[1L, name]), info = name)
  }
  expect_identical(d$EN, unname(reference$figures[1L, "EN"]))
  expect_match(paste(format(d), collapse = "\n"), "stage 1 searched")

  # Given n11 only: the loop over the other three.
  part <- do.call(jones_design, c(setting, n11 = 3, nthreads = 1))
  restricted <- jones_whole_reference(unlist(setting[1:6]), 16L,
                                      stage1 = list(n11 = 3L))
  expect_identical(part$EN, unname(restricted$figures[1L, "EN"]))
  expect_identical(part$n11, 3L)
  expect_match(paste(format(part), collapse = " "), "stage 1 searched, with n11 = 3 given")

  # The frontier says nothing of a stage 1 given, and its rows are those of
  # the loop.
  f <- do.call(jones_designs, c(setting, nthreads = 1))
  frontier <- jones_whole_reference(unlist(setting[1:6]), 16L, per_size = TRUE)
  expect_identical(f$table$EN, unname(frontier$figures[frontier$found, "EN"]))
  expect_identical(f$table$n11, unname(frontier$ints[frontier$found, "n11"]))
  text <- paste(format(f), collapse = " ")
  expect_no_match(text, "the stage 1 given")
  expect_match(text, "stage 1 searched")
  # Each design of the frontier has its own stage 1, which the print shows.
  expect_match(text, sprintf(" %d/%d ", f$optimal$n11, f$optimal$r11), fixed = TRUE)
  expect_match(text, "n11/r11", fixed = TRUE)
  given <- do.call(jones_designs, c(setting, n11 = 3, n21 = 3, r11 = 1, r21 = 1,
                                    nthreads = 1))
  expect_match(paste(format(given), collapse = " "), "the stage 1 given")
  expect_no_match(paste(format(given), collapse = " "), "n11/r11", fixed = TRUE)
})

test_that("limits take the stage-1 integers, and a stage-1 integer is given or limited", {
  setting <- list(alpha = 0.2, beta = 0.3, p0 = 0.1, p1 = 0.6, p2 = 0.5,
                  prop2 = 0.5, nmax = 16, nthreads = 1)
  d <- do.call(jones_design, c(setting, list(limits = list(n11 = c(2, 4), r21 = 1))))
  reference <- jones_whole_reference(unlist(setting[1:6]), 16L,
                                     limits = list(n11 = c(2L, 4L), r21 = c(1L, 1L)))
  expect_identical(d$EN, unname(reference$figures[1L, "EN"]))
  expect_identical(d$r21, 1L)
  expect_error(do.call(jones_design, c(setting, list(n11 = 3, limits = list(n11 = 3)))),
               "`limits` names `n11`, which the Jones search does not vary; it takes n2both, r1, r2, n22s, r2s, n21, r11, r21,",
               class = "tarnwick_bad_argument")
})

test_that("positional stage-1 arguments in the old order still work, with a message", {
  named <- jones_design(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                        prop2 = 0.5, nmax = 60, r11 = 2, r21 = 1, n11 = 15,
                        n21 = 12, nthreads = 1)
  expect_message(
    old <- jones_design(0.1, 0.2, 0.1, 0.3, 0.3, 0.5, 60, 2, 1, 15, 12, nthreads = 1),
    "read in the old order r11, r21, n11, n21")
  expect_identical(old[names(old) != "inputs"], named[names(named) != "inputs"])
  expect_identical(c(old$n11, old$n21, old$r11, old$r21), c(15L, 12L, 2L, 1L))
  expect_silent(jones_design(0.1, 0.2, 0.1, 0.3, 0.3, 0.5, 60, n11 = 15, n21 = 12,
                             r11 = 2, r21 = 1, nthreads = 1))
})

test_that("jones_scan() searches a stage 1 left out, as a column or as NA", {
  s <- data.frame(alpha = 0.2, beta = 0.3, p0 = 0.1, p1 = 0.6, p2 = 0.5,
                  prop2 = 0.5, nmax = 16, n11 = c(NA, 3, 3), n21 = c(NA, NA, 3),
                  r11 = c(NA, NA, 1), r21 = c(NA, NA, 1))
  x <- jones_scan(s, nthreads = 1, progress = FALSE)
  setting <- unlist(s[1, 1:6])
  whole <- jones_whole_reference(setting, 16L)
  part <- jones_whole_reference(setting, 16L, stage1 = list(n11 = 3L))
  given <- jones_design(0.2, 0.3, 0.1, 0.6, 0.5, 0.5, 16, n11 = 3, n21 = 3,
                        r11 = 1, r21 = 1, nthreads = 1)
  expect_identical(x$EN, unname(c(whole$figures[1L, "EN"], part$figures[1L, "EN"], given$EN)))
  expect_identical(x$stage1, c("searched", "partly searched", "given"))
  expect_identical(x$n21, unname(c(whole$ints[1L, "n21"], part$ints[1L, "n21"], 3L)))
  # Without stage-1 columns at all, and no caveat on a stage 1 given.
  y <- jones_scan(s[1L, 1:7], nthreads = 1, progress = FALSE)
  expect_identical(y$EN, x$EN[1L])
  expect_no_match(paste(capture.output(print(y)), collapse = " "), "another stage 1")
  expect_match(paste(capture.output(print(x)), collapse = " "), "another stage 1")
})

# In a whole search the stage 1s of every r21 of one (n11, n21, r11) share
# one bound per n2both on what their rows can pass: each (n11, n21, r11)
# given, r21 searched, against the loop over r21, so that the best of every
# such group, not only the overall one, is held to the literal search. With
# p0 of 0.3 and 0.4 the r2 of small r21 start at round(N2 p0), the range
# that bound covers beyond that of a larger r21. One expectation per case:
# the groups whose rows differ.
test_that("the stage 1s of every r21 of one n11, n21 and r11 give the loop over r21", {
  cases <- list(list(setting = c(0.2, 0.3, 0.3, 0.7, 0.75, 0.5), nmax = 13L),
                list(setting = c(0.25, 0.25, 0.4, 0.8, 0.85, 0.3), nmax = 12L))
  found <- 0L
  for (case in cases) {
    nmax <- case$nmax
    differ <- character()
    for (n11 in 0:nmax) for (n21 in 0:(nmax - n11)) for (r11 in 0:(n11 + 1L)) {
      for (per_size in c(FALSE, TRUE)) {
        reference <- jones_whole_reference(case$setting, nmax, per_size,
                                           list(n11 = n11, n21 = n21, r11 = r11))
        got <- whole_jones(case$setting, nmax, per_size, stage1 = c(r11, -1L, n11, n21))
        if (!identical(got, reference[c("ints", "figures", "found")]))
          differ <- c(differ, sprintf("%d/%d %d/r21%s", n11, r11, n21,
                                      if (per_size) " frontier" else ""))
        if (!per_size) found <- found + reference$found[1L]
      }
    }
    expect_identical(differ, character(), info = paste(case$setting, collapse = "/"))
  }
  expect_gt(found, 100L)
})

# The same groups with r2 held to one value by the limits, so that each
# n2both lists few (r1, r2) and a bound that dropped one, or gave up on an
# n2both whose points are few, loses the design: against the loop over r21
# of the same limited search, merged by the tie rule (one design).
test_that("with r2 limited, the stage 1s of every r21 of one n11, n21 and r11 give the loop over r21", {
  nmax <- 12L
  found <- 0L
  for (setting in list(c(0.2, 0.3, 0.3, 0.7, 0.75, 0.5), c(0.25, 0.25, 0.4, 0.8, 0.85, 0.3))) {
    differ <- character()
    for (r2 in 1:3) {
      limits <- open_limits
      limits[2L * 2L + 1:2] <- c(r2, r2)  # r2, the third column
      for (n11 in 0:nmax) for (n21 in 0:(nmax - n11)) for (r11 in 0:(n11 + 1L)) {
        kept <- NULL
        for (r21 in 0:(n21 + 1L)) {
          one <- whole_jones(setting, nmax, stage1 = c(r11, r21, n11, n21), limits = limits)
          if (is.null(kept) || (one$found && (!kept$found || one$figures[1L, "EN"] <= kept$figures[1L, "EN"])))
            kept <- one
        }
        got <- whole_jones(setting, nmax, stage1 = c(r11, -1L, n11, n21), limits = limits)
        if (!identical(got, kept)) differ <- c(differ, sprintf("r2 %d, %d/%d %d/r21", r2, n11, r11, n21))
        found <- found + kept$found
      }
    }
    expect_identical(differ, character(), info = paste(setting, collapse = "/"))
  }
  expect_gt(found, 200L)
})
