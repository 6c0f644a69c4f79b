# The strong familywise error: the largest probability of declaring active
# a subgroup whose true rate is at most p0, over every pair of true rates.
# The type I error is that probability at one pair only, both rates at p0;
# when one subgroup truly responds, the other can be falsely declared
# active more often (in a Parashar design the branch where both go on
# judges subgroup 2 once on N2 patients, a branch rare at p0 and common
# when subgroup 1 responds).

# The design integers the native calculator reads, in its order.
strong_error_fields <- c("n11", "n21", "r11", "r21", "n12", "n22", "r1", "r2",
                         "n22s", "r2s")

# The strong familywise error of designs of `family` (a name): `d` a list
# or data frame with strong_error_fields (one value each, or columns), `p0`
# one rate or one per design. A list of `fwer_strong` and `fwer_strong_at`
# (subgroup 1's rate where it is reached, subgroup 2 at p0; on a tie, p0).
strong_error <- function(family, d, p0) {
  ints <- vapply(strong_error_fields, function(f) as.integer(d[[f]]),
                 integer(length(d[["n11"]])))
  ints <- matrix(ints, ncol = length(strong_error_fields))
  k <- nrow(ints)
  if (k == 0L) return(list(fwer_strong = double(), fwer_strong_at = double()))
  out <- .C("Dstrong_error", family = as.integer(family == "Parashar"),
            k = as.integer(k), designs = as.integer(t(ints)),
            p0 = rep_len(as.double(p0), k), value = rep(NA_real_, k),
            at = rep(NA_real_, k), NAOK = TRUE, PACKAGE = "tarnwick")
  list(fwer_strong = out$value, fwer_strong_at = out$at)
}
