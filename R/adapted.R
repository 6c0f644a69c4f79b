# The analysis of a trial that ran other than planned. A subgroup whose
# stage 2 ran with another number of patients is analysed by the
# conditional error principle on its planned path
# (src/inference/adapted_inference.h gives the method); a stage 1 of other
# sizes is analysed under the design re-planned with them.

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

# The row of a subgroup whose stage 2 of the planned path (a, lo, hi, b, s)
# ran with m_new patients. Its decision is its p-value at most the planned
# path's level, which stays its level.
adapted_row <- function(path, x1, m_new, x2, subgroup, branch, d, conf.level) {
  f <- adapted_raw(path, x1, m_new, x2, d$p0, conf.level)
  with_level(data.frame(subgroup = as.integer(subgroup), branch = branch,
                        stage = f$stage, patients = f$patients,
                        responses = f$t, active = f$active == 1L,
                        f[figure_names], stringsAsFactors = FALSE),
             path_level(path, d$p0))
}

# The sizes of each stage as planned and as run: NA for a stage the
# observed course did not run; NULL for the table of every outcome.
run_sizes_table <- function(planned, counts) {
  if (is.null(counts)) return(NULL)
  names <- c("n11", "n21", "n12", "n22", "n22s")
  ran <- c(TRUE, TRUE, c("x12", "x22", "x22s") %in% counts$course$stage2)
  run <- unlist(planned[names])
  run[names(counts$run)] <- unlist(counts$run)
  data.frame(size = names, planned = as.integer(unlist(planned[names])),
             run = ifelse(ran, as.integer(run), NA_integer_),
             stringsAsFactors = FALSE)
}

# "  sizes run: n12 = 28 (planned 25), n22 = 6" when a stage-2 size ran
# other than planned; nothing otherwise.
sizes_run_line <- function(sizes) {
  if (is.null(sizes)) return(NULL)
  ran <- sizes[!is.na(sizes$run) & sizes$size %in% c("n12", "n22", "n22s"), ]
  if (!nrow(ran) || all(ran$run == ran$planned)) return(NULL)
  paste0("  stage-2 sizes run: ", paste(ifelse(
    ran$run == ran$planned, sprintf("%s = %d", ran$size, ran$run),
    sprintf("%s = %d (planned %d)", ran$size, ran$run, ran$planned)),
    collapse = ", "))
}

# What the figures of a subgroup with a changed stage 2 are.
adapted_notes <- function(x) {
  if (is.null(x$adapted) || !any(x$adapted)) return(NULL)
  which <- paste("subgroup", which(x$adapted), collapse = " and ")
  c(strwrap(sprintf(
    "The stage 2 of %s ran with another size than planned: its p-value, decision, interval and median-unbiased estimate follow the conditional error principle (the stage-2 result's conditional p-value against the planned design's conditional error given the stage-1 count, at every level and rate). The decision is that of the interim's new boundary and keeps the design's type I error at most the planned %s. They are valid whatever chose the new size from stage 1, not when it was chosen after seeing stage-2 data; no unbiased estimate (UMVUE) is known without the rule that chose it.",
    which, formatC(x$typeI_error, digits = 4, format = "f")), indent = 2, exdent = 2), "")
}

# A stage 1 run with other sizes than planned (`n11`, `n21` given beside a
# design) has no analysis under the planned design: the design is
# re-planned with the actual stage-1 sizes as *_interim() re-plans it
# (stage1_replanned()), and the trial is analysed under the re-planned
# design, whose result records the planned and the actual sizes. NULL when
# no stage-1 size differs from the plan.
replanned_inference <- function(fun, design, family, env, call) {
  if (is.null(design)) return(NULL)
  replanned <- stage1_replanned(design, family$name, env, TRUE, call)
  if (is.null(replanned$design)) {
    # Sizes as planned: the analysis of the planned design, without them;
    # a design that is refused is refused in the user's call.
    if (is.null(replanned$sizes) &&
        any(vapply(c("n11", "n21"), function(n) !eval(call("missing", as.name(n)), env), NA))) {
      design_input(design, family$name, env, call)
      replanned <- list(design = design, sizes = NULL, planned = NULL)
    } else {
      return(NULL)
    }
  }
  keep <- c("x11", "x21", "x12", "x22", "x22s", "n12", "n22", "n22s", "conf.level")
  given <- keep[vapply(keep, function(n) !eval(call("missing", as.name(n)), env), NA)]
  args <- c(list(design = replanned$design), mget(given, envir = env))
  # Called by name with its arguments as names, so that an error names the
  # function and its arguments as a user's call would.
  frame <- list2env(args, parent = environment(replanned_inference))
  res <- eval(as.call(c(list(as.name(fun)),
                        stats::setNames(lapply(names(args), as.name), names(args)))),
              frame)
  if (!is.null(replanned$sizes)) res$stage1 <- stage1_record(replanned, TRUE)
  res
}
