# Scans through the exported functions, under real future backends. Every
# setting is tiny (nmax <= 25) unless a test needs a search that lasts.

# The search of one setting, called as a user calls it: the optimal search,
# or the frontier search that gives both criteria.
direct <- function(family, settings, i, criterion, frontier, nthreads) {
  args <- lapply(settings, `[[`, i)
  if (!is.null(args$EN) && is.na(args$EN)) args$EN <- NULL
  fun <- paste0(tolower(family), if (frontier) "_designs" else "_design")
  out <- do.call(get(fun, envir = ns), c(args, list(nthreads = nthreads)))
  if (frontier) out[[criterion]] else out
}

# Each row of `s` is the design its own search gives: the design object is
# identical, and the row's figures are that object's.
expect_rows_are_searches <- function(s, family, settings, nthreads) {
  setting_of_row <- rep(seq_len(nrow(settings)),
                        each = nrow(s) / nrow(settings))
  frontier <- "minimax" %in% s$criterion
  for (k in seq_len(nrow(s))) {
    d <- direct(family, settings, setting_of_row[k], s$criterion[k],
                frontier, nthreads)
    expect_identical(scan_design(s, k), d)
    fields <- intersect(names(s), c(names(d), "Nmax"))
    fields <- setdiff(fields, c("EN_bound", "inputs"))
    d$Nmax <- if (isTRUE(d$found)) as.integer(largest_total_of(d)) else
      NA_integer_
    for (f in fields) expect_identical(s[[f]][k], d[[f]], label = f)
  }
}

test_that("every row of a scan is the design its own search gives", {
  s <- parashar_scan(parashar_grid, criterion = c("optimal", "minimax"),
                     nthreads = 1, progress = FALSE)
  expect_s3_class(s, c("tarnwick_parashar_scan", "tarnwick_scan",
                       "data.frame"))
  expect_identical(nrow(s), 2L * nrow(parashar_grid))
  expect_identical(s$criterion, rep(c("optimal", "minimax"), 8))
  expect_true(any(s$found) && !all(s$found))
  expect_true(all(is.na(s$error)))
  expect_rows_are_searches(s, "Parashar", parashar_grid, 1L)

  j <- jones_scan(jones_grid, criterion = c("minimax", "optimal"),
                  nthreads = 1, progress = FALSE)
  expect_s3_class(j, "tarnwick_jones_scan")
  expect_identical(j$EN_bound, rep(jones_grid$EN, each = 2))
  expect_true(any(j$found))
  expect_rows_are_searches(j, "Jones", jones_grid, 1L)

  # Optimal alone comes from the optimal search, and has the frontier's
  # smallest EN.
  o <- parashar_scan(parashar_grid, nthreads = 1, progress = FALSE)
  expect_identical(o$criterion, rep("optimal", nrow(parashar_grid)))
  expect_rows_are_searches(o, "Parashar", parashar_grid, 1L)
  expect_equal(o$EN, s$EN[s$criterion == "optimal"], tolerance = 1e-12)
  expect_identical(scan_design(o[3:4, ], 2), scan_design(o, 4))
  plain <- as.data.frame(o)
  expect_identical(class(plain), "data.frame")
  expect_null(attr(plain, "designs"))
  expect_output(print(o), "Parashar scan: 8 rows")
})

