# Inference on one subgroup's path after its stage 2 was run with another
# number of patients than planned, by the conditional error principle.
#
# The planned path (stage 1 of a patients, continue region [lo, hi],
# stage 2 of m, final boundary s on the total) orders its outcomes
# stage-wise, and so defines at each rate theta a nested family of tests:
# reject at level u when the stage-wise p-value is at most u. Given a
# stage-1 count x1 in the continue region, the stage-2 outcomes it can
# reach are the totals x1 + k, k = 0..m, whose p-values fall with k; the
# level-u region among them is k >= k_u, so the conditional error of the
# level-u test is P_theta(Y >= k_u), Y ~ Binomial(m, theta). A stage 2 of
# m' patients that saw x2 responses has the conditional p-value
# q = P_theta(Y' >= x2), Y' ~ Binomial(m', theta), and the adapted test
# rejects at level u when q is at most that conditional error. Under theta
# its probability of rejecting, given x1, is then at most the planned
# test's, whatever chose m' from x1; so every level holds.
#
# The smallest u at which the adapted test rejects is the p-value of the
# planned outcome (2, x1 + k*) for the largest k* with
# P_theta(Y >= k*) >= q (k* = 0 always passes: its error is 1). With
# m' = m, k* = x2 and the p-value is the planned one.

# The path with its region clamped to the counts stage 1 can have, as the
# native code clamps it (stagewise_inference.h).
adapted_path <- function(a, lo, hi, m, s) {
  hi <- max(min(hi, a), -1L)
  lo <- max(lo, 0L)
  if (lo > hi) lo <- hi + 1L
  list(a = as.integer(a), lo = as.integer(lo), hi = as.integer(hi),
       m = as.integer(m), s = as.integer(s))
}

# P(Y >= k) and P(Y <= k - 1), Y ~ Binomial(n, p), for a vector k: exact 1
# and 0 outside 0..n, each from its own tail so that a tail near 0 keeps
# its digits and the other, near 1, can be compared through it.
upper_tails <- function(k, n, p) {
  out <- stats::pbinom(k - 1, n, p, lower.tail = FALSE)
  out[k <= 0] <- 1
  out[k > n] <- 0
  out
}
lower_tails <- function(k, n, p) {
  out <- stats::pbinom(k - 1, n, p)
  out[k <= 0] <- 0
  out[k > n] <- 1
  out
}

# Whether each error (upper tail `up`, its complement `up_c`) is at least
# the conditional p-value q (complement q_c). Where both exceed 1/2 the
# complements are compared: 1 - 1e-17 is 1 in a double, its complement is
# not.
error_reaches <- function(up, up_c, q, q_c) {
  ifelse(up > 0.5 & q > 0.5, up_c <= q_c, q <= up)
}

# The p-value function against larger rates at theta: P_theta of a planned
# outcome at least as extreme as (2, x1 + k*).
adapted_upper <- function(path, x1, m_new, x2, theta) {
  k <- 0:path$m
  reaches <- error_reaches(upper_tails(k, path$m, theta),
                           lower_tails(k, path$m, theta),
                           upper_tails(x2, m_new, theta),
                           lower_tails(x2, m_new, theta))
  path_at_least(path, x1 + max(k[reaches]), theta)
}

# The mirror against smaller rates: the planned outcomes at most as
# extreme as (2, x1 + k), whose errors P(Y <= k) rise with k, against the
# conditional p-value P(Y' <= x2); the smallest k that reaches it (k = m
# always does).
adapted_lower <- function(path, x1, m_new, x2, theta) {
  k <- 0:path$m
  reaches <- error_reaches(lower_tails(k + 1L, path$m, theta),
                           upper_tails(k + 1L, path$m, theta),
                           lower_tails(x2 + 1L, m_new, theta),
                           upper_tails(x2 + 1L, m_new, theta))
  path_at_most(path, x1 + min(k[reaches]), theta)
}

