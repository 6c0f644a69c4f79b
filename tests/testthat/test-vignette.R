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
