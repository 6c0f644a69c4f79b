# The package's .C calls, one per entry point. Arguments go through as given
# (the callers have checked them); each returns the entry point's vectors as
# a named list.
#
# The original entry points write their design outputs only when they find
# a design; the outputs start at -1 (`unset`), as they did for their first
# callers. The R functions use the search rows instead, whose found flags
# say what was found.

unset <- -1L

djones_raw <- function(alpha, beta, p0, p1, p2, prop2, nmax, r11, r21, n11,
                       n21, EN = 0, nthreads = 1L) {
  .C("Djones",
     alpha = as.double(alpha), beta = as.double(beta), p0 = as.double(p0),
     p1 = as.double(p1), p2 = as.double(p2), prop2 = as.double(prop2),
     nmax = as.integer(nmax), r11 = as.integer(r11), r21 = as.integer(r21),
     n11 = as.integer(n11), n21 = as.integer(n21),
     n2both = unset, r1 = unset, r2 = unset,
     n22s = unset, r2s = unset,
     typeI_error = 0, power = 0, PET = 0, EN = as.double(EN),
     nthreads = as.integer(nthreads), PACKAGE = "tarnwick")
}

dparashar_raw <- function(alpha, beta, p0, p1, p2, nmax, EN = 0,
                          nthreads = 1L) {
  .C("Dparashar",
     alpha = as.double(alpha), beta = as.double(beta), p0 = as.double(p0),
     p1 = as.double(p1), p2 = as.double(p2), nmax = as.integer(nmax),
     r11 = unset, r21 = unset, n11 = unset,
     n21 = unset, r2s = unset, N2s = unset,
     r1 = unset, r2 = unset, N1 = unset, N2 = unset,
     typeI_error = 0, power = 0, PET = 0, EN = as.double(EN),
     nthreads = as.integer(nthreads), PACKAGE = "tarnwick")
}

# Both OC entry points take the stage-2 sizes of the three branches.
oc_raw <- function(family, p0, p1, p2, n11, n21, r11, r21, n12, n22, r1, r2,
                   n22s, r2s) {
  .C(family_of(family)$oc,
     p0 = as.double(p0), p1 = as.double(p1), p2 = as.double(p2),
     n11 = as.integer(n11), n21 = as.integer(n21), r11 = as.integer(r11),
     r21 = as.integer(r21), n12 = as.integer(n12), n22 = as.integer(n22),
     r1 = as.integer(r1), r2 = as.integer(r2), n22s = as.integer(n22s),
     r2s = as.integer(r2s),
     typeI_error = 0, power = 0, power1 = 0, power2 = 0, PET = 0, EN = 0,
     prob_both = 0, prob_alone = 0, PACKAGE = "tarnwick")
}

# The figures of one design under the scenarios (q1[i], q2[i]): subgroup 1
# at q1[i], subgroup 2 at q2[i]. `d` holds n11, n21, r11, r21, n12, n22, r1,
# r2, n22s and r2s.
scenarios_raw <- function(family, d, q1, q2) {
  k <- length(q1)
  out <- double(k)
  .C(family_of(family)$scenarios,
     n11 = as.integer(d$n11), n21 = as.integer(d$n21),
     r11 = as.integer(d$r11), r21 = as.integer(d$r21),
     n12 = as.integer(d$n12), n22 = as.integer(d$n22),
     r1 = as.integer(d$r1), r2 = as.integer(d$r2),
     n22s = as.integer(d$n22s), r2s = as.integer(d$r2s),
     k = as.integer(k), q1 = as.double(q1), q2 = as.double(q2),
     prob_active1 = out, prob_active2 = out, prob_active2_not1 = out,
     prob_any_active = out, PET = out, prob_both = out, prob_alone = out,
     EN = out,
     PACKAGE = "tarnwick")
}

