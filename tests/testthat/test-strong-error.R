# The strong familywise error against a separate enumeration of trial
# outcomes, written from the decision rules over a grid of true rates.

# P(false claim) at subgroup-1 rates t1 (rows) and subgroup-2 rates t2
# (columns), every outcome of x11, x12 (subgroup 1) and of x21, x22, x22s
# (subgroup 2) enumerated.
enumerated_fwer <- function(family, d, p0, t1, t2) {
  x11 <- 0:d$n11
  x12 <- 0:d$n12
  total1 <- outer(x11, x12, "+")
  stops <- if (family == "Parashar") x11 >= d$r1 else rep(FALSE, length(x11))
  both <- !stops & x11 >= d$r11
  alone <- !stops & x11 < d$r11
  sub1 <- vapply(t1, function(a) {
    joint <- outer(dbinom(x11, d$n11, a), dbinom(x12, d$n12, a))
    at2 <- joint * (total1 >= d$r1)
    c(active = sum(joint[stops, ]) + sum(at2[both, ]),
      both = sum(joint[both, ]), both_active = sum(at2[both, ]),
      alone = sum(joint[alone, ]))
  }, numeric(4))
  x21 <- 0:d$n21
  x22 <- 0:d$n22
  x22s <- 0:d$n22s
  total_both <- outer(x21, x22, "+")
  total_alone <- outer(x21, x22s, "+")
  now <- if (family == "Parashar") x21 >= d$r2s else rep(FALSE, length(x21))
  on <- !now & x21 >= d$r21
  sub2 <- vapply(t2, function(b) {
    m21 <- dbinom(x21, d$n21, b)
    claim_both <- sum(outer(m21, dbinom(x22, d$n22, b)) * (total_both >= d$r2))
    alone_joint <- outer(m21, dbinom(x22s, d$n22s, b)) * (total_alone >= d$r2s)
    c(both = claim_both, alone = sum(m21[now]) + sum(alone_joint[on, ]))
  }, numeric(2))
  null1 <- t1 <= p0
  null2 <- t2 <= p0
  claim2 <- outer(sub1["both", ], sub2["both", ]) + outer(sub1["alone", ], sub2["alone", ])
  joint <- outer(sub1["both_active", ], sub2["both", ])
  outer(null1 * sub1["active", ], rep(1, length(t2))) +
    claim2 * outer(rep(1, length(t1)), null2) - joint * outer(null1, null2)
}

design_row <- function(n11, n21, r11, r21, n12, n22, r1, r2, n22s, r2s, p0) {
  list(n11 = n11, n21 = n21, r11 = r11, r21 = r21, n12 = n12, n22 = n22, r1 = r1,
       r2 = r2, n22s = n22s, r2s = r2s, p0 = p0)
}

# Random designs of a family, their boundaries anywhere from 0 to past the
# stage size, and stage sizes from 0; a Parashar final boundary is never
# below its stage-1 boundary (the family's rule).
random_designs <- function(family, k, seed) {
  set.seed(seed)
  pick <- function(from, to) from + sample.int(to - from + 1L, 1L) - 1L
  lapply(seq_len(k), function(i) {
    n11 <- pick(0, 10); n12 <- pick(0, 12)
    n21 <- pick(0, 10); n22 <- pick(0, 8); n22s <- pick(0, 12)
    r11 <- pick(0, n11 + 1); r21 <- pick(0, n21 + 1)
    lowest1 <- if (family == "Parashar") r11 else 0
    lowest2 <- if (family == "Parashar") r21 else 0
    design_row(n11, n21, r11, r21, n12, n22, pick(lowest1, n11 + n12 + 1),
               pick(0, n21 + n22 + 1), n22s, pick(lowest2, n21 + n22s + 1),
               c(0.1, 0.2, 0.3, 0.5)[pick(1, 4)])
  })
}

# Cases chosen by hand: the README's design, efficacy stops from 0
# responses, an empty continue region, stage sizes 0 and 1, boundaries at
# the stage sizes.
edge_designs <- list(
  Parashar = list(
    design_row(10, 11, 2, 2, 23, 2, 7, 3, 18, 6, 0.1),
    design_row(5, 6, 0, 0, 4, 3, 0, 2, 5, 0, 0.2),
    design_row(8, 6, 3, 2, 6, 4, 3, 2, 6, 4, 0.2),
    design_row(1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0.3),
    design_row(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.2),
    design_row(6, 5, 6, 5, 7, 6, 13, 11, 0, 5, 0.3),
    design_row(12, 9, 1, 1, 0, 12, 3, 4, 9, 3, 0.1)
  ),
  Jones = list(
    design_row(10, 10, 2, 2, 15, 10, 6, 5, 14, 5, 0.1),
    design_row(5, 6, 0, 0, 4, 3, 0, 2, 5, 0, 0.2),
    design_row(8, 6, 9, 2, 6, 4, 3, 2, 6, 4, 0.2),
    design_row(1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0.3),
    design_row(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.2),
    design_row(6, 5, 6, 5, 7, 6, 13, 11, 0, 5, 0.3),
    design_row(9, 3, 1, 1, 2, 12, 2, 6, 9, 3, 0.2)
  )
)

