# The README sends the reader to the vignette: the installed package must
# hold it, built (tools/install.sh knits it; R CMD build does too).
test_that("the installed package lists its vignette, built to HTML", {
  found <- utils::vignette(package = "tarnwick")$results
  expect_true("planning" %in% found[, "Item"])
  html <- system.file("doc", "planning.html", package = "tarnwick")
  expect_true(nzchar(html))
  expect_match(paste(readLines(html, warn = FALSE), collapse = "\n"),
               "Planning a phase II trial in two subgroups", fixed = TRUE)
})
