# The most scenarios one jones_oc() or parashar_oc() call computes. A
# scenario costs about 200 bytes on the way (the rates, the native figures,
# the data frame), so the limit keeps a call near 200 MB; a 1000 x 1000
# grid fits, which is finer than any plot shows. Beyond it a grid of two
# vectors of 10^4 rates would ask for some 18 GB before it began.
most_scenarios <- 1e6

# Refuses, before anything is allocated for them, the scenarios of `p1`
# and `p2` (every pair with `grid`, a checked flag, else the two recycled)
# when there are more than most_scenarios; names the rates. Rates that are
# no numeric vector are left to their own checks.
check_scenario_count <- function(p1, p2, grid, call) {
  if (!is.numeric(p1) || !is.numeric(p2)) return()
  k1 <- length(p1)
  k2 <- length(p2)
  count <- if (grid) as.double(k1) * k2 else max(k1, k2)
  if (count <= most_scenarios) return()
  n <- function(x) format(x, big.mark = ",", scientific = FALSE, trim = TRUE)
  rates <- function(k) sprintf("%s rate%s", n(k), if (k == 1) "" else "s")
  stop(errorCondition(sprintf(
    "`p1` (%s) and `p2` (%s) make %s scenarios%s; one call computes at most %s (about 200 MB): give fewer rates, or split them over several calls.",
    rates(k1), rates(k2), n(count),
    if (grid) " with `grid = TRUE`, every pair" else "", n(most_scenarios)),
    class = "tarnwick_bad_argument", call = call))
}
