# What a user sees of a design: the printed design with its figures, the
# printed advice when a search finds nothing, summary() and as.data.frame().

# The package's own functions: a test helper defines functions of these
# names too.
jones_oc <- tarnwick::jones_oc
parashar_oc <- tarnwick::parashar_oc

printed <- function(x) capture.output(print(x))
squeeze <- function(lines) gsub(" +", " ", trimws(lines))

jones_found <- jones_design(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3,
                            p2 = 0.3, prop2 = 0.5, nmax = 60, r11 = 2,
                            r21 = 2, n11 = 15, n21 = 15, nthreads = 1)
parashar_found <- parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6,
                                  p2 = 0.6, nmax = 16, nthreads = 1)

test_that("a found design prints each branch's sizes and boundaries and its figures", {
  for (d in list(jones_found, parashar_found)) {
    out <- printed(d)
    lines <- squeeze(out)
    S <- d$n11 + d$n21
    largest <- if (d$family == "Jones") S + max(d$n12 + d$n22, d$n22s) else
      max(d$N1 + d$N2, S + d$n22s)
    rows <- c(
      sprintf("stage 1 n11 = %d r11 = %d n21 = %d r21 = %d %d",
              d$n11, d$r11, d$n21, d$r21, S),
      sprintf("both go on n12 = %d r1 = %d n22 = %d r2 = %d %d",
              d$n12, d$r1, d$n22, d$r2, S + d$n12 + d$n22),
      sprintf("subgroup 2 alone n22s = %d r2s = %d %d", d$n22s, d$r2s,
              S + d$n22s),
      sprintf("type I error = %.4f (alpha = %s), power = %.4f (1 - beta = %s)",
              d$typeI_error, d$inputs$alpha, d$power, 1 - d$inputs$beta),
      sprintf("under p0: PET = %.4f, EN = %.2f patients (at most %d)",
              d$PET, d$EN, largest))
    expect_identical(lines[1], sprintf("%s design for two subgroups", d$family))
    for (row in rows) expect_true(row %in% lines, label = row)

    # The columns line up: subgroup 2's size starts at one position in all
    # three branch rows.
    branch <- out[grepl("^  (stage 1|both go on|subgroup 2 alone) ", out)]
    expect_length(unique(regexpr("n2[12]s? ", branch)), 1L)

    expect_identical(format(d), out)
    capture.output(shown <- withVisible(print(d)))
    expect_false(shown$visible)
    expect_identical(shown$value, d)
    expect_true(all(nchar(out) <= 80))
  }
})

test_that("the Jones split of n2both rounds halves away from zero", {
  # 19 * (1 - 0.5) = 9.5 patients of subgroup 1: 10, and 9 of subgroup 2.
  expect_identical(c(jones_found$n2both, jones_found$n12, jones_found$n22),
                   c(19L, 10L, 9L))
})

test_that("a search that finds nothing returns a design that says so and advises", {
  cases <- list(
    list(design = parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2,
                                  p1 = 0.6, p2 = 0.6, nmax = 16, EN = 5,
                                  nthreads = 1),
         says = c("No design found: no candidate with at most nmax = 16 patients has type I error <= 0.2 and power >= 0.8 and EN <= 5.",
                  "Try a looser bound on EN (or none); a larger nmax;")),
    list(design = parashar_design(alpha = 0.05, beta = 0.05, p0 = 0.2,
                                  p1 = 0.6, p2 = 0.6, nmax = 6, nthreads = 1),
         says = c("No design found: no candidate with at most nmax = 6 patients has type I error <= 0.05 and power >= 0.95.",
                  "Try a larger nmax; a larger alpha or beta; p1 and p2 further above p0.")),
    list(design = jones_design(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3,
                               p2 = 0.3, prop2 = 0.5, nmax = 25, r11 = 2,
                               r21 = 2, n11 = 15, n21 = 15, nthreads = 1),
         says = c("nmax = 25 is below the stage-1 total n11 + n21 = 30",
                  "other stage-1 sizes and boundaries (n11, n21, r11, r21)."))
  )
  for (case in cases) {
    d <- case$design
    expect_false(d$found)
    expect_true(all(is.na(unlist(d[c("r1", "r2", "r2s", "typeI_error",
                                     "power", "PET", "EN")]))))
    text <- paste(squeeze(printed(d)), collapse = " ")
    for (s in case$says) expect_match(text, s, fixed = TRUE)
    expect_identical(capture.output(print(summary(d))), printed(d))
    expect_false(as.data.frame(d)$found)
  }
})

