# The fields of the planner's page: what each is, which a family takes, the
# constraint fields, and their checks by the searches' own checks.

# The fields of the page, in the page's order (a Jones stage 1 as its
# patients, then its boundaries), one row each: the input id (the
# argument's name, and its name in the page's address), its starting value
# (each passes the searches' checks; NA leaves the field empty), its step,
# and its label. A Jones stage 1 starts empty, so that a fresh page
# searches it: the whole search of the starting setting takes a few
# hundredths of a second.
app_fields <- local({
  rows <- utils::read.table(sep = "|", strip.white = TRUE, header = TRUE,
                            stringsAsFactors = FALSE, text = "
    name  | value | step | label
    alpha |   0.1 | 0.01 | largest type I error, alpha
    beta  |   0.2 | 0.01 | beta (power at least 1 - beta)
    p0    |   0.1 | 0.01 | response rate under the null, p0
    p1    |   0.3 | 0.01 | rate hoped for in subgroup 1, p1
    p2    |   0.3 | 0.01 | rate hoped for in subgroup 2, p2
    nmax  |    50 |    1 | largest number of patients, nmax
    prop2 |   0.5 | 0.01 | share of subgroup 2 in stage 2, prop2
    n11   |    NA |    1 | stage-1 patients of subgroup 1, n11
    n21   |    NA |    1 | stage-1 patients of subgroup 2, n21
    r11   |    NA |    1 | stage-1 boundary of subgroup 1, r11
    r21   |    NA |    1 | stage-1 boundary of subgroup 2, r21")
  stats::setNames(lapply(seq_len(nrow(rows)), function(i) {
    list(label = rows$label[i], value = rows$value[i], step = rows$step[i])
  }), rows$name)
})

# The fields a family's search takes, in the order of its arguments.
app_field_names <- function(family) family_of(family)$setting

# The error rules of the searches' argument `error`, the first the default;
# a choice of the page beside the fields, in the address as its plain word.
app_error_rules <- c("global", "strong")

# The fields of a family the page may leave empty: a Jones stage 1, which
# the search then searches (its argument NULL).
app_optional_fields <- function(family) family_of(family)$stage1

# Whether a field is empty: NA is what an empty numeric field gives, and
# NULL what a link that lacks it gives.
app_empty <- function(x) is.null(x) || (length(x) == 1L && is.na(x))

# The constraint fields: per integer a search can be limited on
# (limit_names(): those it varies, the stage-2 sizes that follow from them
# and the largest total Nmax) a text field "limit_<name>", empty for no
# limit, a number to fix the integer or "lo-hi" to bound it. They go to the
# search as its argument `limits`, and only when filled.
app_limit_names <- function(family) limit_names(family)

app_limit_ids <- function(family = names(families)) {
  paste0("limit_", unique(unlist(lapply(family, app_limit_names))))
}

# The value of a constraint field: NULL when empty, a number, c(lo, hi)
# from "lo-hi" (or "lo:hi", "lo..hi", "lo to hi", "lo, hi"), else the text
# itself, which the check refuses.
app_limit_value <- function(text) {
  if (is.numeric(text)) return(text)
  if (!is.character(text) || length(text) != 1L || is.na(text)) return(text)
  text <- trimws(text)
  if (!nzchar(text)) return(NULL)
  if (grepl("^[0-9]+$", text)) return(as.numeric(text))
  m <- regmatches(text, regexec(
    "^([0-9]+) *(-|:|\\.\\.|to|,) *([0-9]+)$", text))[[1L]]
  if (length(m)) return(as.numeric(m[c(2L, 4L)]))
  text
}

# The text a constraint field shows for a value of a link.
app_limit_text <- function(x) {
  if (is.null(x)) return("")
  if (is.numeric(x) && length(x) == 1L && !is.na(x)) return(app_number_text(x))
  if (is.numeric(x) && length(x) == 2L && !anyNA(x)) {
    return(paste(app_number_text(x[1L]), app_number_text(x[2L]), sep = "-"))
  }
  if (is.character(x) && length(x) == 1L) return(x)
  as.character(jsonlite::toJSON(x, auto_unbox = TRUE, digits = NA))
}

# The limits of a setting: the filled constraint fields of its family, as
# a named list for the search's `limits`.
app_limits <- function(setting) {
  names <- app_limit_names(setting$family)
  values <- lapply(stats::setNames(names, names), function(n) {
    app_limit_value(setting[[paste0("limit_", n)]])
  })
  values[!vapply(values, is.null, NA)]
}

# The message of one limit ("" when fine), by the searches' own check of
# `limits`.
app_check_limit <- function(family, name, value) {
  tryCatch({
    check_limits(family, stats::setNames(list(value), name), NULL)
    ""
  }, tarnwick_bad_argument = conditionMessage)
}

# What the page says about a setting (a list with `family` and the fields):
# per field of the family, the message of the searches' check ("" when the
# value is fine) and the warning they give about it ("" when none). A
# family that is none of ours (the radio buttons offer only ours, but a
# page's websocket can send anything) is the one error, under "family".
app_check_setting <- function(setting) {
  if (is.null(family_of(setting$family))) {
    return(list(errors = c(family = app_family_text(setting$family)),
                warnings = character(), ok = FALSE))
  }
  fields <- app_field_names(setting$family)
  optional <- app_optional_fields(setting$family)
  # Each field alone, by the searches' own check of it, in the page's words.
  check <- function(name) {
    if (name %in% optional && app_empty(setting[[name]])) return("")
    tryCatch({
      check_setting(setting$family, stats::setNames(list(setting[[name]]), name),
                    NULL)
      ""
    }, tarnwick_bad_argument = function(e) app_page_words(conditionMessage(e)))
  }
  errors <- vapply(fields, check, "")
  # The error rule (none: the searches' default).
  errors[["error"]] <- if (is.null(setting$error)) "" else tryCatch({
    check_error_rule(setting$error, NULL)
    ""
  }, tarnwick_bad_argument = function(e) app_page_words(conditionMessage(e)))
  # The filled constraint fields of the family, each alone.
  limits <- app_limits(setting)
  if (length(limits)) {
    errors <- c(errors, stats::setNames(
      vapply(names(limits), function(n) {
        app_check_limit(setting$family, n, limits[[n]])
      }, ""), paste0("limit_", names(limits))))
  }
  warnings <- stats::setNames(character(length(fields)), fields)
  rates <- c("p0", "p1", "p2")
  if (all(errors[rates] == "")) {
    withCallingHandlers(
      warn_weak_alternative(setting$p0, setting$p1, setting$p2, NULL),
      tarnwick_weak_alternative = function(w) {
        warnings[[argument_named(w)]] <<- conditionMessage(w)
        invokeRestart("muffleWarning")
      })
  }
  list(errors = errors, warnings = warnings, ok = all(errors == ""))
}

app_family_text <- function(family) {
  sprintf("The family is %s: choose %s.", describe_value(family),
          paste(names(families), collapse = " or "))
}

# The argument a condition of the searches is about: the package's
# conditions record it as their field `argument`; a message alone (or a
# condition without the field) starts with its name in backticks.
argument_named <- function(condition) {
  if (inherits(condition, "condition")) {
    if (is.character(condition$argument) && length(condition$argument) == 1L) {
      return(condition$argument)
    }
    condition <- conditionMessage(condition)
  }
  sub("^`([^`]+)`.*", "\\1", condition)
}

app_search_name <- function(family) family_of(family)$designs

# The frontier search of a setting, as a function name in the package and
# its arguments, for the background session to call.
app_search_call <- function(setting, nthreads = tarnwick_threads()) {
  fields <- app_field_names(setting$family)
  args <- lapply(stats::setNames(fields, fields), function(n) setting[[n]])
  # A stage-1 field left empty: the search searches it.
  optional <- app_optional_fields(setting$family)
  args <- args[!(names(args) %in% optional & vapply(args, app_empty, NA))]
  if (!app_empty(setting$error)) args$error <- setting$error
  args$nthreads <- as.integer(nthreads)
  # The searches draw a progress bar when asked; nobody sees the background
  # session's console.
  args$progress <- FALSE
  limits <- app_limits(setting)
  if (length(limits)) args$limits <- limits
  list(fun = app_search_name(setting$family), args = args)
}

# A number as the shortest text that reads back as exactly that number: the
# fields and the address hold what the searches are given, so that a field
# is checked with the value a search would get (Shiny's own formatting keeps
# 15 digits, and 50.00000000000001 would show as 50).
app_number_text <- function(x) {
  for (digits in 15:17) {
    text <- trimws(formatC(as.double(x), digits = digits, format = "g"))
    if (identical(as.double(text), as.double(x))) break
  }
  text
}

# The fields of a searched setting `was` that the setting `now` of the page
# differs in: the family, the fields of the family of `was` and its
# constraint fields, in the page's order. Numbers are compared as numbers
# (a link gives 50L where the field gives 50), constraints by their limits.
app_changed_fields <- function(was, now) {
  if (!identical(was$family, now$family)) return("family")
  same_value <- function(a, b) {
    if (is_single_number(a) && is_single_number(b)) isTRUE(a == b)
    else identical(a, b)
  }
  fields <- intersect(names(app_fields), app_field_names(was$family))
  # The error rule goes by the fields, a missing one as the default.
  rule <- function(s) if (is.null(s$error)) app_error_rules[[1L]] else s$error
  fields <- c(fields, "error")
  was$error <- rule(was)
  now$error <- rule(now)
  empty <- function(x) if (app_empty(x)) NA else x
  changed <- fields[!vapply(fields, function(n) {
    same_value(empty(was[[n]]), empty(now[[n]]))
  }, NA)]
  ids <- paste0("limit_", app_limit_names(was$family))
  limits <- ids[!vapply(ids, function(id) {
    identical(app_limit_value(was[[id]]), app_limit_value(now[[id]]))
  }, NA)]
  c(changed, limits)
}

# The names as a sentence lists them: "a", "a and b", "a, b and c".
app_and <- function(x) {
  if (length(x) <= 1L) return(paste(x, collapse = ""))
  paste(paste(x[-length(x)], collapse = ", "), "and", x[length(x)])
}
