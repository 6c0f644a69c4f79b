# A stage 1 run with other sizes than planned: the design re-planned with
# the actual sizes, which the interim and the analysis share, or the
# planned boundaries kept with them (replan = FALSE), and what the result
# records of it.

# Stage 1 run with other sizes than planned (`n11`, `n21` given beside a
# design): the planned design's ordering and error no longer apply. With
# `replan` the family's search runs again with those sizes fixed through
# its limits, keeping the planned alpha, beta, rates, nmax, criterion and
# any other limits, so the design that decides is one of the actual
# stage 1; it sees the sizes only, never the responses. Returns `sizes`
# (the actual stage-1 sizes that differ, NULL for none), `design` (the
# re-planned design, NULL without one) and the planned design.
stage1_replanned <- function(design, family, env, replan, call) {
  none <- list(sizes = NULL, design = NULL)
  # Without a design, or with one that found nothing or is of the other
  # family (both refused later, as without a stage 1 of other sizes), there
  # is no plan to change.
  if (is.null(design)) return(none)
  if (inherits(design, "tarnwick_design")) {
    if (!is.list(design) || !isTRUE(design$found) ||
        !identical(design$family, family)) {
      return(none)
    }
    # The re-planning reads the record of the design's search.
    check_design_record(design, family_of(family)$maker, call)
    check_design_object(design, "design", call)
  }
  given <- function(n) !eval(call("missing", as.name(n)), env)
  names <- c("n11", "n21")
  actual <- list()
  for (n in names[vapply(names, given, NA)]) {
    actual[[n]] <- check_served(get(n, envir = env), n, call, lower = 1)
  }
  if (!(isTRUE(replan) || isFALSE(replan))) {
    bad_argument("replan", "TRUE (re-plan with the actual stage-1 sizes) or FALSE (keep the planned boundaries)",
                 replan, call)
  }
  planned <- if (inherits(design, "tarnwick_design")) design[names] else
    if (is.data.frame(design)) lapply(design[intersect(names, names(design))],
                                      function(v) if (is.list(v)) v[[1L]] else v)
  # A planned size that is no size (refused later) is not the actual one.
  changed <- Filter(function(n) {
    !(is_served(planned[[n]]) && identical(as.integer(planned[[n]]), actual[[n]]))
  }, names(actual))
  if (!length(changed)) return(none)
  sizes <- actual[changed]
  if (!replan) return(list(sizes = sizes, design = NULL, planned = planned))
  if (!inherits(design, "tarnwick_design")) {
    bad_argument(changed[1L], sprintf(
      "the planned size (%s) with a design that is not a search's result: re-planning needs the alpha, beta and rates of a design from %s, or give replan = FALSE",
      paste(sprintf("%s = %s", names(planned), vapply(planned, describe_value, "")),
            collapse = ", "),
      family_of(family)$maker), sizes[[1L]], call)
  }
  list(sizes = sizes, planned = planned,
       design = replan_design(family, design, utils::modifyList(design[names], sizes), call))
}

# The family's search again with the stage-1 sizes `stage1` fixed (its
# progress shown when `progress`: the planner runs it in the background).
replan_design <- function(family, design, stage1, call, progress = FALSE) {
  inputs <- design$inputs
  # A design saved on a larger machine may record more threads than this one
  # serves; the design found does not depend on the thread count, so the
  # search runs on as many as this machine allows.
  threads <- inputs$nthreads
  if (is.numeric(threads) && length(threads) == 1L && !is.na(threads)) {
    inputs$nthreads <- min(threads, most_threads())
  }
  # The stage-1 sizes are checked, so an argument the search refuses came
  # from the design's record of its search, which was changed.
  new <- tryCatch(family_of(family)$replan(inputs, stage1, progress),
                  tarnwick_bad_argument = function(e) {
    bad_argument("design", sprintf(
      "a design as %s returns it, whose `inputs` its search takes again (it refuses them: %s)",
      family_of(family)$maker, sub("[.]$", "", conditionMessage(e))),
      design, call)
  })
  if (!isTRUE(new$found)) {
    stop(errorCondition(sprintf(
      "No %s design with stage 1 of n11 = %d and n21 = %d meets alpha = %s and beta = %s within nmax = %d: give replan = FALSE to keep the planned boundaries (whose error and power then no longer hold exactly).",
      family, stage1$n11, stage1$n21, format(inputs$alpha), format(inputs$beta),
      inputs$nmax), class = "tarnwick_no_design", call = call))
  }
  new
}

# Stage 1 of the actual sizes with the planned boundaries and stage-2
# sizes (replan = FALSE): the totals follow.
run_stage1 <- function(d, family, sizes) {
  if (is.null(sizes)) return(d)
  d[names(sizes)] <- sizes
  family_of(family)$with_totals(d)
}

# What the result says of a stage 1 run with other sizes.
stage1_record <- function(replanned, replan) {
  list(planned = lapply(replanned$planned, as.integer),
       actual = utils::modifyList(lapply(replanned$planned, as.integer), replanned$sizes),
       replanned = replan,
       design = replanned$design)
}

# The warning of a stage 1 of other sizes analysed with the planned
# boundaries kept (replan = FALSE), and the result's record of it.
stage1_note <- function(result, replanned) {
  if (is.null(replanned$sizes)) return(result)
  result$stage1 <- stage1_record(replanned, FALSE)
  warning(warningCondition(sprintf(
    "Stage 1 ran with %s: the planned boundaries are kept (replan = FALSE), so the planned type I error and power no longer hold exactly.",
    stage1_changed_sizes(result$stage1)), class = "tarnwick_stage1_changed"))
  result
}

# "n11 = 5 (planned 4)": the stage-1 sizes of a record that ran other than
# planned.
stage1_changed_sizes <- function(stage1) {
  changed <- names(stage1$actual)[unlist(stage1$actual) != unlist(stage1$planned)]
  paste(sprintf("%s = %d (planned %d)", changed,
                unlist(stage1$actual[changed]),
                unlist(stage1$planned[changed])), collapse = ", ")
}

# What a report says of a stage 1 of other sizes: re-planned, and then
# `replanned_use` says what the report gives of the re-planned design, or
# with the planned boundaries kept.
stage1_lines <- function(stage1, replanned_use) {
  if (is.null(stage1)) return(NULL)
  sizes <- stage1_changed_sizes(stage1)
  text <- if (stage1$replanned) {
    sprintf("Stage 1 ran with %s: the design was re-planned with these sizes fixed, keeping the planned alpha, beta, rates and criterion (the responses were not used), and %s.",
            sizes, replanned_use)
  } else {
    sprintf("Stage 1 ran with %s, with the planned boundaries and stage-2 sizes kept (replan = FALSE): the planned type I error and power no longer hold exactly.",
            sizes)
  }
  strwrap(text, indent = 2, exdent = 2)
}
