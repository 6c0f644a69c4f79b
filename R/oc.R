# What jones_oc() and parashar_oc() share: collecting the design from a
# design object or from the integers given, the checks, the native call and
# the result.

# The rates and design integers of an *_oc() call of `family` (an entry of
# the family table), checked. `env` is the calling function's frame, in
# which each argument is either given or missing.
oc_arguments <- function(design, family, env, call) {
  names <- family$given
  maker <- family$maker
  given <- function(name) !eval(call("missing", as.name(name)), env)
  value <- function(name) get(name, envir = env)
  rates <- c("p0", "p1", "p2")
  if (!is.null(design)) {
    if (!inherits(design, "tarnwick_design") ||
        !identical(design$family, family$name)) {
      bad_argument("design", sprintf("NULL or a design from %s", maker),
                   design, call)
    }
    check_found(isTRUE(design$found), call)
    check_not_both(names, given, call)
    args <- design[names]
    for (r in rates) args[[r]] <- if (given(r)) value(r) else design$inputs[[r]]
  } else {
    needed <- c(rates, names)
    missing_args <- needed[!vapply(needed, given, NA)]
    if (length(missing_args)) {
      stop(errorCondition(sprintf(
        "%s missing: give `design` (from %s) or every rate and design integer (%s).",
        paste0("`", missing_args, "`", collapse = ", "), maker,
        paste(needed, collapse = ", ")),
        class = "tarnwick_bad_argument", call = call))
    }
    args <- mget(needed, envir = env)
  }
  for (r in rates) check_probability(args[[r]], r, call)
  check_design_integers(args, family, call)
}

# A design object or a row that holds no design.
check_found <- function(found, call) {
  if (!found) {
    stop(errorCondition(
      "`design` holds no design: its search found none.",
      class = "tarnwick_bad_argument", call = call))
  }
}

# The design integers come from `design` or from their own arguments, not
# both; `given` tells whether an argument was given.
check_not_both <- function(names, given, call) {
  both <- names[vapply(names, given, NA)]
  if (length(both)) {
    stop(errorCondition(sprintf(
      "Give `design` or the design integers, not both (got `design` and %s).",
      paste0("`", both, "`", collapse = ", ")),
      class = "tarnwick_bad_argument", call = call))
  }
}

# The integers a user gives of a design of `family` (a list named by them),
# checked; returns them.
check_design_integers <- function(args, family, call) {
  # Sizes and boundaries up to what the searches serve: beyond it the sums
  # of one design take minutes and cannot be stopped.
  for (n in family$given) check_served(args[[n]], n, call)
  for (name in names(family$floors)) {
    first <- family$floors[[name]]
    check_served(args[[name]], name, call, lower = args[[first]],
                 what = sprintf("%s (%d)", first, as.integer(args[[first]])))
  }
  args
}

# Runs the OC entry point for checked arguments and builds the result: the
# family, the integers given, the stage-2 sizes that follow from them (when
# not given), the rates and the figures.
oc_result <- function(family, args, call) {
  warn_weak_alternative(args$p0, args$p1, args$p2, call)
  ints <- lapply(args[family$given], as.integer)
  sizes <- family$stage2_sizes(ints)
  out <- native_oc(family$name, args$p0, args$p1, args$p2, c(ints, sizes))
  structure(c(
    list(family = family$name), ints,
    sizes[setdiff(names(sizes), family$given)],
    list(p0 = args$p0, p1 = args$p1, p2 = args$p2),
    out
  ), class = family_class(family, "oc"))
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
#' @param x An object from [jones_oc()] or [parashar_oc()].
#' @param digits Decimal places of the probabilities.
#' @param row.names,optional As for [as.data.frame()].
#' @param ... Passed on to `format()` by `print()`; otherwise unused.
#' @export
format.tarnwick_oc <- function(x, digits = 4, ...) {
  f <- function(v) formatC(v, digits = digits, format = "f")
  items <- function(label, names) {
    sprintf("  %s %s", label, paste(sprintf("%s = %d", names,
                                            unlist(x[names])),
                                    collapse = ", "))
  }
  line <- family_of(x$family)$totals_line
  design <- c(items("stage 1:", c("n11", "r11", "n21", "r21")),
              items(line$label, line$names))
  rows <- c(
    "type I error (both at p0)" = f(x$typeI_error),
    "power" = f(x$power),
    "  subgroup 1 active at p1" = f(x$power1),
    "  subgroup 2 active at p2" = f(x$power2),
    "PET under p0" = f(x$PET),
    "EN under p0" = formatC(x$EN, digits = 2, format = "f"),
    "both go on under p0" = f(x$prob_both),
    "subgroup 2 alone under p0" = f(x$prob_alone)
  )
  c(sprintf("Operating characteristics of a %s design", x$family),
    design,
    sprintf("  at p0 = %s, p1 = %s, p2 = %s", format(x$p0), format(x$p1),
            format(x$p2)),
    "",
    paste0("  ", format(names(rows)), "  ", format(rows, justify = "right")))
}

#' @rdname jones_oc
#' @export
print.tarnwick_oc <- function(x, ...) {
  cat(format(x, ...), sep = "\n")
  invisible(x)
}

#' @rdname jones_oc
#' @export
as.data.frame.tarnwick_oc <- function(x, row.names = NULL, optional = FALSE,
                                      ...) {
  as.data.frame(unclass(x), row.names = row.names, optional = optional,
                stringsAsFactors = FALSE)
}
