# Reading a design for the analysis and the interim: a design object, a
# row of a frontier or data frame of one row, or p0 and the design
# integers as arguments, checked and brought to one vocabulary (the
# stage-2 sizes and the Jones names of the boundaries).

interim_size_names <- c("n12", "n22", "n22s")

# The rates and design integers of `family` (a name), checked, from a
# design object, a one-row data frame or the arguments in the caller's frame
# `env`: the one reading of a design for the figures, the analysis and the
# interim. `rates` are the rates the caller takes (p0 alone for the
# analysis and the interim; p0, p1 and p2 for the figures), each given or
# else the design's (its search's, or the data frame's column);
# `check_rates` checks them (by default each a probability). Beside a
# design, a size named in `treated` that is given is a size actually
# treated, not a design integer, so inference_design() sees a frame in
# which only the design's own arguments are given; the figures treat none.
design_input <- function(design, family, env, call, rates = "p0",
                         check_rates = NULL,
                         treated = c(interim_size_names, "n11", "n21")) {
  names <- family_of(family)$given
  args <- c(rates, names)
  given <- args[vapply(args, function(n) !eval(call("missing", as.name(n)), env), NA)]
  if (!is.null(design)) given <- setdiff(given, treated)
  frame <- function() environment()
  formals(frame) <- stats::setNames(rep(list(quote(expr = )), length(args)), args)
  inference_design(design, family_of(family),
                   do.call(frame, mget(given, envir = env)), call, rates,
                   check_rates)
}

# A design altered by hand may have lost the record of its search, which
# gives its rates and its re-planning.
check_design_record <- function(design, maker, call) {
  if (!is.list(design$inputs) || is.data.frame(design$inputs)) {
    stop(errorCondition(sprintf(
      "`design` must be a design as %s returns it, whose `inputs` is the list of its search's arguments; got one whose `inputs` is %s.",
      maker, describe_value(design$inputs)),
      class = "tarnwick_bad_argument", call = call, argument = "design"))
  }
}

# The stage-2 sizes given in the frame `env` of an analysis or interim of
# `family`: sizes actually run beside a design or design integers as
# arguments. Where the family's own integers hold the stage-2 sizes
# (Jones), sizes given without a design are those integers, and none is a
# size run. NULL for a size not given.
sizes_given <- function(family, design, env) {
  if (is.null(design) && all(interim_size_names %in% family$given)) {
    return(list())
  }
  lapply(stats::setNames(interim_size_names, interim_size_names), function(n) {
    if (!eval(call("missing", as.name(n)), env)) get(n, envir = env)
  })
}

# The rates and the design integers, checked, from a design object, a
# one-row data frame or the arguments in `env` (the caller's frame). The
# figures and the analyses word a wrong `design` and missing integers each
# as their own help does: the figures name every rate they need.
inference_design <- function(design, family, env, call, rates = "p0",
                             check_rates = NULL) {
  names <- family$given
  maker <- family$maker
  given <- function(name) !eval(call("missing", as.name(name)), env)
  value <- function(name) get(name, envir = env)
  figures <- length(rates) > 1L
  sources <- sprintf(if (figures) {
    "NULL or a design from %s (or a frontier row f[[i]]), or a data frame of one row with the design integers"
  } else {
    "NULL, a design from %s or a frontier row f[[i]], or a data frame of one row with the design integers"
  }, maker)
  if (is.null(design)) {
    needed <- c(rates, names)
    missing_args <- needed[!vapply(needed, given, NA)]
    if (length(missing_args)) {
      stop(errorCondition(sprintf(
        "%s missing: give %s.", paste0("`", missing_args, "`", collapse = ", "),
        if (figures) {
          sprintf("`design` (from %s) or every rate and design integer (%s)",
                  maker, paste(needed, collapse = ", "))
        } else {
          sprintf("`design` (from %s, or a row of a frontier) or p0 and every design integer (%s)",
                  maker, paste(names, collapse = ", "))
        }), class = "tarnwick_bad_argument", call = call))
    }
    args <- mget(needed, envir = env)
  } else if (inherits(design, "tarnwick_design")) {
    if (!is.list(design) || !identical(design$family, family$name)) {
      bad_argument("design", sources, design, call)
    }
    check_found(isTRUE(design$found), call)
    check_design_record(design, maker, call)
    check_design_object(design, "design", call)
    check_not_both(names, given, call)
    args <- design[names]
    for (r in rates) args[[r]] <- if (given(r)) value(r) else design$inputs[[r]]
  } else if (is.data.frame(design)) {
    args <- design_of_data_frame(design, family, c(names, rates), call)
    check_not_both(names, given, call)
    for (r in rates) {
      if (given(r)) {
        args[[r]] <- value(r)
      } else if (is.null(args[[r]])) {
        stop(errorCondition(sprintf(
          "`%s` missing: the data frame `design` has no column %s, so give it.",
          r, r), class = "tarnwick_bad_argument", call = call))
      }
    }
  } else {
    bad_argument("design", sources, design, call)
  }
  if (is.null(check_rates)) {
    for (r in rates) check_probability(args[[r]], r, call)
  } else {
    check_rates(args)
  }
  ints <- lapply(check_design_integers(args[names], family, call), as.integer)
  # Every family's design in one vocabulary: stage-2 sizes and the Jones
  # names of the boundaries.
  sizes <- family$stage2_sizes(ints)
  c(ints[setdiff(names, names(sizes))], sizes, lapply(args[rates], as.double))
}

# The design integers (and the rates among `wanted`, when columns) of a
# one-row data frame.
design_of_data_frame <- function(design, family, wanted, call) {
  names <- family$given
  fail <- function(text) {
    stop(errorCondition(text, class = "tarnwick_bad_argument", call = call))
  }
  if (nrow(design) != 1L) {
    fail(sprintf("`design` must be a data frame of one row (one design); got %d rows.",
                 nrow(design)))
  }
  if ("family" %in% names(design) &&
      !identical(as.character(design$family), family$name)) {
    fail(sprintf("`design` must be a row of a %s design; got one of family %s.",
                 family$name, describe_value(as.character(design$family))))
  }
  if ("found" %in% names(design)) check_found(isTRUE(design$found), call)
  absent <- setdiff(names, names(design))
  if (length(absent)) {
    fail(sprintf("`design` must have a column for each design integer (%s); got a data frame without %s.",
                 paste(names, collapse = ", "), paste(absent, collapse = ", ")))
  }
  columns <- intersect(wanted, names(design))
  args <- lapply(stats::setNames(columns, columns), function(n) design[[n]])
  # A factor or list column is refused by the checks, not converted.
  lapply(args, function(v) if (is.list(v)) v[[1L]] else v)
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
