# Argument checks of the exported functions. The native code validates
# nothing, so every argument passes through one of these before a .C call.
# An error names the argument, says what it must be and shows what was
# given; it is reported against the user's call (`call`), not against the
# checking helper.

describe_value <- function(x) {
  if (is.null(x)) return("NULL")
  # An object of a class is named by it: its own format() may refuse it
  # (a design object whose fields are not a design's).
  if (!is.atomic(x) || (is.object(x) && !is.factor(x))) {
    return(sprintf("an object of class \"%s\"", class(x)[1L]))
  }
  # A factor is stored as the integer code of its level: shown as a number
  # it would read as a value that was never given.
  if (is.factor(x)) {
    if (length(x) != 1L) return(sprintf("a factor of length %d", length(x)))
    return(sprintf("a factor with label %s",
                   if (is.na(x)) "NA" else
                     encodeString(as.character(x), quote = "\"")))
  }
  if (length(x) != 1L) return(sprintf("a vector of length %d", length(x)))
  if (is.character(x)) return(encodeString(x, quote = "\""))
  if (is.na(x)) return(if (is.numeric(x) && is.nan(x)) "NaN" else "NA")
  if (is.logical(x) || is.complex(x)) {
    return(sprintf("%s (of type %s)", format(x), typeof(x)))
  }
  # 15 digits show most values as typed; a value they would round to
  # another (50.00000000000001 to "50") gets all 17, so that the message
  # shows why it was refused.
  shown <- format(x, digits = 15)
  if (is.numeric(x) && is.finite(x) && as.numeric(shown) != x) {
    shown <- format(x, digits = 17)
  }
  shown
}

# The condition records the argument's name as `argument` and what is wrong
# with it, the message without the name, as `complaint`, so that a caller
# that knows the argument by another name (a scan's column) can say so.
bad_argument <- function(name, must, x, call) {
  complaint <- sprintf("must be %s; got %s.", must, describe_value(x))
  stop(errorCondition(
    sprintf("`%s` %s", name, complaint),
    class = "tarnwick_bad_argument", call = call, argument = name,
    complaint = complaint
  ))
}

# "settings row 2" or "settings rows 2, 3": where in a scan's settings.
settings_rows <- function(rows) {
  sprintf("settings row%s %s", if (length(rows) > 1L) "s" else "",
          paste(rows, collapse = ", "))
}

is_single_number <- function(x) {
  is.numeric(x) && !is.factor(x) && length(x) == 1L && !is.na(x)
}

# Whether x is one probability in [0, 1], or in (0, 1) when `open`.
is_probability <- function(x, open = FALSE) {
  is_single_number(x) && (if (open) x > 0 && x < 1 else x >= 0 && x <= 1)
}

# A probability in [0, 1], or in (0, 1) when `open`.
check_probability <- function(x, name, call, open = FALSE) {
  if (!is_probability(x, open)) {
    bad_argument(name, if (open) "a single number in (0, 1)" else
      "a single number in [0, 1]", x, call)
  }
  invisible(as.double(x))
}

# A whole number from `lower` up to the largest R integer, so that .C can
# pass it as an int.
check_whole <- function(x, name, call, lower = 0, what = NULL) {
  ok <- is_single_number(x) && is.finite(x) && x == trunc(x) &&
    x >= lower && x <= .Machine$integer.max
  if (!ok) {
    if (is.null(what)) what <- format(lower)
    # The integer ceiling is named only to a value that passes the rest.
    above <- is_single_number(x) && is.finite(x) && x == trunc(x) &&
      x > .Machine$integer.max
    bad_argument(name, if (above) {
      sprintf("a whole number from %s to %d, the largest R integer", what,
              .Machine$integer.max)
    } else {
      sprintf("a whole number >= %s", what)
    }, x, call)
  }
  invisible(as.integer(x))
}

# The largest nmax, stage-1 size and stage-1 boundary the searches serve:
# their tables grow with its square, and a search of that size already runs
# for minutes. It and the thread ceiling are the library's own, which its
# entry point Dlimits gives; they are written here as well because help
# texts and messages are made from them when the package is built, before
# the library is loaded, and a test holds the two equal.
largest_nmax <- 1000L

