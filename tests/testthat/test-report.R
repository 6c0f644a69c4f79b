# The report of a frontier and its chosen design, as an HTML document and
# as Word, through rmarkdown and pandoc.

test_that("the report is a document: tables, figures, the chosen row and why, the protocol section", {
  skip_if_not(requireNamespace("rmarkdown", quietly = TRUE) &&
                rmarkdown::pandoc_available(), "rmarkdown and pandoc")
  labels <- c("biomarker-negative", "biomarker-positive")
  f <- parashar_designs(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                        nmax = 60, nthreads = 1, progress = FALSE,
                        labels = labels)
  k <- which(f$table$admissible & !f$table$minimax & !f$table$optimal)[1]
  d <- f[[k]]
  html <- tempfile(fileext = ".html")
  tarnwick:::app_report(f, d, html)
  page <- paste(readLines(html, warn = FALSE), collapse = "\n")
  # Tables as tables, and no console output in <pre> blocks.
  expect_gte(lengths(regmatches(page, gregexpr("<table", page, fixed = TRUE))), 5L)
  expect_false(grepl("<pre", page, fixed = TRUE))
  # The design figure, the heat map and the frontier figure.
  expect_gte(lengths(regmatches(page, gregexpr("<img src=\"data:image/png",
                                               page, fixed = TRUE))), 3L)
  flat <- gsub("\\s+", " ", page)
  expect_match(flat, sprintf("The chosen design is row %d of the %d designs of the frontier",
                             k, length(f)), fixed = TRUE)
  expect_match(flat, sprintf("for the weights q from %.3f to %.3f",
                             f$table$q_low[k], f$table$q_high[k]), fixed = TRUE)
  expect_match(flat, "Statistical section for the protocol", fixed = TRUE)
  expect_match(flat, sprintf("Its type I error is %.4f and its power %.4f",
                             d$typeI_error, d$power), fixed = TRUE)
  expect_match(flat, "biomarker-positive goes on alone", fixed = TRUE)
  expect_false(grepl("subgroup 1", flat, fixed = TRUE))
  # The strong familywise error beside the type I error, in the figures and
  # the frontier, and the error the search controlled.
  expect_match(flat, sprintf("<td[^>]*>%.4f</td>", d$fwer_strong))
  expect_match(flat, sprintf("reached with biomarker-negative at %.3f and biomarker-positive at p0",
                             d$fwer_strong_at), fixed = TRUE)
  # (pandoc may write the quotes as typographic ones)
  expect_match(flat, "The search controlled the type I error with both subgroups at p0 only \\(error = .global.\\)")
  expect_match(flat, "<th[^>]*>fwer_strong</th>")

  docx <- tempfile(fileext = ".docx")
  tarnwick:::app_report(f, d, docx, format = "docx")
  parts <- utils::unzip(docx, list = TRUE)$Name
  expect_true("word/document.xml" %in% parts)
  dir <- tempfile()
  utils::unzip(docx, "word/document.xml", exdir = dir)
  body <- paste(readLines(file.path(dir, "word", "document.xml"), warn = FALSE),
                collapse = "")
  expect_match(body, "Statistical section for the protocol", fixed = TRUE)
  expect_match(body, "<w:tbl>", fixed = TRUE)
  expect_gte(sum(grepl("^word/media/", parts)), 3L)
})

test_that("the report of a search under the strong familywise error says so and holds it against alpha", {
  skip_if_not(requireNamespace("rmarkdown", quietly = TRUE) &&
                rmarkdown::pandoc_available(), "rmarkdown and pandoc")
  f <- parashar_designs(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
                        nmax = 16, nthreads = 1, progress = FALSE,
                        error = "strong")
  d <- f[[1]]
  html <- tempfile(fileext = ".html")
  tarnwick:::app_report(f, d, html)
  flat <- gsub("\\s+", " ", paste(readLines(html, warn = FALSE), collapse = "\n"))
  expect_match(flat, "The search also kept the strong familywise error at most alpha \\(error = .strong.\\)")
  expect_match(flat, sprintf("<td[^>]*>%.4f</td> <td[^>]*>at most 0.2</td>",
                             d$fwer_strong))
  expect_match(flat, "<td[^>]*>error</td> <td[^>]*>strong</td>")
})
