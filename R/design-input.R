# Reading a design for the analysis and the interim: a design object, a
# row of a frontier or data frame of one row, or p0 and the design
# integers as arguments, checked and brought to one vocabulary (the
# stage-2 sizes and the Jones names of the boundaries).

interim_size_names <- c("n12", "n22", "n22s")

# p0 and the design integers of `family` (a name), checked, from a design
# object, a one-row data frame or the arguments in the caller's frame
# `env`: the one reading of a design for the analysis and the interim (and
# for any function that takes a design or its integers). Beside a design,
# a stage-2 or stage-1 size given is a size actually treated, not a design
# integer, so inference_design() sees a frame in which only the design's
# own arguments are given.
design_input <- function(design, family, env, call) {
  names <- family_of(family)$given
  args <- c("p0", names)
  given <- args[vapply(args, function(n) !eval(call("missing", as.name(n)), env), NA)]
  if (!is.null(design)) given <- setdiff(given, c(interim_size_names, "n11", "n21"))
  frame <- function() environment()
  formals(frame) <- stats::setNames(rep(list(quote(expr = )), length(args)), args)
  inference_design(design, family_of(family),
                   do.call(frame, mget(given, envir = env)), call)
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

# The stage-2 sizes given in the caller's frame `env`, NULL where missing.
given_sizes <- function(env) {
  lapply(stats::setNames(interim_size_names, interim_size_names), function(n) {
    if (!eval(call("missing", as.name(n)), env)) get(n, envir = env)
  })
}

# p0 and the design integers, checked, from a design object, a one-row data
# frame or the arguments in `env` (the caller's frame).
inference_design <- function(design, family, env, call) {
  names <- family$given
  maker <- family$maker
  given <- function(name) !eval(call("missing", as.name(name)), env)
  value <- function(name) get(name, envir = env)
  sources <- sprintf(
    "NULL, a design from %s or a frontier row f[[i]], or a data frame of one row with the design integers",
    maker)
  if (is.null(design)) {
    needed <- c("p0", names)
    missing_args <- needed[!vapply(needed, given, NA)]
    if (length(missing_args)) {
      stop(errorCondition(sprintf(
        "%s missing: give `design` (from %s, or a row of a frontier) or p0 and every design integer (%s).",
        paste0("`", missing_args, "`", collapse = ", "), maker,
        paste(names, collapse = ", ")),
        class = "tarnwick_bad_argument", call = call))
    }
    args <- mget(needed, envir = env)
  } else if (inherits(design, "tarnwick_design")) {
    if (!identical(design$family, family$name)) {
      bad_argument("design", sources, design, call)
    }
    check_found(isTRUE(design$found), call)
    check_design_record(design, maker, call)
    check_not_both(names, given, call)
    args <- design[names]
    args$p0 <- if (given("p0")) value("p0") else design$inputs$p0
  } else if (is.data.frame(design)) {
    args <- design_of_data_frame(design, family, names, call)
    check_not_both(names, given, call)
    if (given("p0")) {
      args$p0 <- value("p0")
    } else if (is.null(args$p0)) {
      stop(errorCondition(
        "`p0` missing: the data frame `design` has no column p0, so give it.",
        class = "tarnwick_bad_argument", call = call))
    }
  } else {
    bad_argument("design", sources, design, call)
  }
  check_probability(args$p0, "p0", call)
  ints <- lapply(check_design_integers(args[names], family, call), as.integer)
  # Every family's design in one vocabulary: stage-2 sizes and the Jones
  # names of the boundaries.
  sizes <- family$stage2_sizes(ints)
  c(ints[setdiff(names, names(sizes))], sizes, list(p0 = as.double(args$p0)))
}

# The design integers (and p0, when a column) of a one-row data frame.
design_of_data_frame <- function(design, family, names, call) {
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
  columns <- c(names, if ("p0" %in% names(design)) "p0")
  args <- lapply(stats::setNames(columns, columns), function(n) design[[n]])
  # A factor or list column is refused by the checks, not converted.
  lapply(args, function(v) if (is.list(v)) v[[1L]] else v)
}

