# Runs the testthat suite against the installed package and ends with a
# "N passed, N failed" line; exits non-zero when anything failed.
args <- commandArgs(trailingOnly = TRUE)
library(testthat)
library(tarnwick)
results <- as.data.frame(test_dir(args[[1]], package = "tarnwick",
                                  load_package = "installed",
                                  reporter = "summary", stop_on_failure = FALSE))
failed <- sum(results$failed) + sum(results$error)
passed <- sum(results$passed)
skipped <- sum(results$skipped)
cat(sprintf("testthat: %d passed, %d failed, %d skipped\n", passed, failed, skipped))
if (failed > 0) quit(status = 1)
