# Searches under `limits`: through R, the constrained design is the one a
# brute-force enumeration keeps when it passes over every candidate outside
# the limits (the last of the smallest EN in loop order); the frontier under
# limits holds only designs within them; bad limits are refused before any
# search, with a message that names `limits` and the entry.

# The last of the admissible candidates with the smallest EN among those
# that `within` keeps, as a one-thread search reports it.
best_within <- function(brute, within) {
  ok <- brute$admissible[within(brute$admissible), ]
  ties <- ok[ok$EN <= min(ok$EN) + 1e-9, ]
  ties[nrow(ties), ]
}

test_that("a constrained search reports the brute force's best design within the limits", {
  # Parashar: the limits put the unconstrained optimum out of reach (its n21
  # is 2, its N2s 6), and bound Nmax from below.
  case <- list(alpha = 0.25, beta = 0.3, p0 = 0.1, p1 = 0.6, p2 = 0.6, nmax = 8)
  brute <- do.call(parashar_brute, case)
  expect_equal(c(brute$best$n21, brute$best$N2s), c(2, 6))
  limits <- list(n21 = c(3, 4), N2s = c(0, 5), Nmax = c(7, 8))
  expected <- best_within(brute, function(c) {
    c$n21 >= 3 & c$N2s <= 5 & pmax(c$N1 + c$N2, c$n11 + c$n21 + c$n22s) >= 7
  })
  for (threads in c(1, 3)) {
    d <- do.call(parashar_design, c(case, list(limits = limits, nthreads = threads,
                                               progress = FALSE)))
    expect_true(d$found)
    expect_identical(design_of(d, parashar_design_names),
                     design_of(expected, parashar_design_names))
    expect_equal(d$EN, expected$EN, tolerance = 1e-12)
  }
  expect_identical(d$inputs$limits, list(n21 = 3:4, N2s = c(0L, 5L), Nmax = 7:8))
  shown <- gsub("\\s+", " ", paste(capture.output(print(d)), collapse = " "))
  expect_match(shown, "limits n21 in [3, 4], N2s in [0, 5], Nmax in [7, 8]",
               fixed = TRUE)

  # Jones: the optimum (n2both 9, so n22 4, and n22s 0) out of reach: the
  # alone branch bounded from both sides and n22 fixed.
  jcase <- list(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.5, p2 = 0.5,
                prop2 = 0.5, nmax = 30, r11 = 1, r21 = 1, n11 = 10, n21 = 10)
  jbrute <- do.call(jones_brute, jcase)
  expect_equal(c(jbrute$best$n2both, jbrute$best$n22s), c(9, 0))
  n22_of <- function(n2both) n2both - round_away(n2both * (1 - jcase$prop2))
  jlimits <- list(n22s = c(3, 8), n22 = 5)
  jexpected <- best_within(jbrute, function(c) {
    c$n22s >= 3 & c$n22s <= 8 & n22_of(c$n2both) == 5
  })
  j <- do.call(jones_design, c(jcase, list(limits = jlimits, progress = FALSE)))
  expect_true(j$found)
  expect_identical(design_of(j, jones_design_names),
                   design_of(jexpected, jones_design_names))
  expect_equal(j$EN, jexpected$EN, tolerance = 1e-12)
})

test_that("a frontier and a search in parts under limits keep to them", {
  skip_if_not_installed("future")
  case <- list(alpha = 0.25, beta = 0.3, p0 = 0.1, p1 = 0.6, p2 = 0.6, nmax = 10,
               progress = FALSE)
  limits <- list(n11 = 3, N2s = c(0, 6))
  f <- do.call(parashar_designs, c(case, list(limits = limits)))
  expect_true(f$found)
  expect_true(all(f$table$n11 == 3 & f$table$N2s <= 6))
  whole <- do.call(parashar_design, c(case, list(limits = limits)))
  # Of designs of equal EN the frontier keeps the one of the smaller Nmax.
  expect_identical(f$optimal$EN, whole$EN)
  old <- future::plan(future::sequential)
  on.exit(future::plan(old), add = TRUE)
  parted <- do.call(parashar_design, c(case, list(limits = limits, parts = 3)))
  expect_identical(design_of(parted, parashar_design_names),
                   design_of(whole, parashar_design_names))
})