test_that("summary() adds the power by subgroup and the courses of the trial", {
  d <- parashar_found
  lines <- squeeze(capture.output(print(summary(d))))
  o <- parashar_oc(d)
  expect_true(sprintf("subgroup 1 declared active, at p1 = 0.6 %.4f", o$power1)
              %in% lines)
  expect_true(sprintf(
    "subgroup 2 declared active and subgroup 1 not, at p2 = 0.6 %.4f",
    o$power2) %in% lines)
  expect_true(sprintf("stop after stage 1 (PET) %.4f", d$PET) %in% lines)
})

test_that("a design with long subgroup names prints and summarises within 80 columns, each figure beside its whole label", {
  long <- c("HER2-positive breast cancer with brain metastases",
            "triple-negative breast cancer after two prior lines")
  for (d in list(jones_found, parashar_found)) {
    out <- capture.output(print(d, labels = long))
    expect_lte(max(nchar(out)), 80)
    S <- d$n11 + d$n21
    # The table: each branch's cells on one line, its label read whole
    # from the lines above (the branch of subgroup 2 alone names it).
    alone <- grep(sprintf("n22s = +%d +r2s = +%d +%d$", d$n22s, d$r2s,
                          S + d$n22s), out)
    expect_length(alone, 1L)
    expect_identical(squeeze(paste(out[(alone - 1):alone], collapse = " ")),
                     sprintf("%s alone n22s = %d r2s = %d %d", long[2],
                             d$n22s, d$r2s, S + d$n22s))
    expect_true(squeeze(sprintf("stage 1 n11 = %d r11 = %d n21 = %d r21 = %d %d",
                                d$n11, d$r11, d$n21, d$r21, S)) %in%
                  squeeze(out))
    # Each name stands whole, over the header lines above its cells.
    header <- out[seq_len(grep("^  stage 1 ", out) - 1L)]
    header <- header[seq(max(which(header == "")) + 1L, length(header))]
    first <- regexpr("n11", out[grep("^  stage 1 ", out)])
    second <- regexpr("n21", out[grep("^  stage 1 ", out)])
    expect_identical(squeeze(paste(substr(header, first, second - 1L),
                                   collapse = " ")), long[1])
    expect_identical(squeeze(paste(sub(" +total$", "", substring(header, second)),
                                   collapse = " ")), long[2])

    # The names kept in the design, as a search given `labels` keeps them.
    d$labels <- long
    summary_out <- capture.output(print(summary(d)))
    expect_lte(max(nchar(summary_out)), 80)
    o <- if (d$family == "Jones") jones_oc(d) else parashar_oc(d)
    text <- squeeze(paste(summary_out, collapse = " "))
    expect_true(grepl(sprintf("%s declared active and %s not, at p2 = %s %.4f",
                              long[2], long[1], format(d$inputs$p2), o$power2),
                      text, fixed = TRUE))
  }
  # Short names keep the table on one line a branch.
  out <- capture.output(print(parashar_found, labels = c("neg", "pos")))
  expect_length(grep("^  pos alone +n22s", out), 1L)
})

test_that("as.data.frame() gives one row per design, to bind", {
  df <- rbind(as.data.frame(parashar_found),
              as.data.frame(parashar_design(alpha = 0.15, beta = 0.2,
                                            p0 = 0.1, p1 = 0.5, p2 = 0.5,
                                            nmax = 16, nthreads = 1)))
  # 31 columns, and fwer_strong and fwer_strong_at.
  expect_identical(dim(df), c(2L, 33L))
  expect_identical(df$N1[1], parashar_found$N1)
  expect_identical(df$p0, c(0.2, 0.1))
  expect_true(all(is.na(df$EN_bound)))
})

# The items of a protocol text: the stage-1 sentence, one per branch ("- ",
# cases below it "  - ") and the last sentence; wrapped lines continue them.
protocol_items <- function(lines) {
  starts <- grepl("^( *- |Stage 1 |A claim )", lines)
  vapply(split(lines, cumsum(starts)), function(l) paste(trimws(l), collapse = " "), "")
}

# Which counts 0..n meet the condition of an item ("If x11 >= 2 (", "If
# 2 <= x11 <= 4 (", "If x11 = 2 (", "Whatever x11 ("), read as R.
counts_meeting <- function(item, x, n) {
  condition <- sub("^- (If|Whatever) (.*?) \\(.*$", "\\2", item, perl = TRUE)
  if (startsWith(item, "- Whatever")) return(rep(TRUE, n + 1))
  condition <- sub(sprintf("^(.*) <= %s <= (.*)$", x),
                   sprintf("\\1 <= %s & %s <= \\2", x, x), condition)
  condition <- sub(" = ", " == ", condition, fixed = TRUE)
  eval(parse(text = condition), stats::setNames(list(0:n), x))
}

