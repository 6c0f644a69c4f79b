# Direct .C calls of the two search entry points, an independent computation
# of a design's operating characteristics from R's own binomial functions,
# and brute-force searches that enumerate every candidate in the searches'
# loop order. None of this uses the package's R code.

# Every output starts at this value, so a test sees which outputs a call
# wrote. As an expected-size bound it is <= 0, i.e. no bound.
unset <- -7L

jones_call <- function(alpha, beta, p0, p1, p2, prop2, nmax, r11, r21, n11,
                       n21, EN = unset, nthreads = 1L, NAOK = FALSE) {
  out <- as.integer(unset)
  .C("Djones",
     alpha = as.double(alpha), beta = as.double(beta), p0 = as.double(p0),
     p1 = as.double(p1), p2 = as.double(p2), prop2 = as.double(prop2),
     nmax = as.integer(nmax), r11 = as.integer(r11), r21 = as.integer(r21),
     n11 = as.integer(n11), n21 = as.integer(n21),
     n2both = out, r1 = out, r2 = out, n22s = out, r2s = out,
     typeI_error = as.double(out), power = as.double(out),
     PET = as.double(out), EN = as.double(EN),
     nthreads = as.integer(nthreads), NAOK = NAOK, PACKAGE = "tarnwick")
}

parashar_call <- function(alpha, beta, p0, p1, p2, nmax, EN = unset,
                          nthreads = 1L, NAOK = FALSE) {
  out <- as.integer(unset)
  .C("Dparashar",
     alpha = as.double(alpha), beta = as.double(beta), p0 = as.double(p0),
     p1 = as.double(p1), p2 = as.double(p2), nmax = as.integer(nmax),
     r11 = out, r21 = out, n11 = out, n21 = out, r2s = out, N2s = out,
     r1 = out, r2 = out, N1 = out, N2 = out,
     typeI_error = as.double(out), power = as.double(out),
     PET = as.double(out), EN = as.double(EN),
     nthreads = as.integer(nthreads), NAOK = NAOK, PACKAGE = "tarnwick")
}

jones_outputs <- c("n2both", "r1", "r2", "n22s", "r2s", "typeI_error",
                   "power", "PET", "EN")
jones_design_names <- c("n2both", "r1", "r2", "n22s", "r2s")
parashar_outputs <- c("r11", "r21", "n11", "n21", "r2s", "N2s", "r1", "r2",
                      "N1", "N2", "typeI_error", "power", "PET", "EN")
parashar_design_names <- parashar_outputs[1:10]

# R's round() rounds halves to even; the searches round them away from zero.
round_away <- function(x) sign(x) * floor(abs(x) + 0.5)

# An inclusive range of integers, empty when lo > hi.
seq_range <- function(lo, hi) if (lo <= hi) lo:hi else integer(0)

# P(X >= t) for X ~ Binomial(n, p); 1 for t <= 0.
upper_tail <- function(t, n, p) pbinom(t - 1, n, p, lower.tail = FALSE)

# Operating characteristics of a design by enumeration of every stage-1
# outcome (x11, x21): each outcome fixes the branch, and the stage-2 counts
# enter through their own binomial tails. `stage2` gives, per outcome, the
# branch and its conditional rejection probabilities for given rates of the
# two subgroups.
oc_by_stage1 <- function(n11, n21, stage2, p0, p1, p2) {
  x11 <- rep(0:n11, times = n21 + 1)
  x21 <- rep(0:n21, each = n11 + 1)
  w <- function(q1, q2) dbinom(x11, n11, q1) * dbinom(x21, n21, q2)
  null <- stage2(x11, x21, p0, p0)
  w0 <- w(p0, p0)
  # The alternative of subgroup 1 leaves subgroup 2 free; that of subgroup 2
  # keeps subgroup 1 at p0.
  alt1 <- stage2(x11, x21, p1, p0)
  alt2 <- stage2(x11, x21, p0, p2)
  list(
    typeI_error = sum(w0 * (null$via1 + null$via2 + null$via2_alone)),
    power = min(sum(w(p1, p0) * alt1$via1),
                sum(w(p0, p2) * (alt2$via2 + alt2$via2_alone))),
    PET = sum(w0 * null$stop),
    EN = n11 + n21 + sum(w0 * null$stage2_size))
}