test_that("a scan applies its limits to every row and keys its checkpoint by them", {
  settings <- data.frame(alpha = c(0.25, 0.3), beta = 0.3, p0 = 0.1, p1 = 0.6,
                         p2 = 0.6, nmax = 8)
  limits <- list(n11 = 2)
  scan <- parashar_scan(settings, nthreads = 1, progress = FALSE, limits = limits)
  for (i in 1:2) {
    one <- do.call(parashar_design, c(as.list(settings[i, ]),
                                      list(limits = limits, progress = FALSE)))
    expect_identical(scan$n11[i], 2L)
    expect_identical(scan$EN[i], one$EN)
  }
  path <- tempfile()
  on.exit(unlink(path))
  parashar_scan(settings, nthreads = 1, progress = FALSE, checkpoint = path,
                limits = limits)
  # Other limits are other settings: nothing is taken from the file.
  expect_message(
    other <- parashar_scan(settings, nthreads = 1, progress = FALSE,
                           checkpoint = path, limits = list(n11 = 3)),
    class = "tarnwick_checkpoint_resumed", regexp = NA)
  expect_true(all(other$n11[other$found] == 3L))
  expect_message(parashar_scan(settings, nthreads = 1, progress = FALSE,
                               checkpoint = path, limits = limits),
                 "2 of 2 settings taken")
})

test_that("bad limits are refused with a message that names `limits` and the entry", {
  jones <- list(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                prop2 = 0.5, nmax = 60, r11 = 2, r21 = 2, n11 = 15, n21 = 15,
                progress = FALSE)
  parashar <- list(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                   nmax = 20, progress = FALSE)
  jones_names <- "n2both, r1, r2, n22s, r2s, n12, n22, Nmax"
  parashar_names <- "r11, r21, n11, n21, r2s, N2s, r1, r2, N1, N2, n12, n22, n22s, Nmax"
  value_message <- function(name, got) {
    sprintf("`limits$%s` must be a whole number or a pair c(lo, hi) of whole numbers from 0 to 1000 with lo <= hi; got %s.",
            name, got)
  }
  cases <- list(
    list("Jones", list(3), sprintf(
      "`limits` must be NULL or a named list over %s, each a whole number (fixed) or a pair c(lo, hi); got an unnamed list.",
      jones_names)),
    list("Parashar", list(n11 = 3, 4), sprintf(
      "`limits` must be NULL or a named list over %s, each a whole number (fixed) or a pair c(lo, hi); got a list with an unnamed entry.",
      parashar_names)),
    list("Parashar", c(n11 = 3), sprintf(
      "`limits` must be NULL or a named list over %s, each a whole number (fixed) or a pair c(lo, hi); got 3.",
      parashar_names)),
    list("Jones", list(n11 = 3), sprintf(
      "`limits` names `n11`, which the Jones search does not vary; it takes %s.",
      jones_names)),
    list("Parashar", list(n2both = 3), sprintf(
      "`limits` names `n2both`, which the Parashar search does not vary; it takes %s.",
      parashar_names)),
    list("Parashar", list(n21 = 3, n21 = 4), "`limits` names `n21` more than once."),
    list("Jones", list(r1 = c(5, 3)), value_message("r1", "c(5, 3)")),
    list("Parashar", list(N2s = c(0, 1001)), value_message("N2s", "c(0, 1001)")),
    list("Parashar", list(n11 = 2.5), value_message("n11", "2.5")),
    list("Parashar", list(n11 = -1), value_message("n11", "-1")),
    list("Jones", list(Nmax = NA), value_message("Nmax", "NA")),
    list("Jones", list(r2s = 1:3), value_message("r2s", "a vector of length 3")),
    list("Parashar", list(r1 = "3"), value_message("r1", "\"3\"")))
  for (case in cases) {
    args <- c(if (case[[1]] == "Jones") jones else parashar, list(limits = case[[2]]))
    for (search in c("design", "designs")) {
      fun <- get(paste0(tolower(case[[1]]), "_", search))
      e <- expect_error(do.call(fun, args), class = "tarnwick_bad_argument")
      expect_identical(conditionMessage(e), case[[3]])
    }
  }
  # A scan refuses them before any search.
  settings <- data.frame(alpha = 0.25, beta = 0.3, p0 = 0.1, p1 = 0.6, p2 = 0.6,
                         nmax = 8)
  e <- expect_error(parashar_scan(settings, progress = FALSE, limits = list(n2both = 1)),
                    class = "tarnwick_bad_argument")
  expect_identical(conditionMessage(e), sprintf(
    "`limits` names `n2both`, which the Parashar search does not vary; it takes %s.",
    parashar_names))
})