# P_theta(a planned outcome at least / at most as extreme as the stage-2
# total t), for the path's stage-wise ordering.
path_at_least <- function(path, t, theta) {
  above <- upper_tails(path$hi + 1L, path$a, theta)
  if (path$lo > path$hi) return(above)
  x <- path$lo:path$hi
  above + sum(stats::dbinom(x, path$a, theta) * upper_tails(t - x, path$m, theta))
}
path_at_most <- function(path, t, theta) {
  below <- lower_tails(path$lo, path$a, theta)
  if (path$lo > path$hi) return(below)
  x <- path$lo:path$hi
  below + sum(stats::dbinom(x, path$a, theta) * lower_tails(t - x + 1L, path$m, theta))
}

# The p-value at p0 of the least extreme outcome the planned path declares
# active, the level of its decision; -1 when it declares none.
path_level <- function(path, p0) {
  first <- max(path$s, path$lo)
  if (path$lo <= path$hi && first <= path$hi + path$m) {
    return(path_at_least(path, first, p0))
  }
  if (path$hi < path$a) return(upper_tails(path$hi + 1L, path$a, p0))
  -1
}

# The grid of rates the limits are first located on, and how far bisection
# then narrows them: a bracket of 1/64 halved 40 times is below 1e-13.
adapted_grid <- seq_len(63L) / 64
adapted_halvings <- 40L

# inf {theta : f(theta) > target}, f evaluated on the grid as `values`:
# the first grid rate above target, then bisection with its left neighbour
# (0 counted as not above).
first_above <- function(f, values, target) {
  i <- which(values > target)[1L]
  lo <- if (is.na(i)) adapted_grid[length(adapted_grid)] else if (i == 1L) 0 else adapted_grid[i - 1L]
  hi <- if (is.na(i)) 1 else adapted_grid[i]
  for (step in seq_len(adapted_halvings)) {
    mid <- (lo + hi) / 2
    if (f(mid) > target) hi <- mid else lo <- mid
  }
  hi
}

# sup {theta : f(theta) > target}: the mirror, 1 counted as not above.
last_above <- function(f, values, target) {
  above <- which(values > target)
  i <- if (length(above)) above[length(above)] else NA_integer_
  lo <- if (is.na(i)) 0 else adapted_grid[i]
  hi <- if (is.na(i)) adapted_grid[1L] else if (i == length(adapted_grid)) 1 else adapted_grid[i + 1L]
  for (step in seq_len(adapted_halvings)) {
    mid <- (lo + hi) / 2
    if (f(mid) > target) lo <- mid else hi <- mid
  }
  lo
}

# The figures of a subgroup whose stage 2 of a planned `path` ran with
# m_new patients: x1 stage-1 responses (in the continue region), x2
# stage-2 responses. The lower limit is the smallest rate at which the
# adapted p-value function against larger rates exceeds (1 - conf.level)
# / 2, the upper the largest at which its mirror does, the median-unbiased
# estimate the midpoint of the same two limits at 1/2. No unbiased
# estimate is known without the rule that chose m_new: umvue is NA.
adapted_figures <- function(path, x1, m_new, x2, p0, conf.level) {
  up <- function(theta) adapted_upper(path, x1, m_new, x2, theta)
  down <- function(theta) adapted_lower(path, x1, m_new, x2, theta)
  up_values <- vapply(adapted_grid, up, 0)
  down_values <- vapply(adapted_grid, down, 0)
  tail <- (1 - conf.level) / 2
  p_value <- up(p0)
  patients <- path$a + m_new
  list(stage = 2L, patients = as.integer(patients),
       t = as.integer(x1 + x2), active = p_value <= path_level(path, p0),
       p_value = p_value,
       mle = if (patients > 0L) (x1 + x2) / patients else NA_real_,
       umvue = NA_real_,
       median_unbiased = (first_above(up, up_values, 0.5) +
                            last_above(down, down_values, 0.5)) / 2,
       conf_low = first_above(up, up_values, tail),
       conf_high = last_above(down, down_values, tail))
}