test_that("a bad setting is named by its row and column before any search", {
  bad <- function(row, column, value, settings = parashar_grid) {
    settings[[column]][row] <- value
    settings
  }
  # A column replaced whole: a matrix, a data frame, a list of cells.
  with_column <- function(column, value, settings = parashar_grid) {
    settings[[column]] <- value
    settings
  }
  served <- "a whole number from 0 to 1000, the largest the searches serve"
  cases <- list(
    list(bad(3, "p0", 1.5), "settings row 3, column `p0`: must be a single number in [0, 1]; got 1.5."),
    list(bad(1, "alpha", NA), "settings row 1, column `alpha`: must be a single number in (0, 1); got NA."),
    list(bad(2, "nmax", 2.5), paste0("settings row 2, column `nmax`: must be ", served, "; got 2.5.")),
    list(cbind(parashar_grid, EN = c(NA, 0)), "settings row 2, column `EN`: must be NULL (no bound) or a single finite number > 0; got 0."),
    list(transform(parashar_grid, p2 = as.character(p2)), "settings row 1, column `p2`: must be a single number in [0, 1]; got \"0.6\"."),
    list(transform(parashar_grid, p1 = factor(p1)), "settings row 1, column `p1`: must be a single number in [0, 1]; got a factor with label \"0.5\"."),
    list(with_column("nmax", cbind(parashar_grid$nmax, 30)), "`settings` column `nmax` must hold one value per row; it is a matrix with 2 columns."),
    list(with_column("p0", data.frame(a = parashar_grid$p0, b = 0.3)), "`settings` column `p0` must hold one value per row; it is a data frame."),
    list(with_column("EN", I(list(NA, NULL, 20, 20, 20, 20, 20, 20))), "settings row 2, column `EN`: must be a single value; got NULL."),
    list(with_column("alpha", I(list(0.1, 0.1, c(0.1, 0.2), 0.1, 0.1, 0.1, 0.1, 0.1))), "settings row 3, column `alpha`: must be a single value; got a vector of length 2."),
    list(parashar_grid[-6], "`settings` must have the columns `alpha`, `beta`, `p0`, `p1`, `p2`, `nmax`, and optionally `EN`; it lacks `nmax`."),
    list(cbind(parashar_grid, prop2 = 0.5), "no search takes `prop2`"),
    list(parashar_grid[0, ], "`settings` must be a data frame with one row per setting; it has no rows."),
    list(as.list(parashar_grid), "`settings` must be a data frame")
  )
  for (case in cases) {
    n <- count_searches("parashar_design", expect_error(
      parashar_scan(case[[1]], progress = FALSE), case[[2]], fixed = TRUE,
      class = "tarnwick_bad_argument"))
    expect_identical(n, 0L)
  }
  # The Jones stage-1 integers are served up to the limit of nmax, as the
  # search serves them.
  jones_cases <- list(
    list(bad(2, "n21", -1, jones_grid), paste0("settings row 2, column `n21`: must be ", served, "; got -1.")),
    list(bad(2, "n11", 5000, jones_grid), paste0("settings row 2, column `n11`: must be ", served, "; got 5000.")),
    list(bad(3, "r21", 1001, jones_grid), paste0("settings row 3, column `r21`: must be ", served, "; got 1001.")),
    list(bad(1, "prop2", -0.5, jones_grid), "settings row 1, column `prop2`: must be a single number in [0, 1]; got -0.5.")
  )
  for (case in jones_cases) {
    n <- count_searches("jones_design", expect_error(
      jones_scan(case[[1]], progress = FALSE), case[[2]], fixed = TRUE,
      class = "tarnwick_bad_argument"))
    expect_identical(n, 0L)
  }
  arguments <- list(
    list(list(criterion = "best"), "`criterion` must be one or both of \"optimal\" and \"minimax\""),
    list(list(criterion = c("optimal", "optimal")), "`criterion` must be"),
    list(list(nthreads = 0), "`nthreads` must be a whole number from 1 to"),
    list(list(progress = NA), "`progress` must be TRUE or FALSE"),
    list(list(checkpoint = file.path(tempfile(), "scan.checkpoint")), "`checkpoint` must be a path in a folder that exists"),
    list(list(checkpoint = tempdir()), "`checkpoint` must be the path of a file, not of a folder"),
    list(list(checkpoint_errors = "ignore"), "`checkpoint_errors` must be \"warn\" or \"stop\"; got \"ignore\".")
  )
  for (case in arguments) {
    expect_error(do.call(parashar_scan, c(list(parashar_grid), case[[1]])),
                 case[[2]], fixed = TRUE, class = "tarnwick_bad_argument")
  }
})