# The search entry point of a family for the R functions. `control` is
# nmax, nthreads, the progress code, per_size, part and parts; the search
# writes `rows` rows: the design integers with the stage-2 sizes and Nmax
# (a matrix with those column names), the figures, the keys and whether a
# design was kept.
search_raw <- function(family, setting, stage1, control, rows) {
  f <- family_of(family)
  columns <- c(f$integers, "n12", "n22", "n22s", "Nmax")
  out <- do.call(.C, c(
    list(f$run, setting = as.double(setting)),
    if (length(f$stage1)) list(stage1 = as.integer(stage1)),
    list(control = as.integer(control),
         ints = integer(rows * length(columns)), figures = double(rows * 4L),
         keys = double(rows * 2L), found = integer(rows),
         rows = as.integer(rows), PACKAGE = "tarnwick")))
  search_rows(out, rows, columns)
}

# The rows of a search entry point's vectors, as matrices.
search_rows <- function(out, rows, columns) {
  list(ints = matrix(out$ints, nrow = rows, ncol = length(columns), byrow = TRUE,
                     dimnames = list(NULL, columns)),
       figures = matrix(out$figures, nrow = rows, ncol = 4L, byrow = TRUE,
                        dimnames = list(NULL, c("typeI_error", "power", "PET", "EN"))),
       keys = matrix(out$keys, nrow = rows, ncol = 2L, byrow = TRUE),
       found = out$found == 1L)
}

# The parts of one split search (each what search_raw() gave) merged by the
# native rule the search applies under its lock; with `per_size` the rows
# that beat no smaller largest total are then dropped, as one search drops
# them.
merge_raw <- function(parts, per_size) {
  first <- parts[[1L]]
  rows <- nrow(first$ints)
  columns <- colnames(first$ints)
  stacked <- function(name) unlist(lapply(parts, function(p) t(p[[name]])))
  out <- .C("Dmerge_parts", parts = length(parts), per_size = as.integer(per_size),
            rows = as.integer(rows), nints = length(columns) - 4L,
            ints = as.integer(stacked("ints")), figures = as.double(stacked("figures")),
            keys = as.double(stacked("keys")),
            found = as.integer(unlist(lapply(parts, `[[`, "found"))),
            PACKAGE = "tarnwick")
  keep <- function(v, width) v[seq_len(rows * width)]
  search_rows(list(ints = keep(out$ints, length(columns)),
                   figures = keep(out$figures, 4L), keys = keep(out$keys, 2L),
                   found = keep(out$found, 1L)), rows, columns)
}

# The analysis of one subgroup's path: `path` holds a, lo, hi, b, s (see
# src/inference/stagewise_inference.h). Without `stage` and `t`, every
# outcome of the path, least extreme first; with them, those outcomes. A
# data frame of the figures; NaN estimates (an outcome with no patients)
# come back as NA.
inference_raw <- function(path, p0, conf_level, stage = NULL, t = NULL) {
  every <- is.null(stage)
  # A path has at most a + b + 1 outcomes.
  rows <- if (every) path[1] + path[4] + 1L else length(stage)
  out <- .C("Dinference",
            path = as.integer(path), p0 = as.double(p0),
            conf_level = as.double(conf_level), every = as.integer(every),
            count = as.integer(rows),
            stage = if (every) integer(rows) else as.integer(stage),
            t = if (every) integer(rows) else as.integer(t),
            patients = integer(rows), active = integer(rows),
            p_value = double(rows), mle = double(rows), umvue = double(rows),
            median_unbiased = double(rows), conf_low = double(rows),
            conf_high = double(rows), PACKAGE = "tarnwick")
  keep <- seq_len(out$count)
  columns <- c("stage", "t", "patients", "active", "p_value", "mle", "umvue",
               "median_unbiased", "conf_low", "conf_high")
  table <- as.data.frame(lapply(out[columns], function(v) {
    v <- v[keep]
    if (is.double(v)) v[is.nan(v)] <- NA_real_
    v
  }))
  table
}