# The most threads the search frame starts, whatever is asked.
thread_ceiling <- 1024L

# Whether x is one whole number from `lower` to largest_nmax.
is_served <- function(x, lower = 0) {
  is_single_number(x) && is.finite(x) && x == trunc(x) && x >= lower &&
    x <= largest_nmax
}

# A whole number from `lower` (0 unless given; `what` says where a lower
# bound that is another argument comes from) to largest_nmax.
check_served <- function(x, name, call, lower = 0, what = NULL) {
  if (!is_served(x, lower)) {
    if (is.null(what)) what <- format(lower)
    bad_argument(name, sprintf(
      "a whole number from %s to %d, the largest the searches serve", what,
      largest_nmax
    ), x, call)
  }
  invisible(as.integer(x))
}

# The most threads one search may ask for: four times the logical CPUs of
# the machine (at least 1), at most thread_ceiling, the frame's own. A count
# beyond it gains nothing and is taken for a slip (nthreads = 1e9 would
# start the ceiling's threads on any machine). It depends on neither options nor a
# worker's share of the cores, so that an explicit count that works in a
# session works in a worker on the same machine too.
# Counted once per session: on Linux detectCores() runs a shell pipeline,
# which would cost every search some milliseconds. A forked child inherits
# the count of its machine; a worker elsewhere loads the package afresh.
most_threads <- function() {
  if (is.null(machine$most_threads)) {
    cpus <- suppressWarnings(parallel::detectCores())
    if (is.na(cpus) || cpus < 1) cpus <- 1
    machine$most_threads <- as.integer(min(thread_ceiling, 4 * cpus))
  }
  machine$most_threads
}
machine <- new.env(parent = emptyenv())

# A thread count from 1 to most_threads().
check_threads <- function(x, name, call) {
  limit <- most_threads()
  ok <- is_single_number(x) && is.finite(x) && x == trunc(x) && x >= 1 &&
    x <= limit
  if (!ok) {
    bad_argument(name, sprintf(
      "a whole number from 1 to %d (4 times the logical CPUs of this machine, at most %d)",
      limit, thread_ceiling
    ), x, call)
  }
  invisible(as.integer(x))
}

# The number of parts of a split search, from 1 to nmax + 1: the outer
# indices of a Jones search, which no part can split further (a Parashar
# search has more). Each part is a future with its own result of nmax + 1
# rows, so a count far beyond that took gigabytes for nothing.
check_parts <- function(x, nmax, call) {
  limit <- as.double(nmax) + 1
  ok <- is_single_number(x) && is.finite(x) && x == trunc(x) && x >= 1 &&
    x <= limit
  if (!ok) {
    bad_argument("parts", sprintf("a whole number from 1 to nmax + 1 = %d",
                                  as.integer(limit)), x, call)
  }
  invisible(as.integer(x))
}

# TRUE or FALSE.
check_flag <- function(x, name, call) {
  if (!(is.logical(x) && length(x) == 1L && !is.na(x))) {
    bad_argument(name, "TRUE or FALSE", x, call)
  }
  invisible(x)
}

# The optional bound on the expected sample size: NULL for none.
check_bound <- function(x, name, call) {
  if (is.null(x)) return(invisible(NULL))
  if (!(is_single_number(x) && is.finite(x) && x > 0)) {
    bad_argument(name, "NULL (no bound) or a single finite number > 0", x, call)
  }
  invisible(as.double(x))
}

# The one check of a setting, for the searches, the scans (every row before
# any search) and the app (each field alone): every value of `values` (a
# named list) that is a setting of `family` or the bound `EN`, checked in
# the order of the search's arguments, the first bad one refused with an
# error that names it, each by its kind (setting_kinds, R/families.R).
# Returns the checked values in that order, as the search keeps them.
check_setting <- function(family, values, call) {
  names <- intersect(c(family_of(family)$setting, "EN"), names(values))
  checked <- list()
  for (name in names) {
    x <- values[[name]]
    checked[name] <- list(switch(setting_kinds[[name]],
      open = { check_probability(x, name, call, open = TRUE); x },
      rate = { check_probability(x, name, call); x },
      served = check_served(x, name, call),
      bound = { bound <- check_bound(x, name, call)
                if (is.null(bound)) NA_real_ else bound }))
  }
  checked
}