jones_oc_by_enumeration <- function(d, p0, p1, p2, prop2) {
  n12 <- round_away(d$n2both * (1 - prop2))
  n22 <- d$n2both - n12
  stage2 <- function(x11, x21, q1, q2) {
    both <- x11 >= d$r11
    alone <- !both & x21 >= d$r21
    reject1 <- upper_tail(d$r1 - x11, n12, q1)
    list(via1 = both * reject1,
         via2 = both * (1 - reject1) * upper_tail(d$r2 - x21, n22, q2),
         via2_alone = alone * upper_tail(d$r2s - x21, d$n22s, q2),
         stop = !both & !alone,
         stage2_size = both * d$n2both + alone * d$n22s)
  }
  oc_by_stage1(d$n11, d$n21, stage2, p0, p1, p2)
}

parashar_oc_by_enumeration <- function(d, p0, p1, p2) {
  n12 <- d$N1 - d$n11
  n22 <- d$N2 - d$n21
  n22s <- d$N2s - d$n21
  stage2 <- function(x11, x21, q1, q2) {
    early1 <- x11 >= d$r1
    both <- x11 >= d$r11 & !early1
    futile1 <- x11 < d$r11
    early2 <- futile1 & x21 >= d$r2s
    alone <- futile1 & x21 >= d$r21 & !early2
    reject1 <- upper_tail(d$r1 - x11, n12, q1)
    list(via1 = early1 + both * reject1,
         via2 = both * (1 - reject1) * upper_tail(d$r2 - x21, n22, q2),
         via2_alone = early2 + alone * upper_tail(d$r2s - x21, n22s, q2),
         stop = early1 | early2 | (futile1 & x21 < d$r21),
         stage2_size = both * (n12 + n22) + alone * n22s)
  }
  oc_by_stage1(d$n11, d$n21, stage2, p0, p1, p2)
}

# The probabilities of the three branches of a Parashar design under p0:
# stop after stage 1, both subgroups continue, subgroup 2 continues alone.
parashar_branches <- function(d, p0) {
  s1 <- pbinom(d$r11 - 1, d$n11, p0)
  both <- pbinom(d$r1 - 1, d$n11, p0) - s1
  alone <- s1 * (pbinom(d$r2s - 1, d$n21, p0) - pbinom(d$r21 - 1, d$n21, p0))
  c(both = both, alone = alone)
}

# Outputs that a call left as they were passed.
expect_unwritten <- function(res, names) {
  for (name in names)
    expect_identical(res[[name]], if (is.integer(res[[name]])) unset
                     else as.double(unset), label = name)
}

expect_admissible <- function(res, oc, alpha, beta) {
  expect_lte(res$typeI_error, alpha)
  expect_gte(res$power, 1 - beta)
  for (name in c("typeI_error", "power", "PET", "EN"))
    expect_equal(res[[name]], oc[[name]], tolerance = 1e-10, label = name)
}

# What a brute force finds among its candidates: the admissible ones in the
# search's loop order, those of them with the smallest EN (equal within
# `tol`), and `best`, the last visited of these, which is what a one-thread
# search reports.
pick_best <- function(cands, order_by, alpha, beta, tol = 1e-9) {
  ok <- cands[cands$typeI_error <= alpha & cands$power >= 1 - beta, ]
  ok <- ok[do.call(order, unname(as.list(ok[order_by]))), ]
  rownames(ok) <- NULL
  if (nrow(ok) == 0) return(list(admissible = ok, ties = ok, best = NULL))
  ties <- ok[ok$EN <= min(ok$EN) + tol, ]
  # How close any candidate that could compete with the best comes to the
  # limits; a fixture needs a clear margin, or rounding differences between
  # R's kernels and the library's could decide admissibility.
  near <- cands[cands$EN <= min(ok$EN) + tol, ]
  margin <- min(abs(near$typeI_error - alpha), abs(near$power - (1 - beta)))
  list(admissible = ok, ties = ties, best = ties[nrow(ties), ], margin = margin)
}

