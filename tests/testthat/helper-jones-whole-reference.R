# The literal whole Jones search, for the differential tests: a loop over
# every stage 1 (n11, n21, r11, r21 ascending, n11 outermost) calling the
# search of one given stage 1 through .C, merged by the frame's tie rule.
#
# For one design (per_size FALSE) each stage 1's best replaces the kept one
# when its EN is not larger: of equal EN the one the loop meets last stays,
# as within one stage 1. For the frontier every largest total m keeps, the
# same way, the best over the stage 1s of their slot m, and the slots are
# then cleared as a whole search clears them (a slot stays when its EN is
# below that of every kept slot of a smaller total). Each stage 1's slots
# come cleared already, which changes nothing: a design that is the whole
# search's best of m and beats every smaller slot of the whole search
# beats those of its own stage 1 too, so it survives its own clearing; and
# where the whole search clears slot m, the merged slot m, whose EN is at
# least the whole's, is cleared by the same smaller slot.
#
# `stage1` fixes some of n11, n21, r11, r21 (a named list); `limits` bounds
# the others like the search's limits (pairs c(lo, hi)).
#
# With `strong` every stage 1 is searched under error = "strong": its search
# then keeps, of the candidates that pass the type I error and power tests,
# only those whose strong familywise error is within alpha, so each stage
# 1's best (or best of each slot m) is the best of that smaller set, and the
# merge above, which reads nothing but EN, the order and the slots, is the
# literal search over every stage 1 with the strong test added. Filtering
# instead each stage 1's global result by the strong figure (R/strong.R)
# would not be exact: where the global best of a stage 1 or slot fails the
# strong test, the best that passes is a candidate its search dropped.
jones_whole_reference <- function(setting, nmax, per_size = FALSE,
                                  stage1 = list(), limits = list(),
                                  strong = FALSE) {
  range_of <- function(name, last) {
    if (!is.null(stage1[[name]])) return(stage1[[name]])
    r <- 0:last
    if (!is.null(limits[[name]])) r <- r[r >= limits[[name]][1L] & r <= limits[[name]][2L]]
    r
  }
  rows <- if (per_size) nmax + 1L else 1L
  open <- rep(c(0L, .Machine$integer.max), 13L)
  kept <- NULL
  # The EN of each stage 1's best (one design), to count ties across them.
  bests <- numeric()
  for (n11 in range_of("n11", nmax)) {
    for (n21 in range_of("n21", nmax - n11)) {
      if (n11 + n21 > nmax) next
      for (r11 in range_of("r11", n11 + 1L)) {
        for (r21 in range_of("r21", n21 + 1L)) {
          one <- tarnwick:::search_raw(
            "Jones", c(setting, 0), c(r11, r21, n11, n21),
            c(nmax, 1L, 0L, as.integer(per_size), 0L, 1L, open, as.integer(strong)),
            rows)
          if (!per_size && one$found[1L]) bests <- c(bests, one$figures[1L, "EN"])
          if (is.null(kept)) { kept <- one; next }
          for (m in seq_len(rows)) {
            if (one$found[m] && (!kept$found[m] ||
                                 one$figures[m, "EN"] <= kept$figures[m, "EN"])) {
              kept$ints[m, ] <- one$ints[m, ]
              kept$figures[m, ] <- one$figures[m, ]
              kept$found[m] <- TRUE
            }
          }
        }
      }
    }
  }
  if (per_size) {
    least <- Inf
    for (m in seq_len(rows)) {
      if (!kept$found[m]) next
      if (kept$figures[m, "EN"] < least) least <- kept$figures[m, "EN"]
      else kept$found[m] <- FALSE
    }
  }
  kept$ints[!kept$found, ] <- NA_integer_
  kept$figures[!kept$found, ] <- NA_real_
  # How many stage 1s have a best of the reported EN (one design).
  kept$ties <- if (per_size || !kept$found[1L]) NA_integer_
               else sum(bests == kept$figures[1L, "EN"])
  kept[c("ints", "figures", "found", "ties")]
}