# The arguments of a search of `family`: its setting (`values`, a named
# list with `EN`), checked by check_setting(), then the thread count, the
# progress flag, the parts and the limits; the alternative rates are then
# warned about when weak. Returns the inputs a design records: the setting,
# nthreads and, when given, the checked limits (see check_limits()).
search_inputs <- function(family, values, nthreads, progress, parts, call,
                          limits = NULL, fixed = character()) {
  inputs <- tryCatch(check_setting(family, values, call),
                     tarnwick_bad_argument = function(e) {
                       stop(with_vector_advice(e, family, values))
                     })
  check_threads(nthreads, "nthreads", call)
  check_flag(progress, "progress", call)
  check_parts(parts, inputs$nmax, call)
  limits <- check_limits(family, limits, call, fixed)
  warn_weak_alternative(values$p0, values$p1, values$p2, call)
  warn_large_risks(inputs$alpha, inputs$beta, call)
  c(inputs, list(nthreads = as.integer(nthreads)),
    if (!is.null(limits)) list(limits = limits))
}

# An alpha or beta of a half or more is rarely meant: beta = 0.9 asks for a
# power of 0.1, and the search then gladly returns a tiny design. Said in
# words, so that a power typed for beta shows. With `rows`, alpha and beta
# are the columns of a scan's settings and one warning per risk lists the
# rows where it is large. The warning records the risk's name as `argument`.
warn_large_risks <- function(alpha, beta, call, rows = FALSE) {
  risks <- list(beta = beta, alpha = alpha)
  for (name in names(risks)) {
    value <- risks[[name]]
    large <- which(value >= 0.5)
    if (!length(large)) next
    message <- if (rows) {
      sprintf("%s: `%s` is 0.5 or more, %s.", settings_rows(large), name,
              if (name == "beta") {
                "which asks for a power of 0.5 or less (beta = 0.9 means a power of 0.1)"
              } else {
                "which allows a type I error of 0.5 or more"
              })
    } else if (name == "beta") {
      sprintf("`beta` = %s asks for a power of only 1 - beta = %s; for a power of %s give beta = %s.",
              format(value), format(1 - value), format(value), format(1 - value))
    } else {
      sprintf("`alpha` = %s allows a type I error of up to %s: a design may then declare a subgroup active in %s%% of trials of an inactive treatment.",
              format(value), format(value), format(100 * value))
    }
    warning(warningCondition(message, class = "tarnwick_large_risk",
                             call = call, argument = name))
  }
}

# A search takes one setting. Several rates given to it were most likely
# meant as several settings, or as scenarios at which to judge one design:
# the error says where those go.
with_vector_advice <- function(e, family, values) {
  # The name bad_argument() gave the condition; other checks give none.
  name <- e$argument
  if (!isTRUE(name %in% c("p0", "p1", "p2"))) return(e)
  x <- values[[name]]
  if (!(is.numeric(x) && !is.factor(x) && length(x) > 1L)) return(e)
  f <- family_of(family)
  advice <- sprintf(
    "A search takes one setting: to search several, give them as the rows of %s_scan(settings); for the figures of one design at several rates, give the rates as vectors to %s(design, p1 = , p2 = ), which gives one row per scenario.",
    f$prefix, f$oc_function)
  e$message <- paste(conditionMessage(e), advice)
  e
}

# A response rate under the alternative at or below p0 leaves no power to
# gain over the null: a search then finds nothing, and figures computed at
# such rates describe no useful design. `then` says, for subgroup k, what
# follows for the caller. With `rows`, the rates are the columns of a scan's
# settings and one warning per rate lists the rows where it is weak. The
# warning records the rate's name as `argument`, as bad_argument() does for
# an error.
warn_weak_alternative <- function(p0, p1, p2, call, then = function(k) {
  sprintf("no design can then have useful power for subgroup %d", k)
}, rows = FALSE) {
  rates <- list(p1 = p1, p2 = p2)
  for (k in seq_along(rates)) {
    name <- names(rates)[k]
    weak <- which(rates[[k]] <= p0)
    if (!length(weak)) next
    message <- if (rows) {
      sprintf("%s: `%s` does not exceed `p0`, so no design there can have useful power.",
              settings_rows(weak), name)
    } else {
      sprintf("`%s` = %s does not exceed `p0` = %s: %s.", name,
              format(rates[[k]]), format(p0), then(k))
    }
    warning(warningCondition(message, class = "tarnwick_weak_alternative",
                             call = call, argument = name))
  }
}