# Every Jones candidate for given stage-1 choices, with its error sums and E
# built from factors that R computes on its own. Loop order: n2both, then
# n22s, r1, r2, r2s, each ascending.
jones_brute <- function(alpha, beta, p0, p1, p2, prop2, nmax, r11, r21, n11,
                        n21) {
  S <- n11 + n21
  x11 <- seq_range(r11, n11)
  pet <- pbinom(r11 - 1, n11, p0) * pbinom(r21 - 1, n21, p0)
  go1 <- upper_tail(r11, n11, p0)
  go2 <- pbinom(r11 - 1, n11, p0) * upper_tail(r21, n21, p0)
  # S + the larger of n2both and n22s must be at most nmax.
  sizes <- seq_range(0, nmax - S)
  alone <- do.call(rbind, lapply(sizes, function(n22s) {
    r2s <- seq_range(max(r21 + 1, round_away((n21 + n22s) * p0)),
                     round_away((n21 + n22s) * p2) + 1)
    pass <- function(q) vapply(r2s, function(r) {
      y <- seq_range(r21, n21)
      pbinom(r11 - 1, n11, p0) *
        sum(dbinom(y, n21, q) * upper_tail(r - y, n22s, q))
    }, 0)
    data.frame(n22s = rep(n22s, length(r2s)), r2s = r2s, R3_0 = pass(p0),
               R3_1 = pass(p2))
  }))
  both <- do.call(rbind, lapply(sizes, function(n2both) {
    n12 <- round_away(n2both * (1 - prop2))
    n22 <- n2both - n12
    r1 <- seq_range(max(r11 + 1, round_away((n11 + n12) * p0)),
                    round_away((n11 + n12) * p1) + 1)
    r2 <- seq_range(max(r21 + 1, round_away((n21 + n22) * p0)),
                    round_away((n21 + n22) * p2) + 1)
    g <- expand.grid(r2 = r2, r1 = r1)
    if (nrow(g) == 0) return(NULL)
    via1 <- function(r, q)
      sum(dbinom(x11, n11, q) * upper_tail(r - x11, n12, q))
    below1 <- vapply(g$r1, function(r) sum(dbinom(x11, n11, p0) *
                                             pbinom(r - x11 - 1, n12, p0)), 0)
    data.frame(n2both = n2both, r1 = g$r1, r2 = g$r2,
               R1_0 = vapply(g$r1, via1, 0, q = p0),
               R1_1 = vapply(g$r1, via1, 0, q = p1),
               R2_0 = below1 * upper_tail(g$r2, n21 + n22, p0),
               R2_1 = below1 * upper_tail(g$r2, n21 + n22, p2))
  }))
  # Necessary conditions of admissibility, since every part is >= 0; they
  # keep the cross product small.
  both <- both[both$R1_0 + both$R2_0 <= alpha & both$R1_1 >= 1 - beta, ]
  alone <- alone[alone$R3_0 <= alpha, ]
  cands <- merge(both, alone, by = NULL)
  cands$typeI_error <- cands$R1_0 + cands$R2_0 + cands$R3_0
  cands$power <- pmin(cands$R1_1, cands$R2_1 + cands$R3_1)
  cands$EN <- S * pet + (S + cands$n2both) * go1 + (S + cands$n22s) * go2
  pick_best(cands, jones_design_names[c(1, 4, 2, 3, 5)], alpha, beta)
}

