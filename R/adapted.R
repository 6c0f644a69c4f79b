# The analysis of one subgroup whose stage 2 ran with another number of
# patients than planned, by the conditional error principle on its planned
# path: src/inference/adapted_inference.h gives the method.

# The figures of runs of a planned `path` (a, lo, hi, b, s as for
# inference_raw()): stage-1 counts x1 (in the continue region), stage-2
# sizes m_new and responses x2, vectors of one length. A data frame as
# inference_raw() gives; umvue is NA (no unbiased estimate is known
# without the rule that chose m_new).
adapted_raw <- function(path, x1, m_new, x2, p0, conf_level) {
  rows <- length(x1)
  out <- .C("Dadapted_inference",
            path = as.integer(path), p0 = as.double(p0),
            conf_level = as.double(conf_level), count = as.integer(rows),
            x1 = as.integer(x1), m = as.integer(m_new), x2 = as.integer(x2),
            stage = integer(rows), t = integer(rows), patients = integer(rows),
            active = integer(rows), p_value = double(rows), mle = double(rows),
            umvue = double(rows), median_unbiased = double(rows),
            conf_low = double(rows), conf_high = double(rows),
            PACKAGE = "tarnwick")
  columns <- c("stage", "t", "patients", "active", "p_value", "mle", "umvue",
               "median_unbiased", "conf_low", "conf_high")
  as.data.frame(lapply(out[columns], function(v) {
    if (is.double(v)) v[is.nan(v)] <- NA_real_
    v
  }))
}