test_that("the strong familywise error is the grid's maximum, never below it", {
  t1 <- seq(0, 1, by = 0.002)
  for (family in c("Parashar", "Jones")) {
    designs <- c(edge_designs[[family]], random_designs(family, 14, 32))
    for (d in designs) {
      label <- paste(family, paste(unlist(d), collapse = " "))
      grid1 <- sort(unique(c(t1, d$p0)))
      grid2 <- sort(unique(c(seq(0, 1, by = 0.05), d$p0)))
      strong <- tarnwick:::strong_error(family, d, d$p0)
      fwer <- enumerated_fwer(family, d, d$p0, grid1, grid2)
      expect_lte(max(fwer), strong$fwer_strong + 1e-12, label = label)
      # Near the grid's best rate, a grid a thousand times finer; the rest
      # of the way the probability moves at most N1 per unit of rate.
      best <- grid1[which.max(apply(fwer, 1, max))]
      fine <- seq(max(0, best - 0.002), min(1, best + 0.002), by = 2e-6)
      fine_fwer <- enumerated_fwer(family, d, d$p0, fine, c(d$p0, 1))
      expect_lte(max(fine_fwer), strong$fwer_strong + 1e-12, label = label)
      expect_lte(strong$fwer_strong - max(max(fine_fwer), max(fwer)),
                 (d$n11 + d$n12) * 0.001 + 1e-12, label = label)
      # The value is the enumeration's at the rate reported, subgroup 2 at p0.
      at <- enumerated_fwer(family, d, d$p0, strong$fwer_strong_at, d$p0)
      expect_lte(abs(strong$fwer_strong - at[1, 1]), 1e-12, label = label)
    }
  }
})

test_that("where the grid's maximum lies in the interior, the reported rate is there", {
  # The README's design: subgroup 2 is falsely declared active most often
  # when subgroup 1's rate is about 0.37, at about 0.1235.
  d <- edge_designs$Parashar[[1]]
  strong <- tarnwick:::strong_error("Parashar", d, d$p0)
  fine <- seq(0.30, 0.45, by = 1e-5)
  fwer <- enumerated_fwer("Parashar", d, d$p0, fine, d$p0)[, 1]
  expect_lte(abs(strong$fwer_strong - max(fwer)), 1e-9)
  expect_lt(abs(strong$fwer_strong_at - fine[which.max(fwer)]), 2e-5)
  expect_equal(round(strong$fwer_strong, 4), 0.1235)
  # Every maximum found inside (0, p0) (the polynomial's) or (p0, 1) (the
  # closed form's) against a fine grid of that interval.
  for (family in c("Parashar", "Jones")) {
    for (d in c(edge_designs[[family]], random_designs(family, 14, 32))) {
      strong <- tarnwick:::strong_error(family, d, d$p0)
      at <- strong$fwer_strong_at
      if (at <= 0 || at >= 1 || at == d$p0) next
      ends <- if (at < d$p0) c(0, d$p0) else c(d$p0, 1)
      fine <- seq(ends[1], ends[2], length.out = 20001)
      fwer <- enumerated_fwer(family, d, d$p0, fine, d$p0)[, 1]
      step <- diff(ends) / 20000
      expect_lt(abs(at - fine[which.max(fwer)]), 2 * step,
                label = paste(family, paste(unlist(d), collapse = " ")))
      expect_lte(max(fwer), strong$fwer_strong + 1e-12)
    }
  }
})

test_that("the strong familywise error is never below the type I error", {
  for (family in c("Parashar", "Jones")) {
    for (d in c(edge_designs[[family]], random_designs(family, 14, 7))) {
      oc <- tarnwick:::oc_raw(family, d$p0, d$p0, d$p0, d$n11, d$n21, d$r11, d$r21,
                              d$n12, d$n22, d$r1, d$r2, d$n22s, d$r2s)
      strong <- tarnwick:::strong_error(family, d, d$p0)
      expect_gte(strong$fwer_strong, oc$typeI_error)
    }
  }
})