test_that("the protocol text says every branch's decisions in sentences, as the design's rules have them", {
  parashar_all <- parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.5,
                                  p2 = 0.5, nmax = 25, nthreads = 1)
  for (d in list(jones_found, parashar_all)) {
    text <- format(d, style = "rules")
    # The print holds the same words under "Decision rules".
    out <- printed(d)
    from <- match("  Decision rules", out) + 1L
    block <- out[from:(from + which(out[from:length(out)] == "")[1] - 2L)]
    expect_identical(paste(squeeze(block), collapse = " "),
                     paste(squeeze(text), collapse = " "))
    items <- protocol_items(text)
    x11 <- 0:d$n11
    x21 <- 0:d$n21
    # The branches by the rules of the family (as in helper-search.R's
    # enumeration): what stage 1 decides, and what the text must say.
    if (d$family == "Parashar") {
      expect_true(d$r1 <= d$n11 && d$r2s <= d$n21 && d$r21 > 0)
      rows <- list(
        list("x11", x11 >= d$r1, "the trial stops and subgroup 1 is declared active. Nothing is concluded about subgroup 2: its responses are not judged, and it is not declared active."),
        list("x11", x11 >= d$r11 & x11 < d$r1, sprintf(
          "both subgroups go on, whatever x21: stage 2 treats n12 = %d more of subgroup 1 and n22 = %d more of subgroup 2 (N1 = %d and N2 = %d in all). Subgroup 1 is declared active if its responses over both stages reach r1 = %d, and subgroup 2 if its responses over both stages reach r2 = %d; each is judged on its own responses, so both, either or neither may be declared active.",
          d$N1 - d$n11, d$N2 - d$n21, d$N1, d$N2, d$r1, d$r2)),
        list("x11", x11 < d$r11, "subgroup 1 stops and is not declared active, and subgroup 2 is judged on its own:"),
        list("x21", x21 >= d$r2s, "the trial stops and subgroup 2 is declared active."),
        list("x21", x21 >= d$r21 & x21 < d$r2s, sprintf(
          "subgroup 2 goes on alone: stage 2 treats n22s = %d more of its patients (N2s = %d in all), and it is declared active if its responses over both stages reach r2s = %d.",
          d$N2s - d$n21, d$N2s, d$r2s)),
        list("x21", x21 < d$r21, "the trial stops and neither subgroup is declared active."))
    } else {
      rows <- list(
        list("x11", x11 >= d$r11, sprintf(
          "both subgroups go on, whatever x21: stage 2 treats n12 = %d more of subgroup 1 and n22 = %d more of subgroup 2. Subgroup 1 is declared active if its responses over both stages reach r1 = %d, and subgroup 2 if its responses over both stages reach r2 = %d; each is judged on its own responses, so both, either or neither may be declared active.",
          d$n12, d$n22, d$r1, d$r2)),
        list("x11", x11 < d$r11, "subgroup 1 stops and is not declared active, and subgroup 2 is judged on its own:"),
        list("x21", x21 >= d$r21, sprintf(
          "subgroup 2 goes on alone: stage 2 treats n22s = %d more of its patients, and it is declared active if its responses over both stages reach r2s = %d.",
          d$n22s, d$r2s)),
        list("x21", x21 < d$r21, "the trial stops and neither subgroup is declared active."))
    }
    expect_identical(items[[1]], sprintf(
      "Stage 1 treats n11 = %d patients of subgroup 1 and n21 = %d of subgroup 2; x11 and x21 are their responses.",
      d$n11, d$n21))
    expect_identical(items[[length(items)]],
                     "A claim is about the subgroup it names alone and rests on that subgroup's responses only.")
    branches <- items[-c(1, length(items))]
    expect_length(branches, length(rows))
    for (k in seq_along(rows)) {
      row <- rows[[k]]
      n <- if (row[[1]] == "x11") d$n11 else d$n21
      expect_identical(counts_meeting(branches[[k]], row[[1]], n), row[[2]],
                       label = paste(d$family, branches[[k]]))
      expect_identical(sub("^- [^(]*\\([^)]*\\), ", "", branches[[k]]), row[[3]])
    }
  }
  expect_error(format(parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2,
                                      p1 = 0.6, p2 = 0.6, nmax = 16, EN = 1,
                                      nthreads = 1), style = "rules"),
               "`design` holds no design: its search found none.", fixed = TRUE)
})

