# The progress of a long search, as a child R process shows it: plain lines
# in a log, a bar redrawn in place when asked, nothing with progress = FALSE.

# Runs `code` in a child Rscript that finds this package, and returns what it
# wrote to stdout and stderr, each as one string.
child_output <- function(code) {
  out <- tempfile()
  err <- tempfile()
  on.exit(unlink(c(out, err)))
  status <- system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(code)),
                    stdout = out, stderr = err,
                    env = sprintf("R_LIBS=%s", paste(.libPaths(), collapse = ":")))
  # Read as they are: readLines() would take a carriage return for a line
  # end.
  whole <- function(f) readChar(f, file.size(f), useBytes = TRUE)
  list(status = status, stdout = whole(out), stderr = whole(err))
}

# A search that runs for minutes, stopped by a time limit after 2.6 s.
stopped_search <- function(progress, style = NULL) {
  # One top-level expression: a transient time limit lasts only as long as
  # the expression that set it.
  sprintf(paste(
    "library(tarnwick)",
    "%s",
    "local({",
    "setTimeLimit(elapsed = 2.6, transient = TRUE)",
    "how <- tryCatch({parashar_design(0.05, 0.1, 0.2, 0.4, 0.4, nmax = 1000,",
    "  nthreads = 2, progress = %s); 'returned'}, interrupt = function(e) 'interrupt')",
    "setTimeLimit(elapsed = Inf)",
    "cat('ended:', how, '\\n')",
    "})", sep = "\n"),
    if (is.null(style)) "" else sprintf("options(tarnwick.progress_style = '%s')", style),
    progress)
}

test_that("a long search shows plain progress lines in a log, and says how it ended", {
  got <- child_output(stopped_search("TRUE"))
  expect_match(got$stdout, "ended: interrupt")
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
  expect_match(got$stdout, "\r +\rended: interrupt")
})

test_that("progress = FALSE prints nothing", {
  got <- child_output(stopped_search("FALSE"))
  expect_match(got$stdout, "ended: interrupt")
  expect_false(grepl("search:|%", got$stderr))
  expect_false(grepl("%", got$stdout))
})
