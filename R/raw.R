# The package's .C calls, one per entry point. Arguments go through as given
# (the callers have checked them); each returns the entry point's vectors as
# a named list.
#
# The searches write their design outputs only when they accept a design,
# so the outputs start at -1, a value no accepted design has: a search that
# found nothing hands them back unchanged.

not_written <- -1L

djones_raw <- function(alpha, beta, p0, p1, p2, prop2, nmax, r11, r21, n11,
                       n21, EN = 0, nthreads = 1L) {
  .C("Djones",
     alpha = as.double(alpha), beta = as.double(beta), p0 = as.double(p0),
     p1 = as.double(p1), p2 = as.double(p2), prop2 = as.double(prop2),
     nmax = as.integer(nmax), r11 = as.integer(r11), r21 = as.integer(r21),
     n11 = as.integer(n11), n21 = as.integer(n21),
     n2both = not_written, r1 = not_written, r2 = not_written,
     n22s = not_written, r2s = not_written,
     typeI_error = 0, power = 0, PET = 0, EN = as.double(EN),
     nthreads = as.integer(nthreads), PACKAGE = "tarnwick")
}

dparashar_raw <- function(alpha, beta, p0, p1, p2, nmax, EN = 0,
                          nthreads = 1L) {
  .C("Dparashar",
     alpha = as.double(alpha), beta = as.double(beta), p0 = as.double(p0),
     p1 = as.double(p1), p2 = as.double(p2), nmax = as.integer(nmax),
     r11 = not_written, r21 = not_written, n11 = not_written,
     n21 = not_written, r2s = not_written, N2s = not_written,
     r1 = not_written, r2 = not_written, N1 = not_written, N2 = not_written,
     typeI_error = 0, power = 0, PET = 0, EN = as.double(EN),
     nthreads = as.integer(nthreads), PACKAGE = "tarnwick")
}

# Both OC entry points take the stage-2 sizes of the three branches.
oc_raw <- function(family, p0, p1, p2, n11, n21, r11, r21, n12, n22, r1, r2,
                   n22s, r2s) {
  entry <- switch(family, Jones = "Djones_oc", Parashar = "Dparashar_oc")
  .C(entry,
     p0 = as.double(p0), p1 = as.double(p1), p2 = as.double(p2),
     n11 = as.integer(n11), n21 = as.integer(n21), r11 = as.integer(r11),
     r21 = as.integer(r21), n12 = as.integer(n12), n22 = as.integer(n22),
     r1 = as.integer(r1), r2 = as.integer(r2), n22s = as.integer(n22s),
     r2s = as.integer(r2s),
     typeI_error = 0, power = 0, power1 = 0, power2 = 0, PET = 0, EN = 0,
     prob_both = 0, prob_alone = 0, PACKAGE = "tarnwick")
}

# The search entry points of the R functions. `control` is nmax, nthreads,
# the progress code, per_size, part and parts; the search writes `rows`
# rows of design integers (`nints` each), figures, keys and found flags.
search_raw <- function(family, setting, stage1, control, rows) {
  nints <- if (family == "Jones") 5L else 10L
  common <- list(
    control = as.integer(control),
    ints = integer(rows * nints), figures = double(rows * 4L),
    keys = double(rows * 2L), found = integer(rows), rows = as.integer(rows)
  )
  out <- if (family == "Jones") {
    do.call(.C, c(list("Djones_search", setting = as.double(setting),
                       stage1 = as.integer(stage1)), common,
                  list(PACKAGE = "tarnwick")))
  } else {
    do.call(.C, c(list("Dparashar_search", setting = as.double(setting)),
                  common, list(PACKAGE = "tarnwick")))
  }
  list(ints = matrix(out$ints, nrow = rows, ncol = nints, byrow = TRUE),
       figures = matrix(out$figures, nrow = rows, ncol = 4L, byrow = TRUE,
                        dimnames = list(NULL, c("typeI_error", "power", "PET", "EN"))),
       keys = matrix(out$keys, nrow = rows, ncol = 2L, byrow = TRUE),
       found = out$found == 1L)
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