test_that("an nmax above the served limit is refused by its row", {
  skip_if_not(exists("largest_nmax", envir = ns, inherits = FALSE),
              "this build serves every nmax")
  settings <- parashar_grid[1:2, ]
  settings$nmax[2] <- ns$largest_nmax + 1
  expect_error(parashar_scan(settings, progress = FALSE),
               sprintf("settings row 2, column `nmax`: must be a whole number from 0 to %d, the largest the searches serve; got %d.",
                       ns$largest_nmax, ns$largest_nmax + 1L),
               fixed = TRUE, class = "tarnwick_bad_argument")
})

test_that("weak alternatives get one warning that lists their rows", {
  settings <- parashar_grid[1:3, ]
  settings$p1 <- c(0.5, 0.2, 0.1)
  expect_warning(s <- parashar_scan(settings, nthreads = 1, progress = FALSE),
                 "settings rows 2, 3: `p1` does not exceed `p0`",
                 class = "tarnwick_weak_alternative")
  expect_identical(nrow(s), 3L)
})

test_that("a failing search becomes a row with its error; the others are kept", {
  settings <- parashar_grid[1:4, ]
  settings$nmax <- c(16, 13, 16, 14)
  expected <- parashar_scan(settings, nthreads = 1, progress = FALSE)
  suppressMessages(trace("parashar_design",
                         quote(if (nmax == 13) stop("the search broke")),
                         where = ns, print = FALSE))
  on.exit(suppressMessages(untrace("parashar_design", where = ns)))
  expect_warning(s <- parashar_scan(settings, nthreads = 1, progress = FALSE),
                 "1 of 4 settings failed", class = "tarnwick_scan_failures")
  expect_identical(s$error, c(NA, "the search broke", NA, NA))
  expect_identical(s$found[2], NA)
  expect_identical(untimed(s[-2, ]), untimed(expected[-2, ]))
  expect_error(scan_design(s, 2), "Row 2 of the scan has no design")
})

test_that("with no progress handlers set, a scan shows progressr's bar itself", {
  skip_if_not_installed("progressr")
  old <- options(progressr.enable = TRUE)
  on.exit(options(old))
  shown <- capture.output(type = "message", invisible(parashar_scan(
    parashar_grid[1:2, ], nthreads = 1, progress = TRUE)))
  expect_match(paste(shown, collapse = ""), "50%.*100%")
  shown <- capture.output(type = "message", invisible(parashar_scan(
    parashar_grid[1:2, ], nthreads = 1, progress = FALSE)))
  expect_identical(shown, character(0))
})

test_that("a scan on two worker processes equals the sequential scan", {
  skip_if_not_installed("future")
  skip_if_not_installed("progressr")
  old <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old))
  # The workers' own thread count: future grants each worker one core.
  worker_threads <- future::value(future::future(tarnwick::tarnwick_threads()))
  expect_identical(worker_threads, 1L)

  # progressr reports in a non-interactive session only when asked to.
  old_options <- options(progressr.enable = TRUE)
  on.exit(options(old_options), add = TRUE)
  ticks <- 0
  progressr::with_progress(
    withCallingHandlers(
      s <- parashar_scan(parashar_grid, criterion = c("optimal", "minimax"),
                         progress = TRUE),
      progression = function(p) {
        if (identical(p$type, "update")) ticks <<- ticks + p$amount
      }),
    handlers = progressr::handler_void())
  expect_identical(ticks, as.numeric(nrow(parashar_grid)))
  expect_identical(s$nthreads, rep(worker_threads, nrow(s)))

  future::plan(future::sequential)
  expected <- parashar_scan(parashar_grid, criterion = c("optimal", "minimax"),
                            nthreads = worker_threads, progress = FALSE)
  expect_identical(untimed(s), untimed(expected))
  expect_rows_are_searches(s, "Parashar", parashar_grid, worker_threads)

  future::plan(future::multisession, workers = 2)
  j <- jones_scan(jones_grid, nthreads = 1, progress = FALSE)
  expect_identical(untimed(j),
                   untimed(jones_scan(jones_grid, nthreads = 1,
                                      progress = FALSE)))
})