# The integers a search of `family` takes limits on: those it varies, then
# the sizes that follow from them (n12, n22, n22s) and the largest total
# Nmax, each once.
limit_names <- function(family) {
  f <- family_of(family)
  unique(c(f$integers, f$derived, "n22s", "Nmax"))
}

# `limits` of a search of `family`: NULL (none), or a named list whose
# every entry is a whole number (which fixes the integer) or a pair
# c(lo, hi) with lo <= hi (which bounds it), from 0 to largest_nmax.
# Returns NULL for none, else the pairs as integer vectors c(lo, hi) in the
# order of limit_names(). `fixed` names integers the call gives as
# arguments, which the search then does not vary.
check_limits <- function(family, limits, call, fixed = character()) {
  if (is.null(limits)) return(NULL)
  accepted <- setdiff(limit_names(family), fixed)
  refuse <- function(message) {
    stop(errorCondition(message, class = "tarnwick_bad_argument", call = call))
  }
  if (!is.list(limits) || is.data.frame(limits) ||
      (length(limits) && (is.null(names(limits)) || anyNA(names(limits)) ||
                          !all(nzchar(names(limits)))))) {
    got <- if (is.list(limits) && !is.data.frame(limits)) {
      if (is.null(names(limits))) "an unnamed list" else "a list with an unnamed entry"
    } else describe_value(limits)
    refuse(sprintf(
      "`limits` must be NULL or a named list over %s, each a whole number (fixed) or a pair c(lo, hi); got %s.",
      paste(accepted, collapse = ", "), got))
  }
  given <- names(limits)
  unknown <- setdiff(given, accepted)
  if (length(unknown)) {
    refuse(sprintf(
      "`limits` names `%s`, which the %s search does not vary; it takes %s.",
      unknown[1L], family, paste(accepted, collapse = ", ")))
  }
  if (anyDuplicated(given)) {
    refuse(sprintf("`limits` names `%s` more than once.",
                   given[duplicated(given)][1L]))
  }
  pairs <- list()
  for (name in intersect(accepted, given)) {
    x <- limits[[name]]
    ok <- is.numeric(x) && !is.factor(x) && length(x) %in% 1:2 && !anyNA(x) &&
      all(is.finite(x)) && all(x == trunc(x)) && all(x >= 0) &&
      all(x <= largest_nmax) && x[1L] <= x[length(x)]
    if (!ok) {
      got <- if (is.numeric(x) && !is.factor(x) && length(x) == 2L) {
        sprintf("c(%s, %s)", describe_value(x[1L]), describe_value(x[2L]))
      } else describe_value(x)
      refuse(sprintf(
        "`limits$%s` must be a whole number or a pair c(lo, hi) of whole numbers from 0 to %d with lo <= hi; got %s.",
        name, largest_nmax, got))
    }
    pairs[[name]] <- as.integer(c(x[1L], x[length(x)]))
  }
  if (length(pairs)) pairs
}

# Checked limits as a print shows them: "n11 = 12, N2s in [0, 40]".
format_limits <- function(limits) {
  paste(vapply(names(limits), function(name) {
    v <- limits[[name]]
    if (v[1L] == v[2L]) sprintf("%s = %d", name, v[1L])
    else sprintf("%s in [%d, %d]", name, v[1L], v[2L])
  }, ""), collapse = ", ")
}