test_that("designs, frontiers and scenario tables report the strong familywise error", {
  d <- parashar_design(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3, nmax = 60)
  lines <- gsub("\\s+", " ", paste(format(d), collapse = " "))
  expect_match(lines, "strong familywise error = 0.1235, at subgroup rates (0.368, p0 = 0.1)", fixed = TRUE)
  expect_match(lines, "subgroup 2 is falsely declared active with probability 0.1235", fixed = TRUE)
  expect_match(lines, "above alpha = 0.1", fixed = TRUE)
  expect_equal(as.data.frame(d)$fwer_strong, d$fwer_strong)
  # A design that holds alpha in the strong sense prints no note.
  j <- jones_design(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3, prop2 = 0.5,
                    nmax = 60, r11 = 2, r21 = 2, n11 = 15, n21 = 15)
  expect_lte(j$fwer_strong, 0.1)
  expect_false(any(grepl("falsely", format(j))))
  # Every frontier row carries its design's figure, equal to the
  # enumeration at the rate reported.
  f <- parashar_designs(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3, nmax = 46)
  t <- as.data.frame(f)
  for (k in seq_len(nrow(t))) {
    row <- as.list(t[k, ])
    at <- enumerated_fwer("Parashar", row, 0.1, row$fwer_strong_at, 0.1)[1, 1]
    expect_lte(abs(row$fwer_strong - at), 1e-12)
    expect_identical(row$fwer_strong, f[[k]]$fwer_strong)
  }
  # An *_oc() result of the design's integers carries and prints it too.
  given <- parashar_oc(d)
  expect_identical(given$fwer_strong, d$fwer_strong)
  expect_match(gsub("\\s+", " ", paste(format(given), collapse = " ")),
               "strong familywise error (at subgroup 1 rate 0.368) 0.1235", fixed = TRUE)
  # The scenario table's false claims, against the enumeration.
  q1 <- c(0.05, 0.1, 0.37, 0.3, 0.1)
  q2 <- c(0.1, 0.05, 0.1, 0.3, 0.4)
  o <- parashar_oc(d, p1 = q1, p2 = q2)
  expected <- vapply(seq_along(q1), function(k)
    enumerated_fwer("Parashar", unclass(d), 0.1, q1[k], q2[k])[1, 1], 0)
  expect_lte(max(abs(o$scenarios$fwer - expected)), 1e-12)
})

test_that("searches under error = \"strong\" keep it within alpha, and a passing optimum stays", {
  readme <- list(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3, nmax = 60)
  global <- do.call(parashar_design, c(readme, nthreads = 1))
  strong <- do.call(parashar_design, c(readme, nthreads = 1, error = "strong"))
  expect_gt(global$fwer_strong, 0.1)
  expect_lte(strong$fwer_strong, 0.1)
  expect_gte(strong$EN, global$EN)
  # The same on 3 threads, in 2 parts and in a scan of the one setting.
  again <- do.call(parashar_design, c(readme, nthreads = 3, error = "strong"))
  fields <- c(family_of("Parashar")$fields, "typeI_error", "EN", "fwer_strong")
  expect_identical(unclass(again)[fields], unclass(strong)[fields])
  old <- future::plan(future::sequential)
  on.exit(future::plan(old), add = TRUE)
  parts <- do.call(parashar_design, c(readme, nthreads = 1, parts = 2, error = "strong"))
  expect_identical(unclass(parts)[fields], unclass(strong)[fields])
  scan <- parashar_scan(as.data.frame(readme), nthreads = 1, progress = FALSE,
                        error = "strong")
  expect_identical(scan$EN, strong$EN)
  expect_identical(scan$fwer_strong, strong$fwer_strong)
  # A checkpoint keys the strong scan's results apart from the global one's.
  path <- tempfile()
  on.exit(unlink(path), add = TRUE)
  parashar_scan(as.data.frame(readme), nthreads = 1, progress = FALSE, checkpoint = path)
  again <- parashar_scan(as.data.frame(readme), nthreads = 1, progress = FALSE,
                         checkpoint = path, error = "strong")
  expect_identical(again$EN, strong$EN)
  # Every frontier design holds it.
  f <- do.call(parashar_designs, c(modifyList(readme, list(nmax = 46)), nthreads = 1,
                                   error = "strong"))
  expect_true(all(as.data.frame(f)$fwer_strong <= 0.1))
  # A Jones optimum that already holds it is returned unchanged.
  jones <- list(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3, prop2 = 0.5,
                nmax = 60, r11 = 2, r21 = 2, n11 = 15, n21 = 15, nthreads = 1)
  g <- do.call(jones_design, jones)
  s <- do.call(jones_design, c(jones, error = "strong"))
  expect_lte(g$fwer_strong, 0.1)
  jfields <- c(family_of("Jones")$fields, "typeI_error", "power", "PET", "EN")
  expect_identical(unclass(s)[jfields], unclass(g)[jfields])
})

test_that("an error rule other than the two words is refused, naming `error`", {
  p <- list(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3, nmax = 20)
  j <- list(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3, prop2 = 0.5,
            nmax = 40, r11 = 2, r21 = 2, n11 = 15, n21 = 15)
  cases <- list(
    list(fun = parashar_design, args = p), list(fun = parashar_designs, args = p),
    list(fun = jones_design, args = j), list(fun = jones_designs, args = j),
    list(fun = parashar_scan, args = list(settings = as.data.frame(p))),
    list(fun = jones_scan, args = list(settings = as.data.frame(j))))
  for (case in cases) {
    for (bad in list("weak", c("strong", "global"), NA_character_, 1)) {
      e <- expect_error(do.call(case$fun, c(case$args, list(error = bad))),
                        class = "tarnwick_bad_argument")
      expect_identical(e$argument, "error")
      expect_match(conditionMessage(e), '`error` must be "global" or "strong"', fixed = TRUE)
    }
  }
})
