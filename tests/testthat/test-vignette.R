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

# The vignette shows the README's design's strong familywise error and the
# price of the search that controls it, with figures knitted from the code.
test_that("the vignette gives the README's design's strong familywise error and the strong design's price", {
  html <- system.file("doc", "planning.html", package = "tarnwick")
  skip_if_not(nzchar(html), "the built vignette")
  page <- gsub("\\s+", " ", paste(readLines(html, warn = FALSE), collapse = " "))
  expect_match(page, "A false claim when the other subgroup responds", fixed = TRUE)
  readme <- parashar_design(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3,
                            p2 = 0.3, nmax = 60, nthreads = 2, progress = FALSE)
  expect_match(page, sprintf("falsely declared active with probability %.4f",
                             readme$fwer_strong), fixed = TRUE)
  expect_match(page, "Keeping every false claim within <code>alpha</code> costs",
               fixed = TRUE)
})

# The vignette sets the whole Jones optimum, its stage 1 searched, beside
# the Parashar optimum of the README's setting, with figures knitted from
# the searches.
test_that("the vignette compares the whole Jones and the Parashar optima of the README's setting", {
  html <- system.file("doc", "planning.html", package = "tarnwick")
  skip_if_not(nzchar(html), "the built vignette")
  page <- gsub("\\s+", " ", paste(readLines(html, warn = FALSE), collapse = " "))
  setting <- list(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                  nmax = 60, nthreads = 2, progress = FALSE)
  jones <- do.call(jones_design, c(setting, prop2 = 0.5))
  parashar <- do.call(parashar_design, setting)
  expect_match(page, "Jones or Parashar", fixed = TRUE)
  expect_match(page, "prop2 = 0.5, nmax = 60; stage 1 searched", fixed = TRUE)
  # (the print wraps the given stage 1 over two lines)
  expect_match(page, "prop2 = 0.5, nmax = 60; stage 1 given (n11 = 15, n21 = 15, r11 = 2,",
               fixed = TRUE)
  expect_match(page, sprintf("The Parashar optimum expects %.2f patients", parashar$EN),
               fixed = TRUE)
  expect_match(page, sprintf("the Jones optimum, stage 1 searched, %.2f with at most %d",
                             jones$EN, jones$Nmax), fixed = TRUE)
})