# What each argument of the searches is, in the words of the error for a
# missing one.
argument_meanings <- c(
  alpha = "the largest type I error allowed, a number in (0, 1)",
  beta = "one minus the smallest power allowed, a number in (0, 1)",
  p0 = "the response rate under the null hypothesis, in both subgroups, a number in [0, 1]",
  p1 = "the response rate of subgroup 1 under the alternative, a number in [0, 1]",
  p2 = "the response rate of subgroup 2 under the alternative, a number in [0, 1]",
  prop2 = "the share of subgroup 2 among the stage-2 patients when both subgroups go on, a number in [0, 1]",
  nmax = sprintf("the largest total number of patients, a whole number from 0 to %d", largest_nmax),
  r11 = sprintf("the responses subgroup 1 needs at stage 1 to go on, a whole number from 0 to %d", largest_nmax),
  r21 = sprintf("the responses subgroup 2 needs at stage 1 to go on, a whole number from 0 to %d", largest_nmax),
  n11 = sprintf("the stage-1 patients of subgroup 1, a whole number from 0 to %d", largest_nmax),
  n21 = sprintf("the stage-1 patients of subgroup 2, a whole number from 0 to %d", largest_nmax))

# Each of `names` given in the frame `env` of an exported function: a
# missing one is refused in the package's words, before R's own "argument
# is missing" comes from deep inside the checks.
check_given <- function(names, env, call) {
  for (name in names) {
    if (eval(call("missing", as.name(name)), env)) {
      stop(errorCondition(
        sprintf("`%s` is missing: give %s.", name, argument_meanings[[name]]),
        class = c("tarnwick_missing_argument", "tarnwick_bad_argument"),
        call = call, argument = name))
    }
  }
}

# The decimal places of a format() or print(): a whole number from 0 to 15,
# the most that formatC() shows of a double.
check_digits <- function(x, call) {
  if (!(is_single_number(x) && is.finite(x) && x == trunc(x) && x >= 0 &&
        x <= 15)) {
    bad_argument("digits", "a whole number from 0 to 15", x, call)
  }
  invisible(as.integer(x))
}

# A design object as a search or a frontier returned it: its family known,
# `found` TRUE or FALSE, its `inputs` a setting its family's search would
# accept, and when found its integers whole numbers from 0 to what the
# searches serve and its figures probabilities and a size. Every method
# that reads a design checks it first, so that a design whose fields were
# changed gets an error naming it, not one from deep inside.
check_design_object <- function(x, name, call) {
  family <- if (is.list(x)) family_of(x$family)
  ok <- inherits(x, "tarnwick_design") && is.list(x) && !is.null(family) &&
    is.logical(x$found) && length(x$found) == 1L && !is.na(x$found) &&
    is.list(x$inputs) && !is.data.frame(x$inputs) &&
    all(family$setting %in% names(x$inputs))
  if (ok) {
    ok <- tryCatch({
      # A stage-1 integer the search varied is recorded as NA.
      setting <- x$inputs[family$setting]
      searched <- names(setting) %in% family$stage1 &
        vapply(setting, function(v) length(v) == 1L && is.na(v), NA)
      check_setting(family$name, setting[!searched], call)
      en <- x$inputs$EN
      is.numeric(en) && length(en) == 1L && (is.na(en) || en > 0)
    }, error = function(e) FALSE)
  }
  if (ok && x$found) {
    ok <- all(vapply(x[c(family$fields, "Nmax")], is_served, NA)) &&
      all(vapply(x[c("typeI_error", "power", "PET")], is_probability, NA)) &&
      is_single_number(x$EN) && x$EN >= 0
  }
  if (!ok) {
    bad_argument(name, paste(
      "a design as parashar_design(), jones_design() or a frontier returned",
      "it (a field or its `inputs` was changed)"), x, call)
  }
  invisible(family)
}

# The names of the two subgroups in prints, plots and protocol text: NULL
# (those the design keeps, else "subgroup 1" and "subgroup 2"), or two
# distinct non-empty strings.
check_labels <- function(x, call) {
  if (is.null(x)) return(invisible(NULL))
  if (!(is.character(x) && length(x) == 2L && !anyNA(x) && all(nzchar(trimws(x))) &&
        !anyDuplicated(x))) {
    bad_argument("labels", paste(
      'NULL or two distinct names of the subgroups, such as',
      'c("biomarker-negative", "biomarker-positive")'), x, call)
  }
  invisible(as.character(x))
}

# `digits` of a format(): a whole number of decimal places formatC() takes.
check_format_digits <- function(digits, call) {
  if (!(is_single_number(digits) && is.finite(digits) &&
        digits == trunc(digits) && digits >= 0 && digits <= 15)) {
    bad_argument("digits", "a whole number from 0 to 15, the decimal places shown",
                 digits, call)
  }
}
