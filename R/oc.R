# jones_oc() and parashar_oc(): reading the design and the rates, the
# figures at one set of rates and their print. Under vectors of rates or a
# grid the call goes on to the scenarios (R/scenarios.R).

# The rates and design integers of an *_oc() call of `family` (an entry of
# the family table), read as the analyses read a design (design_input()):
# from a design object, a one-row data frame or the arguments in `env`, the
# calling function's frame. With `scenarios`, `p1` and `p2` are the true
# rates of the scenarios, vectors of rates; the design's planned rates
# (those of its search; none for integers given) come back as `planned`.
oc_arguments <- function(design, family, env, call, scenarios = FALSE) {
  rates <- c("p0", "p1", "p2")
  check_rates <- if (scenarios) {
    function(args) {
      check_null_rate(args$p0, call)
      for (k in 1:2) check_scenario_rates(args[[rates[k + 1L]]], k, call)
    }
  }
  # Every integer of a design is its own here: none is a size treated.
  args <- design_input(design, family$name, env, call, rates, check_rates,
                       treated = character())
  if (inherits(design, "tarnwick_design")) {
    if (scenarios) args$planned <- design$inputs[rates]
    args$labels <- design$labels
  }
  args
}

# An *_oc() call of `family` whose arguments are in `env`: the figures at
# one set of rates, or under the scenarios when a vector of rates or a grid
# is asked for (the rates of a design come from its search unless given).
oc_call <- function(family, design, env, grid, call) {
  check_flag(grid, "grid", call)
  # A design of another family, or no design at all, is refused by
  # oc_arguments(); one of this family whose fields were changed, here,
  # before its rates are read.
  if (inherits(design, "tarnwick_design") && is.list(design) &&
      identical(design$family, family$name)) {
    check_design_object(design, "design", call)
  }
  rate <- function(name) {
    if (!eval(call("missing", as.name(name)), env)) return(get(name, envir = env))
    if (inherits(design, "tarnwick_design") && is.list(design)) design$inputs[[name]]
  }
  scenarios <- grid || length(rate("p1")) > 1L || length(rate("p2")) > 1L
  if (scenarios) check_scenario_count(rate("p1"), rate("p2"), grid, call)
  args <- oc_arguments(design, family, env, call, scenarios)
  if (scenarios) oc_scenarios_result(family, args, grid, call) else
    oc_result(family, args, call)
}

# Runs the OC entry point for checked arguments and builds the result: the
# family, the integers given, the stage-2 sizes that follow from them (when
# not given), the rates and the figures.
oc_result <- function(family, args, call) {
  warn_rate_not_alternative(args$p0, args$p1, args$p2, call)
  ints <- lapply(args[family$given], as.integer)
  sizes <- family$stage2_sizes(ints)
  out <- native_oc(family$name, args$p0, args$p1, args$p2, c(ints, sizes))
  # The OC entry point gives PET and EN under p0, the search's criterion;
  # the course of the trial at the rates asked, subgroup 1 at p1 and
  # subgroup 2 at p2, is the scenario of those rates.
  at <- native_scenarios(family$name, c(ints, sizes), args$p1, args$p2)
  structure(c(
    list(family = family$name), ints,
    sizes[setdiff(names(sizes), family$given)],
    list(p0 = args$p0, p1 = args$p1, p2 = args$p2),
    out, strong_error(family$name, c(ints, sizes), args$p0),
    list(PET_at = at$PET, EN_at = at$EN, prob_both_at = at$prob_both,
         prob_alone_at = at$prob_alone),
    if (!is.null(args$labels)) list(labels = args$labels)
  ), class = family_class(family, "oc"))
}

# A rate of the alternative at or below p0 gives `power1` or `power2` at a
# rate no better than the null's: the figure is right but no power. Under
# the scenario grid such rates are ordinary scenarios and warn of nothing.
warn_rate_not_alternative <- function(p0, p1, p2, call) {
  warn_weak_alternative(p0, p1, p2, call, then = function(k) sprintf(
    "`power%d` is then figured at a rate no better than the null's and is no power; for the figures under chosen true rates give vectors of rates, or `grid = TRUE`",
    k))
}