# Every Parashar candidate, likewise. Loop order: n11, n12, r11, r1, n21,
# n22, r21, r2, n22s, r2s, each ascending. Candidates whose totals exceed
# nmax are left out at once: the search can never accept them.
parashar_brute <- function(alpha, beta, p0, p1, p2, nmax) {
  stage1 <- function(n, pa) seq_range(max(1, round_away(n * p0) - 1),
                                      round_away(n * pa) + 1)
  final <- function(N, r, pa) seq_range(max(r, round_away(N * p0) - 1),
                                        round_away(N * pa) + 1)
  table_of <- function(rows, names) {
    m <- matrix(unlist(rows), ncol = length(names), byrow = TRUE)
    as.data.frame(`colnames<-`(m, names))
  }
  # Subgroup 1 over both stages: the parts of the error sums and of EN that
  # it fixes.
  rows <- list()
  for (n11 in 0:nmax) for (n12 in 0:(nmax - n11)) for (r11 in stage1(n11, p1))
    for (r1 in final(n11 + n12, r11, p1)) {
      x <- 0:n11
      go_on <- x >= r11 & x < r1
      via1 <- function(q)
        sum(dbinom(x, n11, q) *
              ((x >= r1) + go_on * upper_tail(r1 - x, n12, q)))
      rows[[length(rows) + 1]] <- c(
        n11, n12, r11, r1, via1(p0), via1(p1),
        sum(dbinom(x, n11, p0) * go_on * pbinom(r1 - x - 1, n12, p0)),
        sum(dbinom(x, n11, p0) * go_on), pbinom(r11 - 1, n11, p0))
    }
  sub1 <- table_of(rows, c("n11", "n12", "r11", "r1", "R1_0", "R1_1",
                           "below1", "EN1", "s1"))
  sub1 <- sub1[sub1$R1_0 <= alpha & sub1$R1_1 >= 1 - beta, ]
  # Subgroup 2 when both continue, and when it continues alone.
  both_rows <- list()
  alone_rows <- list()
  for (n21 in 0:nmax) for (r21 in stage1(n21, p2)) {
    for (n22 in 0:(nmax - n21)) for (r2 in final(n21 + n22, r21, p2))
      both_rows[[length(both_rows) + 1]] <- c(
        n21, n22, r21, r2, upper_tail(r2, n21 + n22, p0),
        upper_tail(r2, n21 + n22, p2))
    for (n22s in 0:nmax) for (r2s in final(n21 + n22s, r21, p2)) {
      y <- 0:n21
      alone_on <- y >= r21 & y < r2s
      pass <- function(q)
        sum(dbinom(y, n21, q) *
              ((y >= r2s) + alone_on * upper_tail(r2s - y, n22s, q)))
      alone_rows[[length(alone_rows) + 1]] <- c(
        n21, r21, n22s, r2s, pass(p0), pass(p2),
        sum(dbinom(y, n21, p0) * alone_on))
    }
  }
  both2 <- table_of(both_rows, c("n21", "n22", "r21", "r2", "G0", "G2"))
  alone2 <- table_of(alone_rows, c("n21", "r21", "n22s", "r2s", "T0", "T2",
                                   "EN2"))
  # Join subgroup 1 with subgroup 2 when both continue (every pair), then
  # with subgroup 2 alone (same n21 and r21), on plain column lists: merge()
  # is far too slow for these sizes.
  rows_of <- function(tbl, i) lapply(tbl, `[`, i)
  i <- rep(seq_len(nrow(sub1)), each = nrow(both2))
  j <- rep(seq_len(nrow(both2)), times = nrow(sub1))
  cands <- c(rows_of(sub1, i), rows_of(both2, j))
  N1 <- cands$n11 + cands$n12
  keep <- cands$n21 <= N1 & cands$n21 + cands$n22 <= N1 &
    N1 + cands$n21 + cands$n22 <= nmax &
    cands$R1_0 + cands$below1 * cands$G0 <= alpha
  cands <- rows_of(cands, keep)
  groups <- split(seq_len(nrow(alone2)), paste(alone2$n21, alone2$r21))
  matched <- groups[paste(cands$n21, cands$r21)]
  matched[vapply(matched, is.null, TRUE)] <- list(integer(0))
  i <- rep(seq_along(cands$n21), lengths(matched))
  cands <- c(rows_of(cands, i),
             rows_of(alone2[c("n22s", "r2s", "T0", "T2", "EN2")],
                     unlist(matched)))
  keep <- cands$n22s <= cands$n11 + cands$n12 &
    cands$n11 + cands$n21 + cands$n22s <= nmax
  cands <- as.data.frame(rows_of(cands, keep))
  cands$typeI_error <- with(cands, R1_0 + below1 * G0 + s1 * T0)
  cands$power <- with(cands, pmin(R1_1, below1 * G2 + s1 * T2))
  cands$EN <- with(cands, (n11 + n21) + (n12 + n22) * EN1 + s1 * n22s * EN2)
  cands$N1 <- cands$n11 + cands$n12
  cands$N2 <- cands$n21 + cands$n22
  cands$N2s <- cands$n21 + cands$n22s
  pick_best(cands, c("n11", "n12", "r11", "r1", "n21", "n22", "r21", "r2",
                     "n22s", "r2s"), alpha, beta)
}

# The design of a result or a brute-force row, as a plain integer vector.
design_of <- function(x, names)
  vapply(names, function(n) as.integer(x[[n]]), 0L)

# Searches for tests that must act while a search is still running. Every
# design of this setting needs more than 300 patients (a search with
# nmax = 300 finds none), so an exact search up to nmax = 1000 must work
# through the sizes far beyond that, where the candidates number in the
# billions: it cannot end within minutes on any machine or thread count.
# (Its frontier search had done a sixth of its work after three minutes on
# 15 threads.)
long_parashar <- list(alpha = 0.05, beta = 0.1, p0 = 0.2, p1 = 0.3, p2 = 0.3,
                      nmax = 1000)
# Beyond the nmax the fast search serves, the raw entry point Dparashar runs
# the literal search, which at this size would not end for years.
literal_search <- modifyList(long_parashar, list(nmax = 1001))

# The largest total of a found design, from its integers: the larger of its
# two possible totals.
largest_total_of <- function(d) {
  S <- d$n11 + d$n21
  if (d$family == "Jones") S + max(d$n2both, d$n22s) else
    max(d$N1 + d$N2, S + d$n22s)
}
