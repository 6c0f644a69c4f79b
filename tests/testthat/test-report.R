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

test_that("the report of a Jones frontier says whether its stage 1 was given or searched, and the caveat only when given", {
  skip_if_not(requireNamespace("rmarkdown", quietly = TRUE) &&
                rmarkdown::pandoc_available(), "rmarkdown and pandoc")
  setting <- list(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                  prop2 = 0.5, nmax = 60, nthreads = 1, progress = FALSE)
  render <- function(f, d, ...) {
    html <- tempfile(fileext = ".html")
    tarnwick:::app_report(f, d, html, ...)
    gsub("\\s+", " ", paste(readLines(html, warn = FALSE), collapse = "\n"))
  }
  caveat <- "another stage 1 may do better"
  given <- do.call(jones_designs, c(setting, list(n11 = 15, n21 = 15, r11 = 2, r21 = 2)))
  page <- render(given, given[[length(given)]])
  expect_match(page, "The stage 1 was given (n11 = 15, n21 = 15, r11 = 2, r21 = 2)", fixed = TRUE)
  expect_match(page, caveat, fixed = TRUE)
  expect_match(page, "(the smallest EN under p0) among the designs with the stage 1 given", fixed = TRUE)
  expect_match(page, "with the stage 1 chosen beforehand (n11 = 15, n21 = 15, r11 = 2, r21 = 2)", fixed = TRUE)

  searched <- do.call(jones_designs, setting)
  k <- which(searched$table$optimal)
  page <- render(searched, searched[[k]])
  expect_match(page, "The stage 1 (n11, n21, r11, r21) was searched", fixed = TRUE)
  expect_false(grepl(caveat, page, fixed = TRUE))
  expect_false(grepl("stage 1 given", page, fixed = TRUE))
  expect_false(grepl("chosen beforehand", page, fixed = TRUE))
  expect_match(page, "<td[^>]*>n11</td> <td[^>]*>searched</td>")
  # The frontier's rows differ in their stage 1, so its table shows it:
  # a row per design, with the optimal design's own n11 in its row.
  expect_match(page, "<th[^>]*>n11</th>")
  expect_match(page, sprintf("<td[^>]*>%d</td> <td[^>]*>optimal, chosen</td>", k))

  partial <- do.call(jones_designs, c(setting, list(n11 = 11)))
  page <- render(partial, partial[[1]])
  expect_match(page, "The stage 1 was searched, with n11 = 11 given", fixed = TRUE)
  expect_match(page, "<td[^>]*>n21</td> <td[^>]*>searched</td>")
})

test_that("the report of an adapted analysis records the planned and the run stage sizes", {
  skip_if_not(requireNamespace("rmarkdown", quietly = TRUE) &&
                rmarkdown::pandoc_available(), "rmarkdown and pandoc")
  f <- jones_designs(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                     prop2 = 0.5, nmax = 60, n11 = 15, n21 = 15, r11 = 2,
                     r21 = 2, nthreads = 1, progress = FALSE)
  d <- f[[length(f)]]
  # Stage 2 ran with 4 more patients of subgroup 1 and 3 fewer of
  # subgroup 2 than planned.
  run <- c(n12 = d$n12 + 4L, n22 = d$n22 - 3L)
  a <- jones_inference(d, x11 = 3, x21 = 2, x12 = 3, x22 = 2,
                       n12 = run[["n12"]], n22 = run[["n22"]])
  html <- tempfile(fileext = ".html")
  tarnwick:::app_report(f, d, html, analysis = a,
                        labels = c("marker-negative", "marker-positive"))
  page <- gsub("\\s+", " ", paste(readLines(html, warn = FALSE), collapse = "\n"))
  expect_match(page, "<h2>Analysis</h2>", fixed = TRUE)
  row <- function(size, planned, ran, changed) {
    sprintf("<td[^>]*>%s</td> <td[^>]*>[^<]*</td> <td[^>]*>%s</td> <td[^>]*>%s</td> <td[^>]*>%s</td>",
            size, planned, ran, changed)
  }
  expect_match(page, row("n11", d$n11, d$n11, ""))
  expect_match(page, row("n12", d$n12, run[["n12"]], "yes"))
  expect_match(page, row("n22", d$n22, run[["n22"]], "yes"))
  expect_match(page, row("n22s", d$n22s, "not run", ""))
  expect_match(page, "The stage 2 of marker-negative and marker-positive ran with another size than planned",
               fixed = TRUE)
  # The figures as a table, with the responses over both stages as run.
  expect_match(page, sprintf("<td[^>]*>marker-negative</td> <td[^>]*>both go on</td> <td[^>]*>6/%d</td>",
                             d$n11 + run[["n12"]]))
  expect_false(grepl("<pre", page, fixed = TRUE))
})