# The figures of one design at one set of rates. `d` holds n11, n21, r11,
# r21, n12, n22, r1, r2, n22s and r2s.
native_oc <- function(family, p0, p1, p2, d) {
  out <- oc_raw(family, p0, p1, p2, d$n11, d$n21, d$r11, d$r21, d$n12, d$n22,
                d$r1, d$r2, d$n22s, d$r2s)
  out[c("typeI_error", "power", "power1", "power2", "PET", "EN", "prob_both",
        "prob_alone")]
}

#' @rdname jones_oc
#' @section The design: `design` is read as [jones_inference()] and
#'   [jones_interim()] read it: a design object, a row `f[[i]]` of a
#'   frontier, or a data frame of one row with the design integers as
#'   columns (as `as.data.frame()` of a design or a frontier gives).
#'   The rates of a data frame are its columns `p0`, `p1` and `p2` unless
#'   given as arguments; a scenario grid from one has no planned rates.
#' @section The print at one set of rates: The print shows the type I error,
#'   the power and its two parts, and the course of the trial twice: at the
#'   rates asked, subgroup 1 at `p1` and subgroup 2 at `p2` (the fields
#'   `PET_at`, `EN_at`, `prob_both_at`, `prob_alone_at`), and under `p0`,
#'   the search's criterion (`PET`, `EN`, `prob_both`, `prob_alone`).
#' @param x An object from [jones_oc()] or [parashar_oc()].
#' @param digits Decimal places of the probabilities.
#' @param row.names,optional As for [as.data.frame()].
#' @param ... Passed on to `format()` by `print()`; otherwise unused.
#' @export
format.tarnwick_oc <- function(x, digits = 4, labels = NULL, ...) {
  check_digits(digits, sys.call())
  labels <- subgroup_labels(x, check_labels(labels, sys.call()))
  f <- function(v) formatC(v, digits = digits, format = "f")
  design <- oc_design_lines(x)
  en <- function(v) formatC(v, digits = 2, format = "f")
  rows <- c(
    "type I error (both at p0)" = f(x$typeI_error),
    strong_error_row(x, f),
    "power" = f(x$power),
    "  subgroup 1 declared active, at p1" = f(x$power1),
    "  subgroup 2 declared active and subgroup 1 not, at (p0, p2)" = f(x$power2),
    "PET at (p1, p2)" = f(x$PET_at),
    "EN at (p1, p2)" = en(x$EN_at),
    "both go on at (p1, p2)" = f(x$prob_both_at),
    "subgroup 2 alone at (p1, p2)" = f(x$prob_alone_at),
    "PET under p0" = f(x$PET),
    "EN under p0" = en(x$EN),
    "both go on under p0" = f(x$prob_both),
    "subgroup 2 alone under p0" = f(x$prob_alone)
  )
  c(sprintf("Operating characteristics of a %s design", x$family),
    design,
    sprintf("  at p0 = %s, p1 = %s, p2 = %s", format(x$p0), format(x$p1),
            format(x$p2)),
    "",
    unlist(figure_rows(relabel(names(rows), labels), rows)),
    strwrap(relabel("(p1, p2): subgroup 1 at p1 and subgroup 2 at p2.", labels),
            width = print_width, indent = 2, exdent = 4))
}

#' @rdname jones_oc
#' @export
print.tarnwick_oc <- function(x, ...) print_lines(x, ...)

#' @rdname jones_oc
#' @export
as.data.frame.tarnwick_oc <- function(x, row.names = NULL, optional = FALSE,
                                      ...) {
  as.data.frame(unclass(x), row.names = row.names, optional = optional,
                stringsAsFactors = FALSE)
}

# The lines that show the design of an OC result or a scenario grid.
oc_design_lines <- function(x) {
  items <- function(label, names) {
    sprintf("  %s %s", label, paste(sprintf("%s = %d", names,
                                            unlist(x[names])),
                                    collapse = ", "))
  }
  line <- family_of(x$family)$totals_line
  c(items("stage 1:", c("n11", "r11", "n21", "r21")),
    items(line$label, line$names))
}
