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

# The strong familywise error of a design object's integers `fields` (a
# named list), NA for a search that found nothing.
design_strong_error <- function(family, fields, found, p0) {
  if (!found) return(list(fwer_strong = NA_real_, fwer_strong_at = NA_real_))
  strong_error(family$name, fields, p0)
}

# The design columns of figures, in the order tables show them.
figure_columns <- c("typeI_error", "fwer_strong", "fwer_strong_at", "power",
                    "PET", "EN")

# The print lines of a found design's strong familywise error (`f` formats
# a probability): the figure and where it is reached, and one sentence when
# it exceeds alpha. A design object from before the figure existed has none.
strong_error_lines <- function(x, f) {
  if (is.null(x$fwer_strong) || is.na(x$fwer_strong)) return(NULL)
  i <- x$inputs
  rate <- formatC(x$fwer_strong_at, digits = 3, format = "f")
  line <- sprintf("  strong familywise error = %s, at subgroup rates (%s, p0 = %s)",
                  f(x$fwer_strong), rate, format(i$p0))
  if (identical(i$error, "strong")) {
    line <- c(line, '  The search kept it within alpha (error = "strong").')
  }
  if (x$fwer_strong <= i$alpha) return(line)
  who <- if (x$fwer_strong_at > i$p0) {
    sprintf("subgroup 2 is falsely declared active with probability %s when subgroup 1's true rate is %s",
            f(x$fwer_strong), rate)
  } else {
    sprintf("a subgroup is falsely declared active with probability %s when subgroup 1's true rate is %s",
            f(x$fwer_strong), rate)
  }
  c(line, strwrap(sprintf(
    "Note: the type I error holds only with both subgroups at p0; %s and subgroup 2's is p0, above alpha = %s.",
    who, format(i$alpha)), width = 72, indent = 2, exdent = 2))
}

# The scenario rows of *_oc() (`rows` from native_scenarios()) with `fwer`:
# the probability of declaring active a subgroup whose rate is at most p0.
# Both nulls true: any claim; one: that subgroup's claim; none: 0.
with_false_claims <- function(rows, p0) {
  null1 <- rows$p1 <= p0
  null2 <- rows$p2 <= p0
  rows$fwer <- ifelse(null1 & null2, rows$prob_any_active,
                      ifelse(null1, rows$prob_active1,
                             ifelse(null2, rows$prob_active2, 0)))
  rows
}

# The error rule of a search as its native entry point takes it: 1 under
# "strong", where a candidate must also keep its strong familywise error
# within alpha; 0 under "global" (the type I error at p0 only), the default
# of inputs that do not name one.
error_code <- function(error) as.integer(identical(error, "strong"))

# The checked `error` argument of a search: "global" or "strong".
check_error_rule <- function(error, call) {
  rules <- c("global", "strong")
  if (identical(error, rules)) return("global")
  if (!(is.character(error) && length(error) == 1L && !is.na(error) &&
        error %in% rules)) {
    bad_argument("error", '"global" or "strong"', error, call)
  }
  error
}

# Search inputs with the checked error rule: inputs$error is "strong" under
# the strong rule and absent under the global one, so that the inputs of a
# default search are as they always were.
with_error_rule <- function(inputs, error, call) {
  rule <- check_error_rule(error, call)
  if (rule == "strong") inputs$error <- rule
  inputs
}

# A scan's checked settings `values` with its checked error rule as the
# attribute "error" when it is "strong" (absent under "global", so that the
# settings and checkpoints of a default scan are as they always were).
scan_error_rule <- function(values, error, call) {
  if (check_error_rule(error, call) == "strong") attr(values, "error") <- "strong"
  values
}

# The error argument of each setting's search in a scan of `values`.
scan_error_argument <- function(values) {
  if (identical(attr(values, "error"), "strong")) list(error = "strong")
}

# The row of an *_oc() result's print for its strong familywise error (none
# for a result from before the figure existed).
strong_error_row <- function(x, f) {
  if (is.null(x$fwer_strong)) return(NULL)
  label <- sprintf("strong familywise error (at subgroup 1 rate %s)",
                   formatC(x$fwer_strong_at, digits = 3, format = "f"))
  stats::setNames(f(x$fwer_strong), label)
}
