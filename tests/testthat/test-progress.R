# The progress of a long search, as a child R process shows it: plain lines
# in a log, a bar redrawn in place when asked, nothing with progress = FALSE;
# whichever way the search is stopped, the bar is removed before anything
# else is printed.

# Runs `code` in a child Rscript that finds this package, and returns what it
# wrote to stdout and stderr, each as one string; with `merged`, both in the
# order written, as one string in `stdout`.
child_output <- function(code, merged = FALSE) {
  out <- tempfile()
  err <- tempfile()
  on.exit(unlink(c(out, err)))
  libs <- sprintf("R_LIBS=%s", paste(.libPaths(), collapse = ":"))
  rscript <- file.path(R.home("bin"), "Rscript")
  status <- if (merged) {
    system(sprintf("%s %s -e %s > %s 2>&1", libs, shQuote(rscript), shQuote(code),
                   shQuote(out)))
  } else {
    system2(rscript, c("-e", shQuote(code)), stdout = out, stderr = err, env = libs)
  }
  # Read as they are: readLines() would take a carriage return for a line
  # end.
  whole <- function(f) if (file.exists(f)) readChar(f, file.size(f), useBytes = TRUE) else ""
  list(status = status, stdout = whole(out), stderr = whole(err))
}

# A search that runs for minutes (long_parashar), stopped after 2.6 s by a
# time limit or, with `signal`, by a SIGINT that the child sends itself.
# `catch` is how the child's script meets the stop: "tryCatch" says how it
# ended, "try" lets try() print R's message.
stopped_search <- function(progress, style = NULL, signal = FALSE,
                           catch = "tryCatch") {
  search <- sprintf("do.call(parashar_design, c(%s, list(nthreads = 2, progress = %s)))",
                    paste(deparse(long_parashar), collapse = " "), progress)
  # One top-level expression: a transient time limit lasts only as long as
  # the expression that set it.
  paste(c(
    "library(tarnwick)",
    if (!is.null(style)) sprintf("options(tarnwick.progress_style = '%s')", style),
    "local({",
    if (signal) {
      "system(sprintf('(sleep 2.6; kill -INT %d) > /dev/null 2>&1 &', Sys.getpid()))"
    } else {
      "setTimeLimit(elapsed = 2.6, transient = TRUE)"
    },
    if (catch == "try") {
      sprintf("try(%s)", search)
    } else {
      sprintf(paste("how <- tryCatch({%s; 'returned'}, interrupt = function(e) 'interrupt',",
                    "error = conditionMessage)"), search)
    },
    "setTimeLimit(elapsed = Inf)",
    if (catch == "try") "cat('ended\\n')" else "cat('ended:', how, '\\n')",
    "})"), collapse = "\n")
}

test_that("a long search shows plain progress lines in a log, and says how it ended", {
  got <- child_output(stopped_search("TRUE"))
  expect_match(got$stdout, "ended: reached elapsed time limit")
  lines <- strsplit(got$stderr, "\n")[[1]]
  progress <- grep("^search: +[0-9]+% done, (about .* left|estimating time left)$",
                   lines, value = TRUE)
  # The first after about a second, then about once a second.
  expect_gte(length(progress), 1)
  expect_lte(length(progress), 3)
  expect_true(any(grepl("^search: stopped after [0-9]+ s$", lines)))
})

test_that("the bar is redrawn in place and removed at the end", {
  got <- child_output(stopped_search("TRUE", style = "bar"))
  expect_match(got$stdout, "\r  \\|=* *\\| +[0-9]+%  (about .* left|estimating time left)")
  # Cleared: a carriage return, blanks, a carriage return, before the
  # script's own last line.
  expect_match(got$stdout, "\r +\rended: reached elapsed time limit")
})

test_that("the bar is removed before R's message of a time limit, and after a SIGINT", {
  # Both streams in the order written: the bar's last drawing is followed
  # at once by its clearing, with no line end between that would leave the
  # bar on the screen, and only then comes what R prints.
  bar_then_cleared <- "left *\r +\r"
  got <- child_output(stopped_search("TRUE", style = "bar", catch = "try"), merged = TRUE)
  expect_match(got$stdout, paste0(bar_then_cleared, "Error : reached elapsed time limit\nended"))
  skip_on_os("windows")
  got <- child_output(stopped_search("TRUE", style = "bar", signal = TRUE), merged = TRUE)
  expect_match(got$stdout, paste0(bar_then_cleared, "ended: interrupt"))
})

test_that("progress = FALSE prints nothing", {
  got <- child_output(stopped_search("FALSE"))
  expect_match(got$stdout, "ended: reached elapsed time limit")
  expect_false(grepl("search:|%", got$stderr))
  expect_false(grepl("%", got$stdout))
})

# A scan of two quick settings and then long_parashar, in a child process
# whose progress goes to progressr's text bar on stderr. When the bar shows
# the second setting done, a handler of the child stops the scan (`stop`:
# a SIGINT to itself, or a time limit of a second). The third setting cannot
# end within minutes, so the stop always meets the scan before it ends,
# however fast the machine; should a SIGINT be lost, the time limit of two
# minutes set first ends the child all the same, and the test fails.
stopped_scan <- function(stop) {
  quick <- list(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6, nmax = 16)
  paste(c(
    "library(tarnwick)",
    "options(progressr.enable = TRUE)",
    sprintf("quick <- %s", paste(deparse(quick), collapse = " ")),
    sprintf("long <- %s", paste(deparse(long_parashar), collapse = " ")),
    "settings <- rbind(as.data.frame(quick), as.data.frame(modifyList(quick, list(nmax = 17))), as.data.frame(long))",
    "local({",
    "setTimeLimit(elapsed = 120, transient = TRUE)",
    sprintf("stopper <- progressr::make_progression_handler('stopper', list(update = function(config, state, progression, ...) if (state$step == 2) %s))",
            stop),
    "progressr::handlers(progressr::handler_txtprogressbar(file = stderr()), stopper)",
    "how <- tryCatch({parashar_scan(settings, nthreads = 2, progress = TRUE); 'returned'}, interrupt = function(e) 'interrupt', error = conditionMessage)",
    "setTimeLimit(elapsed = Inf)",
    "cat('ended:', how, '\\n')",
    "})"), collapse = "\n")
}

test_that("a scan stopped part-way leaves its bar where it was, not at 100 %", {
  skip_if_not_installed("progressr")
  stops <- list(
    list(code = "setTimeLimit(elapsed = 1, transient = TRUE)",
         ended = "ended: reached elapsed time limit", after = "\n$"),
    list(code = "tools::pskill(Sys.getpid(), tools::SIGINT)",
         ended = "ended: interrupt", after = "\ninterrupt detected\n+$"))
  for (stop in stops) {
    if (grepl("SIGINT", stop$code)) skip_on_os("windows")
    got <- child_output(stopped_scan(stop$code))
    expect_match(got$stdout, stop$ended, fixed = TRUE)
    shown <- regmatches(got$stderr, gregexpr("[0-9]+%", got$stderr))[[1]]
    expect_identical(shown[length(shown)], "67%", label = stop$code)
    expect_false("100%" %in% shown, label = stop$code)
    # The bar's line is ended, so that what comes next has a line of its
    # own.
    expect_match(got$stderr, paste0("67%", stop$after), label = stop$code)
  }
})
