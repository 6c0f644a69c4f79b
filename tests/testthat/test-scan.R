# Scans through the exported functions, under real future backends. Every
# setting is tiny (nmax <= 25) unless a test needs a search that lasts.

ns <- asNamespace("tarnwick")

parashar_grid <- expand.grid(alpha = c(0.15, 0.2), beta = 0.2, p0 = 0.2,
                             p1 = c(0.5, 0.6), p2 = 0.6, nmax = c(14, 16))
jones_grid <- data.frame(alpha = 0.2, beta = 0.2, p0 = 0.1, p1 = 0.4,
                         p2 = c(0.4, 0.5, 0.5), prop2 = 0.5,
                         nmax = c(25, 25, 22), r11 = 1, r21 = 1, n11 = 6,
                         n21 = 6, EN = c(NA, 18, NA))

# The table without its timings, which differ from run to run.
untimed <- function(x) {
  x <- as.data.frame(x)
  x$seconds <- NULL
  x
}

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
    d$Nmax <- if (isTRUE(d$found)) as.integer(tarnwick:::largest_total(d)) else
      NA_integer_
    for (f in fields) expect_identical(s[[f]][k], d[[f]], label = f)
  }
}

# Counts the calls of a search while `expr` runs in this process.
count_searches <- function(fun, expr) {
  counter <- new.env()
  counter$n <- 0L
  suppressMessages(trace(fun, bquote(assign("n", .(counter)$n + 1L,
                                            envir = .(counter))),
                         where = ns, print = FALSE))
  on.exit(suppressMessages(untrace(fun, where = ns)))
  force(expr)
  counter$n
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
  cases <- list(
    list(bad(3, "p0", 1.5), "settings row 3, column `p0`: must be a single number in [0, 1]; got 1.5."),
    list(bad(1, "alpha", NA), "settings row 1, column `alpha`: must be a single number in (0, 1); got NA."),
    list(bad(2, "nmax", 2.5), "settings row 2, column `nmax`: must be a whole number >= 0"),
    list(cbind(parashar_grid, EN = c(NA, 0)), "settings row 2, column `EN`: must be NULL (no bound) or a single finite number > 0; got 0."),
    list(transform(parashar_grid, p2 = as.character(p2)), "settings row 1, column `p2`: must be a single number in [0, 1]; got \"0.6\"."),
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
  expect_error(jones_scan(bad(2, "n21", -1, jones_grid), progress = FALSE),
               "settings row 2, column `n21`: must be a whole number >= 0",
               fixed = TRUE, class = "tarnwick_bad_argument")
  arguments <- list(
    list(list(criterion = "best"), "`criterion` must be one or both of \"optimal\" and \"minimax\""),
    list(list(criterion = c("optimal", "optimal")), "`criterion` must be"),
    list(list(nthreads = 0), "`nthreads` must be a whole number from 1 to"),
    list(list(progress = NA), "`progress` must be TRUE or FALSE"),
    list(list(checkpoint = file.path(tempfile(), "scan.rds")), "`checkpoint` must be a path in a folder that exists")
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
               "settings row 2, column `nmax`: must be at most",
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

# CPU time (user + system, in clock ticks) a process has used so far.
cpu_ticks <- function(pid) {
  stat <- readLines(file.path("/proc", pid, "stat"), warn = FALSE)
  fields <- strsplit(sub("^.*\\) ", "", stat), " ")[[1]]
  sum(as.numeric(fields[12:13]))
}

test_that("a worker killed in the middle of a scan leaves an error row and every other row", {
  skip_if_not_installed("future")
  skip_if_not(file.exists(file.path("/proc", Sys.getpid(), "stat")),
              "needs /proc to find the busy worker")
  old <- future::plan(future::multisession, workers = 2)
  on.exit(suppressWarnings(future::plan(old)))
  # Each worker tells its process id while both are busy.
  probes <- lapply(1:2, function(k) future::future({
    Sys.sleep(0.5)
    Sys.getpid()
  }))
  pids <- vapply(probes, future::value, 0L)
  expect_identical(length(unique(pids)), 2L)

  # Four settings of milliseconds, then one of over ten seconds on one
  # thread. A process started beside the test waits until only the long
  # search is left, and kills the worker whose CPU time still grows.
  settings <- rbind(parashar_grid[1:4, ],
                    data.frame(alpha = 0.05, beta = 0.1, p0 = 0.2, p1 = 0.4,
                               p2 = 0.4, nmax = 300))
  killer <- sprintf(
    "cpu <- function(pid) sum(as.numeric(strsplit(sub('^.*\\\\) ', '', readLines(file.path('/proc', pid, 'stat'))), ' ')[[1]][12:13]))
     pids <- c(%s); Sys.sleep(1.5); a <- sapply(pids, cpu); Sys.sleep(0.5)
     busy <- pids[which.max(sapply(pids, cpu) - a)]
     writeLines(as.character(busy), '%s'); tools::pskill(busy, tools::SIGKILL)",
    paste(pids, collapse = ", "), killed_file <- tempfile())
  system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(killer)),
          wait = FALSE)
  expect_warning(s <- parashar_scan(settings, nthreads = 1, progress = FALSE),
                 "1 of 5 settings failed", class = "tarnwick_scan_failures")
  expect_true(as.integer(readLines(killed_file)) %in% pids)
  expect_identical(is.na(s$error), c(TRUE, TRUE, TRUE, TRUE, FALSE))
  expect_match(s$error[5], "failed to receive results", fixed = TRUE)
  expect_identical(s$found[5], NA)
  future::plan(future::sequential)
  expect_identical(untimed(s[1:4, ]),
                   untimed(parashar_scan(settings[1:4, ], nthreads = 1,
                                         progress = FALSE)))
})

test_that("a checkpointed scan stopped part-way resumes with what is missing", {
  path <- tempfile(fileext = ".rds")
  on.exit(unlink(path))
  # Three settings of milliseconds, one of about 1.5 s on one thread, two
  # more of milliseconds.
  settings <- rbind(parashar_grid[1:3, ],
                    data.frame(alpha = 0.05, beta = 0.1, p0 = 0.2, p1 = 0.4,
                               p2 = 0.4, nmax = 200),
                    parashar_grid[4:5, ])
  full <- parashar_scan(settings, nthreads = 1, progress = FALSE)

  # A time limit ends the long search as R's time-limit error: the error
  # ends the scan and is not taken for a failed setting.
  setTimeLimit(elapsed = 0.5, transient = TRUE)
  how <- tryCatch({
    capture.output(type = "message",
                   parashar_scan(settings, nthreads = 1, progress = FALSE,
                                 checkpoint = path))
    "returned"
  }, interrupt = function(c) "interrupt", error = conditionMessage,
  finally = setTimeLimit(elapsed = Inf))
  if (how == "returned") skip("the scan ended before the time limit")
  expect_identical(how, gettext("reached elapsed time limit", domain = "R"))
  expect_true(file.exists(path))

  n <- count_searches("parashar_design", resumed <- parashar_scan(
    settings, nthreads = 1, progress = FALSE, checkpoint = path))
  expect_identical(n, 3L)
  expect_identical(untimed(resumed), untimed(full))
  # Once complete, the same call searches nothing and returns the same table.
  n <- count_searches("parashar_design", again <- parashar_scan(
    settings, nthreads = 1, progress = FALSE, checkpoint = path))
  expect_identical(n, 0L)
  expect_identical(again, resumed)
  expect_identical(list.files(dirname(path), pattern = basename(path)),
                   basename(path))
})

test_that("a failed setting is not kept in the checkpoint and is searched again", {
  path <- tempfile(fileext = ".rds")
  on.exit(unlink(path))
  settings <- parashar_grid[1:3, ]
  settings$nmax <- c(16, 13, 14)
  suppressMessages(trace("parashar_design",
                         quote(if (nmax == 13) stop("the search broke")),
                         where = ns, print = FALSE))
  expect_warning(parashar_scan(settings, nthreads = 1, progress = FALSE,
                               checkpoint = path), "1 of 3 settings failed")
  suppressMessages(untrace("parashar_design", where = ns))
  n <- count_searches("parashar_design", s <- parashar_scan(
    settings, nthreads = 1, progress = FALSE, checkpoint = path))
  expect_identical(n, 1L)
  expect_true(all(is.na(s$error)))
})

test_that("a corrupt or foreign checkpoint is refused and left as it was", {
  path <- tempfile(fileext = ".rds")
  on.exit(unlink(path))
  parashar_scan(parashar_grid, nthreads = 1, progress = FALSE,
                checkpoint = path)
  good <- readBin(path, "raw", file.size(path))
  foreign <- list(
    list(parashar_grid[1:7, ], "optimal", "other settings"),
    list(transform(parashar_grid, nmax = nmax + 1), "optimal", "other settings"),
    list(parashar_grid, c("optimal", "minimax"), "other criteria")
  )
  for (case in foreign) {
    expect_error(parashar_scan(case[[1]], case[[2]], progress = FALSE,
                               checkpoint = path),
                 paste("was written for a scan with", case[[3]]),
                 class = "tarnwick_bad_checkpoint")
  }
  expect_error(jones_scan(jones_grid, progress = FALSE, checkpoint = path),
               "was written for a scan with another family",
               class = "tarnwick_bad_checkpoint")
  expect_identical(readBin(path, "raw", file.size(path)), good)
  older <- readRDS(path)
  older$key$version <- "0.0.1"
  saveRDS(older, path)
  expect_error(parashar_scan(parashar_grid, progress = FALSE,
                             checkpoint = path),
               "was written for a scan with another version of tarnwick",
               class = "tarnwick_bad_checkpoint")

  broken <- list(truncated = good[seq_len(length(good) %/% 2)],
                 garbage = as.raw(1:200))
  for (bytes in broken) {
    writeBin(bytes, path)
    expect_error(parashar_scan(parashar_grid, progress = FALSE,
                               checkpoint = path), "cannot be read",
                 class = "tarnwick_bad_checkpoint")
  }
  saveRDS(list(a = 1), path)
  expect_error(parashar_scan(parashar_grid, progress = FALSE,
                             checkpoint = path),
               "is not a checkpoint of a tarnwick scan",
               class = "tarnwick_bad_checkpoint")
})

test_that("Ctrl-C stops a scan on workers and what finished stays in the checkpoint", {
  skip_if_not_installed("future")
  skip_on_os("windows")
  path <- tempfile(fileext = ".rds")
  on.exit(unlink(path))
  old <- future::plan(future::multisession, workers = 2)
  on.exit(suppressWarnings(future::plan(old)), add = TRUE)
  invisible(future::value(lapply(1:2, function(k) future::future({
    loadNamespace("tarnwick")
    Sys.sleep(0.3)
  }))))
  # The fourth setting lasts about 1.5 s on one thread; while a worker runs
  # it, the other finishes the tiny ones.
  settings <- rbind(parashar_grid[1:3, ],
                    data.frame(alpha = 0.05, beta = 0.1, p0 = 0.2, p1 = 0.4,
                               p2 = 0.4, nmax = 200),
                    parashar_grid[4:5, ])
  # A SIGINT to this session, as Ctrl-C sends, from a process beside it.
  # Should the scan end first, the signal still arrives inside the wait
  # below, and the test is skipped.
  system2("sh", c("-c", shQuote(sprintf("sleep 0.8; kill -INT %d",
                                        Sys.getpid()))), wait = FALSE)
  finished <- FALSE
  how <- tryCatch({
    parashar_scan(settings, nthreads = 1, progress = FALSE,
                  checkpoint = path)
    finished <- TRUE
    Sys.sleep(5)
    "no signal"
  }, interrupt = function(c) "interrupt")
  if (finished) skip("the scan ended before the signal")
  expect_identical(how, "interrupt")

  saved <- !vapply(readRDS(path)$results, is.null, NA)
  expect_false(saved[4])
  expect_gte(sum(saved), 1)
  future::plan(future::sequential)
  n <- count_searches("parashar_design", resumed <- parashar_scan(
    settings, nthreads = 1, progress = FALSE, checkpoint = path))
  expect_identical(n, sum(!saved))
  expect_identical(untimed(resumed),
                   untimed(parashar_scan(settings, nthreads = 1,
                                         progress = FALSE)))
})
