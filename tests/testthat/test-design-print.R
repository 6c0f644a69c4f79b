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
  expect_true(sprintf("subgroup 1 active, at p1 = 0.6 %.4f", o$power1) %in% lines)
  expect_true(sprintf("subgroup 2 active, at p2 = 0.6 (subgroup 1 at p0) %.4f",
                      o$power2) %in% lines)
  expect_true(sprintf("stop after stage 1 (PET) %.4f", d$PET) %in% lines)
})

test_that("as.data.frame() gives one row per design, to bind", {
  df <- rbind(as.data.frame(parashar_found),
              as.data.frame(parashar_design(alpha = 0.15, beta = 0.2,
                                            p0 = 0.1, p1 = 0.5, p2 = 0.5,
                                            nmax = 16, nthreads = 1)))
  expect_identical(dim(df), c(2L, 26L))
  expect_identical(df$N1[1], parashar_found$N1)
  expect_identical(df$p0, c(0.2, 0.1))
  expect_true(all(is.na(df$EN_bound)))
})