test_that("a design whose largest total is nmax says that a larger nmax may lower EN", {
  note <- "the largest total reaches nmax: a larger nmax may lower EN"
  reached <- logical()
  for (nmax in c(12, 14)) {
    d <- parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
                         nmax = nmax, nthreads = 1)
    reaches <- largest_total_of(d) == nmax
    reached <- c(reached, reaches)
    expect_identical(paste0("  Note: ", note, ".") %in% printed(d), reaches)
    expect_identical(paste0("  Note: ", note, ".") %in%
                       capture.output(print(summary(d))), reaches)
    f <- parashar_designs(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6,
                          p2 = 0.6, nmax = nmax, nthreads = 1, progress = FALSE)
    expect_identical(as.data.frame(f)$Nmax_reaches_nmax,
                     vapply(f$designs, largest_total_of, 0) == nmax)
    expect_identical(grepl("for the optimal design, the largest total reaches nmax",
                           paste(squeeze(format(f)), collapse = " ")), reaches)
  }
  expect_identical(reached, c(TRUE, FALSE))
  s <- parashar_scan(data.frame(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6,
                                p2 = 0.6, nmax = c(12, 14)),
                     criterion = c("optimal", "minimax"), nthreads = 1,
                     progress = FALSE)
  expect_identical(s$Nmax_reaches_nmax, vapply(seq_len(nrow(s)), function(k) {
    largest_total_of(scan_design(s, k)) == s$nmax[k]
  }, NA))
  expect_true(paste0("Rows 1, 2: ", note, ".") %in% capture.output(print(s)))
})

test_that("an alpha or beta of a half or more is warned about in words", {
  cases <- list(
    list(alpha = 0.2, beta = 0.9, "`beta` = 0.9 asks for a power of only 1 - beta = 0.1; for a power of 0.9 give beta = 0.1."),
    list(alpha = 0.5, beta = 0.2, "`alpha` = 0.5 allows a type I error of up to 0.5: a design may then declare a subgroup active in 50% of trials of an inactive treatment."))
  for (case in cases) {
    w <- tryCatch(parashar_design(alpha = case$alpha, beta = case$beta, p0 = 0.2,
                                  p1 = 0.6, p2 = 0.6, nmax = 6, nthreads = 1),
                  warning = identity)
    expect_s3_class(w, "tarnwick_large_risk")
    expect_identical(conditionMessage(w), case[[3]])
  }
  expect_warning(parashar_scan(data.frame(alpha = 0.2, beta = c(0.2, 0.9, 0.6),
                                          p0 = 0.2, p1 = 0.6, p2 = 0.6, nmax = 6),
                               nthreads = 1, progress = FALSE),
                 "settings rows 2, 3: `beta` is 0.5 or more, which asks for a power of 0.5 or less (beta = 0.9 means a power of 0.1).",
                 fixed = TRUE, class = "tarnwick_large_risk")
})

test_that("the messages name the cause: a vector of rates, a boundary no count reaches, rates at p0, prop2 at 0", {
  err <- tryCatch(parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2,
                                  p1 = c(0.5, 0.6), p2 = 0.6, nmax = 16),
                  error = identity)
  expect_s3_class(err, "tarnwick_bad_argument")
  expect_identical(conditionMessage(err), "`p1` must be a single number in [0, 1]; got a vector of length 2. A search takes one setting: to search several, give them as the rows of parashar_scan(settings); for the figures of one design at several rates, give the rates as vectors to parashar_oc(design, p1 = , p2 = ), which gives one row per scenario.")
  jones <- function(...) {
    args <- modifyList(list(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3,
                            p2 = 0.3, prop2 = 0.5, nmax = 60, r11 = 2,
                            r21 = 2, n11 = 15, n21 = 15, nthreads = 1),
                       list(...))
    suppressWarnings(do.call(jones_design, args))
  }
  text <- function(d) paste(squeeze(printed(d)), collapse = " ")
  expect_match(text(jones(r11 = 16)), "r11 = 16 is above n11 = 15, a boundary no count can reach: subgroup 1 never goes on, so it is never declared active and no design has the power asked for.",
               fixed = TRUE)
  expect_match(text(jones(prop2 = 0, nmax = 40)), "a prop2 between 0 and 1 (with prop2 = 0 subgroup 2 gets no stage-2 patients when both go on);",
               fixed = TRUE)
  weak <- text(suppressWarnings(parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.5,
                                                p1 = 0.3, p2 = 0.6, nmax = 16,
                                                nthreads = 1)))
  expect_match(weak, "Give p1 above p0: with p1 = 0.3 not above p0 = 0.5, no design of any size has the power asked for.",
               fixed = TRUE)
  expect_false(grepl("nmax;", weak, fixed = TRUE))
  s <- parashar_scan(data.frame(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6,
                                p2 = 0.6, nmax = 16), nthreads = 1,
                     progress = FALSE)
  expect_error(scan_design(s, 1e10), "`row` must be a row number of `x`, from 1 to 1; got 1e+10.",
               fixed = TRUE, class = "tarnwick_bad_argument")
  old <- options(tarnwick.threads = 0)
  on.exit(options(old))
  expect_error(tarnwick_threads(), "`options(tarnwick.threads)` must be a whole number >= 1; got 0.",
               fixed = TRUE, class = "tarnwick_bad_argument")
})
