#' Plan a trial in the browser
#'
#' Starts a Shiny app that searches the frontier of designs of either family
#' (`parashar_designs()` or `jones_designs()`) for a setting entered in the
#' page, and shows the minimax, admissible and optimal designs, the frontier
#' plot, and for a chosen design its print, its operating characteristics
#' and its power curves. A search that finds nothing shows what was asked
#' and what to try instead. For the chosen design the tab "analysis" gives
#' the table of every outcome of [parashar_inference()] (or
#' [jones_inference()]) and, for the counts entered, its report of a
#' finished trial; the tab "interim" gives the report of [parashar_interim()]
#' (or [jones_interim()]) for the stage-1 counts entered and new stage-2
#' sizes, if any. The chosen design, the frontier and the table of every
#' outcome can be downloaded as CSV files, and a short HTML report (setting,
#' chosen design, operating characteristics, frontier, and the analysis when
#' asked) for a protocol to quote.
#'
#' Each field is checked as the searches check their arguments, and a bad
#' value gets the search's own message beside it. The family and the fields
#' of that family (and nothing else) make up the page's address, so a
#' setting can be bookmarked or sent as a link, also one written by hand
#' (`?family=Jones&alpha=0.1&...`); an address with a complete valid
#' setting asks for its search as the page opens, and one that lacks some of
#' the family's fields leaves them empty and names them. The section
#' "constraints on the design" holds a field per integer the search can be
#' limited on: a number fixes it, "lo-hi" bounds it; the filled ones go to
#' the search as its argument `limits` (see [parashar_design()]) and into
#' the address.
#'
#' Searches run in background R processes (package callr), one per browser
#' session, so that a long search leaves the page, and the pages of other
#' users of the same app, responsive; the page shows the time elapsed and
#' the share of the search done (as the search reports it), and its Stop
#' button interrupts the search. At most `max_searches` searches
#' of all sessions run at once; a search asked for beyond them waits in a
#' queue, first come first served, and its page says how many searches are
#' ahead of it (Stop withdraws it). A search that starts gets an equal share
#' of the [tarnwick_threads()] threads of the session that started the app
#' (the option `tarnwick.threads`) among the searches then running, at least
#' one, and keeps them until it ends. A background process
#' whose session has searched nothing for `idle_minutes` ends, and so does
#' the process of a session that ends (a closed tab); the app never waits
#' for it to go: an idle process quits at the end of its input, a busy one
#' once it has been interrupted, and one still there ten seconds later is
#' killed. The page needs no network: its scripts and styles come with
#' shiny.
#'
#' The app needs the suggested packages shiny, callr and jsonlite, and
#' rmarkdown for the report.
#'
#' @param port The TCP port the app listens on (on 127.0.0.1 unless the
#'   option `shiny.host` says otherwise): a whole number from 1 to 65535, or
#'   `NULL` for a free one.
#' @param launch.browser Whether to open the app in a browser (or a function
#'   to call with its address), as for [shiny::runApp()].
#' @param max_searches The largest number of searches that run at once, a
#'   whole number of at least 1. The default, half of [tarnwick_threads()]
#'   (at least 1), gives each of them two threads or more when all run.
#' @param idle_minutes Minutes after its last search that a session's
#'   background process ends: a number of at least 0 (`Inf` keeps it for as
#'   long as the session lasts). The next search of the session starts a
#'   fresh one.
#' @param ... Further arguments for [shiny::runApp()].
#' @return Nothing useful; it returns when the app is stopped.
#' @seealso `parashar_designs()`, `jones_designs()`.
#' @examples
#' if (interactive()) tarnwick_app()
#' @export
tarnwick_app <- function(port = NULL, launch.browser = interactive(),
                         max_searches = max(1L, tarnwick_threads() %/% 2L),
                         idle_minutes = 5, ...) {
  call <- sys.call()
  if (!is.null(port) && !(is_single_number(port) && is.finite(port) &&
                            port == trunc(port) && port >= 1 &&
                            port <= 65535)) {
    bad_argument("port", "NULL (a free port) or a whole number from 1 to 65535",
                 port, call)
  }
  check_whole(max_searches, "max_searches", call, lower = 1)
  check_idle_minutes(idle_minutes, call)
  need_packages(c("shiny", "callr", "jsonlite"), "tarnwick_app()")
  shiny::runApp(app_object(max_searches, idle_minutes),
                port = if (!is.null(port)) as.integer(port),
                launch.browser = launch.browser, ...)
}

check_idle_minutes <- function(x, call) {
  if (!(is_single_number(x) && x >= 0)) {
    bad_argument("idle_minutes", "a single number >= 0 (Inf: never)", x, call)
  }
  invisible(as.double(x))
}

# The fields of the page: label, starting value (each passes the searches'
# checks) and step. The input ids are the arguments' names, and so are the
# names in the page's address.
app_fields <- list(
  alpha = list(label = "largest type I error, alpha", value = 0.1,
               step = 0.01),
  beta = list(label = "beta (power at least 1 - beta)", value = 0.2,
              step = 0.01),
  p0 = list(label = "response rate under the null, p0", value = 0.1,
            step = 0.01),
  p1 = list(label = "rate hoped for in subgroup 1, p1", value = 0.3,
            step = 0.01),
  p2 = list(label = "rate hoped for in subgroup 2, p2", value = 0.3,
            step = 0.01),
  nmax = list(label = "largest number of patients, nmax", value = 50,
              step = 1),
  prop2 = list(label = "share of subgroup 2 in stage 2, prop2", value = 0.5,
               step = 0.01),
  r11 = list(label = "stage-1 boundary of subgroup 1, r11", value = 2,
             step = 1),
  r21 = list(label = "stage-1 boundary of subgroup 2, r21", value = 2,
             step = 1),
  n11 = list(label = "stage-1 patients of subgroup 1, n11", value = 15,
             step = 1),
  n21 = list(label = "stage-1 patients of subgroup 2, n21", value = 15,
             step = 1)
)
# The fields a family's search takes, in the order of its arguments.
app_field_names <- function(family) family_of(family)$setting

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
  # Each field alone, by the searches' own check of it.
  check <- function(name) {
    tryCatch({
      check_setting(setting$family, stats::setNames(list(setting[[name]]), name),
                    NULL)
      ""
    }, tarnwick_bad_argument = conditionMessage)
  }
  errors <- vapply(fields, check, "")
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
        warnings[[argument_named(conditionMessage(w))]] <<- conditionMessage(w)
        invokeRestart("muffleWarning")
      })
  }
  list(errors = errors, warnings = warnings, ok = all(errors == ""))
}

app_family_text <- function(family) {
  sprintf("The family is %s: choose %s.", describe_value(family),
          paste(names(families), collapse = " or "))
}

# The argument a message of the searches is about: it starts with its name
# in backticks.
argument_named <- function(message) sub("^`([^`]+)`.*", "\\1", message)

app_search_name <- function(family) family_of(family)$designs

# The frontier search of a setting, as a function name in the package and
# its arguments, for the background session to call.
app_search_call <- function(setting, nthreads = tarnwick_threads()) {
  args <- setting[app_field_names(setting$family)]
  args$nthreads <- as.integer(nthreads)
  # The searches draw a progress bar when asked; nobody sees the background
  # session's console.
  args$progress <- FALSE
  limits <- app_limits(setting)
  if (length(limits)) args$limits <- limits
  list(fun = app_search_name(setting$family), args = args)
}

# The setting a link carries (NULL for an address with none of the family
# and the fields): each value as Shiny's URL state writes it, in JSON, or as
# the text itself when it is not JSON (a hand-written family=Jones or
# p0=abc). Plain links (?family=Jones&p0=0.1) and those of Shiny's form
# (?_inputs_&family="Jones") read alike.
app_link_setting <- function(query) {
  q <- shiny::parseQueryString(query)
  q <- q[intersect(c("family", names(app_fields), app_limit_ids()), names(q))]
  if (!length(q)) return(NULL)
  lapply(q, function(v) {
    tryCatch(jsonlite::fromJSON(v), error = function(e) v)
  })
}

# What a link lacks for a search: the family, or the fields of its family
# that it does not give (empty when it has them all).
app_link_missing <- function(s) {
  if (is.null(s$family)) return("family")
  setdiff(app_field_names(s$family), names(s))
}

app_missing_text <- function(missing) {
  shown <- if (length(missing) == 1L) missing else
    paste(paste(missing[-length(missing)], collapse = ", "), "and",
          missing[length(missing)])
  if (identical(missing, "family")) {
    return("The link gives no design family: choose one, then press Search.")
  }
  sprintf("The link lacks %s: enter %s, then press Search.", shown,
          if (length(missing) == 1L) "it" else "them")
}

# The page's address for a setting: the family and the fields its search
# takes, in the form of Shiny's URL state (`?_inputs_&name=JSON&...`),
# which app_link_setting() reads. Only these go in, so no other input of
# the page (nor a field of the other family) can make the address long.
app_link_query <- function(setting) {
  family <- family_of(setting$family)
  names <- c("family", if (is.null(family)) names(app_fields) else
    intersect(names(app_fields), family$setting))
  # The filled constraint fields of the family, as they were typed.
  limit_ids <- if (is.null(family)) character() else
    paste0("limit_", names(app_limits(setting)))
  limit_values <- vapply(limit_ids, function(id) {
    utils::URLencode(trimws(app_limit_text(setting[[id]])), reserved = TRUE)
  }, "")
  values <- vapply(names, function(name) {
    x <- setting[[name]]
    text <- if (is.null(x)) "null"
    else if (is_single_number(x)) app_number_text(x)
    else as.character(jsonlite::toJSON(x, auto_unbox = TRUE, digits = NA))
    utils::URLencode(text, reserved = TRUE)
  }, "")
  paste0("?_inputs_&", paste0(c(names, limit_ids), "=", c(values, limit_values),
                              collapse = "&"))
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

# Runs in the background session: the search, with its warnings collected
# instead of printed there. With `progress_file`, the search writes its
# progress lines ("search:  34% done, about 1 min left") into that file,
# which the page reads while it runs: R's message stream, where the search
# writes them, goes there for the search's time.
app_background_search <- function(fun, args, progress_file = NULL) {
  if (!is.null(progress_file)) {
    con <- file(progress_file, open = "w")
    previous <- sink.number(type = "message")
    sink(con, type = "message")
    old <- options(tarnwick.progress_style = "lines")
    on.exit({
      sink(if (previous == 2L) NULL else getConnection(previous),
           type = "message")
      close(con)
      options(old)
    })
    args$progress <- TRUE
  }
  warnings <- character()
  value <- withCallingHandlers(
    do.call(get(fun, envir = asNamespace("tarnwick")), args),
    warning = function(w) {
      warnings <<- c(warnings, conditionMessage(w))
      invokeRestart("muffleWarning")
    })
  list(value = value, warnings = warnings)
}

# The share of a search done, as its last progress line in `file` says it
# ("34% done, about 1 min 05 s left"), or "" before the first line (a
# search shows none in its first second).
app_progress_text <- function(file) {
  if (is.null(file) || !file.exists(file)) return("")
  lines <- tryCatch(readLines(file, warn = FALSE), error = function(e) character())
  shown <- grep("^search: +[0-9]+% done", lines, value = TRUE)
  if (!length(shown)) return("")
  sub("^search: +", "", shown[length(shown)])
}

# The designs the table shows: the minimax, admissible and optimal rows of
# the frontier, numbered 1 to k in `row`, with a column saying which they
# are; the attribute "frontier_rows" holds their rows in the frontier.
app_design_table <- function(frontier) {
  df <- as.data.frame(frontier)
  if (!nrow(df)) return(df)
  kind <- apply(df[c("minimax", "admissible", "optimal")], 1L, function(k) {
    paste(c("minimax", "admissible", "optimal")[k], collapse = ", ")
  })
  ints <- family_of(frontier$family)$app_columns
  keep <- which(kind != "")
  tab <- cbind(row = seq_along(keep), design = kind[keep],
               df[keep, c(ints, "Nmax", "EN", "typeI_error", "power",
                          "q_low", "q_high")], stringsAsFactors = FALSE)
  rownames(tab) <- NULL
  attr(tab, "frontier_rows") <- keep
  tab
}

# The table as the page shows it: the probabilities with four places, as
# print() of a design shows them, EN with two and the weights with three.
app_design_shown <- function(tab) {
  places <- c(typeI_error = 4L, power = 4L, EN = 2L, q_low = 3L, q_high = 3L)
  for (name in names(places)) {
    tab[[name]] <- formatC(tab[[name]], digits = places[[name]], format = "f")
  }
  tab
}

# What the page shows after a background call ended (`result` as callr's
# read() gives it, `seconds` its time): the frontier and the search's
# warnings, or why there is none, with a refusal of the search beside the
# field it names.
app_outcome <- function(result, seconds) {
  err <- result$error
  if (is.null(err)) {
    n <- length(result$result$value$designs)
    return(list(
      frontier = result$result$value, warnings = result$result$warnings,
      message = if (n == 0L) sprintf("Done in %.1f s: no design found.", seconds)
      else sprintf("Done in %.1f s: %d design%s on the frontier.",
                   seconds, n, if (n == 1L) "" else "s")))
  }
  cause <- if (!is.null(err$parent)) err$parent else err
  if (inherits(cause, "interrupt")) {
    list(message = sprintf("Stopped after %.1f s.", seconds))
  } else if (inherits(cause, "tarnwick_bad_argument")) {
    msg <- conditionMessage(cause)
    # A refused limit goes beside its constraint field.
    field <- sub("^limits\\$", "limit_", argument_named(msg))
    list(message = "The search refused the setting.",
         field_errors = stats::setNames(msg, field))
  } else {
    list(message = paste("The search failed:", conditionMessage(cause)))
  }
}

# A background R process for a session's searches, started without waiting
# for it (poll it, then read its "ready" message). It loads tarnwick from
# the library this session loaded it from, which need not be on
# .libPaths() (library(tarnwick, lib.loc = ...)). It is supervised: a
# search in C++ reads no input, so a process whose app was killed
# (SIGTERM, SIGKILL: nothing of the app runs to end it) would search on
# for hours; processx's supervisor, a small process of its own, watches
# the app and kills the processes it was given once the app has gone.
# (r_session takes no `supervise` of its own: it goes to processx through
# `extra`.)
app_new_worker <- function() {
  lib <- dirname(getNamespaceInfo(asNamespace("tarnwick"), "path"))
  callr::r_session$new(
    wait = FALSE,
    options = callr::r_session_options(libpath = unique(c(lib, .libPaths())),
                                       extra = list(supervise = TRUE)))
}

# Ends a background process without waiting for it: an idle one quits when
# its input closes, a busy one once the interrupt has ended its search (it
# then reads the closed input too), so that either leaves through R's own
# exit; processx reaps it when it has gone. One still alive after
# `grace` seconds is killed.
app_end_worker <- function(worker, grace = 10) {
  if (is.null(worker) || !worker$is_alive()) return(invisible())
  if (!identical(worker$get_state(), "idle")) worker$interrupt()
  close(worker$get_input_connection())
  later::later(function() if (worker$is_alive()) worker$kill(), grace)
  invisible()
}

# The search slots shared by every session of one app: at most `max`
# searches run at once; the others wait in `queue` (session ids, first come
# first served). `running` holds the threads of each running search, by
# session id.
app_slots <- function(max_searches) {
  slots <- new.env(parent = emptyenv())
  slots$max <- as.integer(max_searches)
  slots$queue <- character()
  slots$running <- integer()
  slots
}

slots_wait <- function(slots, id) {
  if (!id %in% slots$queue) slots$queue <- c(slots$queue, id)
}

# The searches waiting before this one.
slots_ahead <- function(slots, id) match(id, slots$queue) - 1L

# A slot for a waiting search when its turn has come: the threads it gets,
# or NULL while it must wait. The searches starting now (the first of the
# queue, as many as there are free slots) and those running share `total`
# threads equally, at least one each. A search keeps the threads it started
# with, so that one started alone holds all of them until it ends.
slots_take <- function(slots, id, total) {
  free <- slots$max - length(slots$running)
  at <- match(id, slots$queue)
  if (is.na(at) || at > free) return(NULL)
  sharing <- length(slots$running) + min(free, length(slots$queue))
  share <- max(1L, total %/% sharing)
  slots$queue <- slots$queue[-at]
  slots$running[[id]] <- as.integer(share)
  as.integer(share)
}

# A session's search ends or is withdrawn: its slot or its place in the
# queue is free.
slots_release <- function(slots, id) {
  slots$queue <- setdiff(slots$queue, id)
  slots$running <- slots$running[names(slots$running) != id]
}

app_waiting_text <- function(ahead) {
  if (ahead == 0L) "Waiting for a free search slot: next in line."
  else sprintf("Waiting for a free search slot: %d search%s ahead.", ahead,
               if (ahead == 1L) "" else "es")
}

# A function of the design's family by its suffix ("_inference",
# "_interim"), called with `args`.
app_family_call <- function(design, suffix, args) {
  fun <- get(paste0(family_of(design$family)$prefix, suffix),
             envir = asNamespace("tarnwick"))
  do.call(fun, args)
}

# What a tab shows for counts entered: the function's result (`report`,
# NULL when there is nothing to report), or its message about them.
app_tab_result <- function(design, suffix, args) {
  tryCatch(list(report = app_family_call(design, suffix, c(list(design = design), args)),
                message = ""),
           error = function(e) list(report = NULL, message = conditionMessage(e)))
}

# The analysis of a finished trial for the counts entered (none: the table
# of every outcome), at the confidence level of its field (empty: the
# function's default).
app_analysis <- function(design, counts, conf.level = NULL) {
  args <- c(counts, if (is_single_number(conf.level)) list(conf.level = conf.level))
  app_tab_result(design, "_inference", args)
}

# The interim decision, once x11 and x21 are entered.
app_interim <- function(design, counts) {
  if (!all(c("x11", "x21") %in% names(counts))) {
    return(list(report = NULL, message = ""))
  }
  app_tab_result(design, "_interim", counts)
}

# The table of every outcome as the page shows it: the figures with four
# places (p-values too small for them in two significant digits).
app_outcomes_shown <- function(t) {
  for (name in c("mle", "umvue", "median_unbiased", "conf_low", "conf_high")) {
    t[[name]] <- formatC(t[[name]], digits = 4, format = "f")
  }
  small <- !is.na(t$p_value) & t$p_value > 0 & t$p_value < 1e-4
  t$p_value <- ifelse(small, formatC(t$p_value, digits = 1, format = "e"),
                      formatC(t$p_value, digits = 4, format = "f"))
  t
}

app_oc <- function(design) {
  get(family_of(design$family)$oc_function, envir = asNamespace("tarnwick"))(design)
}

app_ui <- function(request) {
  field <- function(name) {
    f <- app_fields[[name]]
    shiny::div(
      class = "tarnwick-field",
      shiny::numericInput(name, f$label, f$value,
                          step = f$step),
      shiny::div(id = paste0("msg_", name), class = "tarnwick-message",
                 shiny::uiOutput(paste0("msg_", name, "_text"),
                                 inline = TRUE)))
  }
  # A field that only some families' searches take is shown only for them:
  # the fields of each such group of families in a panel of their own.
  takers <- vapply(names(app_fields), function(name) {
    paste(names(families)[vapply(families, function(f) name %in% f$setting, NA)],
          collapse = ",")
  }, "")
  everyone <- paste(names(families), collapse = ",")
  common <- names(app_fields)[takers == everyone]
  partial <- lapply(unique(takers[takers != everyone]), function(group) {
    shown_for <- paste0("'", strsplit(group, ",")[[1L]], "'", collapse = ", ")
    shiny::conditionalPanel(sprintf("[%s].indexOf(input.family) >= 0", shown_for),
                            lapply(names(app_fields)[takers == group], field))
  })
  # The constraint fields, in a section of their own that opens on a click;
  # those that only some families' searches take are shown only for them.
  limit_field <- function(id) {
    shiny::div(
      class = "tarnwick-limit",
      shiny::textInput(id, sub("^limit_", "", id), "",
                       placeholder = "12 or 0-15"),
      shiny::div(id = paste0("msg_", id), class = "tarnwick-message",
                 shiny::uiOutput(paste0("msg_", id, "_text"), inline = TRUE)))
  }
  limit_takers <- vapply(app_limit_ids(), function(id) {
    name <- sub("^limit_", "", id)
    paste(names(families)[vapply(names(families), function(f) {
      name %in% app_limit_names(f)
    }, NA)], collapse = ",")
  }, "")
  limit_groups <- lapply(unique(limit_takers), function(group) {
    ids <- app_limit_ids()[limit_takers == group]
    if (group == everyone) return(lapply(ids, limit_field))
    shown_for <- paste0("'", strsplit(group, ",")[[1L]], "'", collapse = ", ")
    shiny::conditionalPanel(sprintf("[%s].indexOf(input.family) >= 0", shown_for),
                            lapply(ids, limit_field))
  })
  constraints <- shiny::tags$details(
    id = "constraints",
    shiny::tags$summary("constraints on the design"),
    shiny::p(class = "tarnwick-hint",
             "A number fixes the integer, lo-hi bounds it; empty: free."),
    limit_groups)
  count <- function(id, label) {
    shiny::div(class = "tarnwick-count",
               shiny::numericInput(id, label, NA, min = 0, step = 1))
  }
  # Shown once a search has given a frontier with designs.
  results <- shiny::conditionalPanel(
    "output.has_designs",
    shiny::h4("Minimax, admissible and optimal designs"),
    shiny::tableOutput("designs"),
    shiny::fluidRow(
      shiny::column(6, shiny::plotOutput("frontier_plot", height = 340)),
      shiny::column(6, shiny::plotOutput("power_plot", height = 340))),
    shiny::selectInput("design", "design shown", choices = NULL,
                       width = "100%"),
    shiny::tabsetPanel(
      id = "tab",
      shiny::tabPanel(
        "design",
        shiny::verbatimTextOutput("design_print"),
        shiny::verbatimTextOutput("design_oc")),
      shiny::tabPanel(
        "analysis",
        shiny::p("The exact analysis of each subgroup once the trial has ended.",
                 "Enter the responses observed; leave empty the counts of",
                 "stages the trial did not have."),
        shiny::div(class = "tarnwick-counts",
                   count("an_x11", "x11"), count("an_x21", "x21"),
                   count("an_x12", "x12"), count("an_x22", "x22"),
                   count("an_x22s", "x22s"),
                   shiny::div(class = "tarnwick-count",
                              shiny::numericInput("an_conf", "conf.level",
                                                  0.95, step = 0.01))),
        shiny::div(id = "analysis_message", class = "tarnwick-message",
                   shiny::textOutput("analysis_message_text")),
        shiny::verbatimTextOutput("analysis_report"),
        shiny::h5("Every outcome of the design (for the analysis plan)"),
        shiny::div(id = "outcomes_box", shiny::tableOutput("outcomes")),
        shiny::downloadButton("download_outcomes", "every outcome (CSV)"),
        shiny::checkboxInput("report_analysis",
                             "the report includes the analysis", FALSE)),
      shiny::tabPanel(
        "interim",
        shiny::p("The interim decision once stage 1 is complete. Enter the",
                 "stage-1 responses and, should stage 2 not run as planned,",
                 "the new stage-2 size of a subgroup that goes on."),
        shiny::div(class = "tarnwick-counts",
                   count("im_x11", "x11"), count("im_x21", "x21"),
                   count("im_n12", "new n12"), count("im_n22", "new n22"),
                   count("im_n22s", "new n22s")),
        shiny::div(id = "interim_message", class = "tarnwick-message",
                   shiny::textOutput("interim_message_text")),
        shiny::verbatimTextOutput("interim_report"))),
    shiny::downloadButton("download_design", "design (CSV)"),
    shiny::downloadButton("download_frontier", "frontier (CSV)"),
    shiny::downloadButton("download_report", "report (HTML)"))
  # A search that found nothing: what was asked and what to try, alone.
  nothing <- shiny::conditionalPanel(
    "output.has_frontier && !output.has_designs",
    shiny::div(id = "not_found", shiny::textOutput("not_found_text")))
  shiny::fluidPage(
    shiny::tags$head(
      # The constraints section opens when a link fills one of its fields.
      shiny::tags$script(shiny::HTML(
        "$(document).on('shiny:connected', function() {
           Shiny.addCustomMessageHandler('tarnwick_open', function(id) {
             document.getElementById(id).open = true;
           });
         });")),
      shiny::tags$style(shiny::HTML(
      ".tarnwick-message { color: #b00020; font-size: 90%; margin: -10px 0 10px; }
       .tarnwick-message .tarnwick-warning { color: #8a5a00; }
       #search_warnings { margin: 0; }
       #status { font-weight: bold; margin: 10px 0; }
       #notice { color: #8a5a00; margin: 0 0 10px; }
       #not_found { font-size: 110%; margin: 20px 0; max-width: 45em; }
       #designs table { font-size: 80%; margin-bottom: 10px; }
       #designs th, #designs td { padding: 3px 4px; white-space: nowrap; }
       #designs td:nth-child(2) { white-space: normal; min-width: 6em; }
       #outcomes_box { max-height: 360px; overflow-y: auto; margin-bottom: 10px; }
       #outcomes table { font-size: 85%; }
       #outcomes th, #outcomes td { padding: 2px 6px; }
       .tarnwick-counts .tarnwick-count { display: inline-block; width: 7em;
         margin-right: 0.5em; vertical-align: top; }
       .tab-content { padding-top: 10px; }
       #constraints { margin: 0 0 15px; }
       #constraints summary { font-weight: bold; cursor: pointer;
         display: list-item; }
       .tarnwick-limit .form-group { display: flex; align-items: center;
         margin-bottom: 5px; width: 100%; }
       .tarnwick-limit label { width: 4.5em; margin: 0; flex: none; }
       .tarnwick-limit input { flex: 1; }
       .tarnwick-limit .tarnwick-message { margin: 0 0 5px; }
       .tarnwick-hint { font-size: 90%; color: #555; margin: 5px 0; }
       #analysis_message, #interim_message { margin: 0 0 10px; }"))),
    shiny::titlePanel("tarnwick: two-stage designs for two subgroups"),
    shiny::sidebarLayout(
      shiny::sidebarPanel(
        width = 3,
        shiny::radioButtons("family", "design family",
                            names(families), inline = TRUE),
        lapply(common, field),
        partial,
        constraints,
        shiny::actionButton("run", "Search", class = "btn-primary"),
        shiny::actionButton("stop", "Stop"),
        shiny::div(id = "status", shiny::textOutput("status_text",
                                                    inline = TRUE)),
        shiny::div(id = "notice", shiny::textOutput("notice_text",
                                                    inline = TRUE)),
        shiny::div(id = "search_warnings", class = "tarnwick-message",
                   shiny::uiOutput("search_warnings_text"))),
      shiny::mainPanel(width = 9, nothing, results)))
}

# The server of an app whose sessions share `slots`; a session's background
# process ends after `idle_minutes` without a search.
app_server_of <- function(slots, idle_minutes) {
  function(input, output, session) app_server(input, output, session, slots,
                                              idle_minutes)
}

app_server <- function(input, output, session, slots, idle_minutes) {
  # Values of a link that no field can show (p0=abc): they stand for an
  # empty field until the next search starts.
  linked <- shiny::reactiveVal(list())
  setting <- shiny::reactive({
    s <- c(list(family = input$family),
           stats::setNames(lapply(names(app_fields), function(n) input[[n]]),
                           names(app_fields)),
           stats::setNames(lapply(app_limit_ids(), function(id) input[[id]]),
                           app_limit_ids()))
    for (name in names(linked())) {
      if (!is_single_number(s[[name]])) s[[name]] <- linked()[[name]]
    }
    s
  })
  checked <- shiny::reactive(app_check_setting(setting()))
  # Every change of the setting goes into the page's address. The address
  # the page opened with stands until then: it may be a link the page is
  # still reading.
  # A family that is none of ours stays out of it.
  shiny::observeEvent(setting(), ignoreInit = TRUE, {
    if (is.null(family_of(setting()$family))) return()
    shiny::updateQueryString(app_link_query(setting()), mode = "replace")
  })

  # state: "idle", "waiting" (for a slot), "starting" (the background
  # process) or "running".
  # progress: the search's own share done, as its last progress line says;
  # notice: what the page says about a Search clicked meanwhile.
  run <- shiny::reactiveValues(state = "idle", started = NULL, seconds = 0,
                               ahead = 0L, idle_since = NULL,
                               frontier = NULL, message = "",
                               progress = "", notice = "",
                               field_errors = character(), warnings = NULL)
  id <- session$token
  worker <- NULL
  # Where the background search writes its progress lines.
  progress_file <- tempfile("tarnwick-progress-", fileext = ".txt")
  progress_size <- -1
  wanted <- NULL  # the setting of the search waiting or starting
  threads <- NULL # the threads its slot gives it
  end_worker <- function() {
    app_end_worker(worker)
    worker <<- NULL
  }
  session$onSessionEnded(function() {
    slots_release(slots, id)
    end_worker()
    unlink(progress_file)
  })

  start <- function(s) {
    state <- run$state
    if (!identical(state, "idle")) {
      # The status line above shows how far it is.
      run$notice <- if (identical(state, "waiting"))
        "A search is already waiting for its turn: press Stop first to search another setting." else
        "A search is already running: press Stop first to search another setting."
      return()
    }
    checked <- app_check_setting(s)
    if (!checked$ok) {
      run$message <- if (is.na(checked$errors["family"]))
        "Mend the fields marked in red first." else checked$errors[["family"]]
      return()
    }
    linked(list())
    run$notice <- ""
    wanted <<- s
    run$field_errors <- character()
    run$warnings <- NULL
    run$message <- ""
    run$state <- "waiting"
    slots_wait(slots, id)
    advance()
  }

  begin_search <- function() {
    call <- app_search_call(wanted, nthreads = threads)
    unlink(progress_file)
    progress_size <<- -1
    run$progress <- ""
    worker$call(app_background_search, list(fun = call$fun, args = call$args,
                                             progress_file = progress_file))
    run$state <- "running"
  }

  finish <- function(result) {
    slots_release(slots, id)
    outcome <- app_outcome(result, run$seconds)
    for (name in names(outcome)) run[[name]] <- outcome[[name]]
    run$notice <- ""
    run$progress <- ""
    run$state <- "idle"
    run$idle_since <- Sys.time()
  }

  # One step of a search that waits, starts or runs; never waits itself.
  advance <- function() {
    state <- run$state
    if (identical(state, "waiting")) {
      threads <<- slots_take(slots, id, tarnwick_threads())
      if (is.null(threads)) {
        run$ahead <- slots_ahead(slots, id)
        return()
      }
      run$started <- Sys.time()
      run$seconds <- 0
      if (!is.null(worker) && worker$is_alive() &&
          identical(worker$get_state(), "idle")) {
        begin_search()
      } else {
        end_worker()
        worker <<- app_new_worker()
        run$state <- "starting"
      }
      return()
    }
    run$seconds <- as.numeric(difftime(Sys.time(), run$started,
                                       units = "secs"))
    size <- file.size(progress_file)
    if (identical(state, "running") && !is.na(size) && size != progress_size) {
      progress_size <<- size
      run$progress <- app_progress_text(progress_file)
    }
    if (worker$poll_process(0) != "ready") return()
    # A session that died reports it as an error of read().
    result <- tryCatch(worker$read(), error = function(e) list(error = e))
    if (identical(state, "starting") && is.null(result$error)) {
      begin_search()
    } else {
      finish(result)
    }
  }

  shiny::observe({
    if (identical(run$state, "idle")) return()
    shiny::invalidateLater(200)
    shiny::isolate(advance())
  })

  # An idle background process ends after idle_minutes.
  shiny::observe({
    since <- run$idle_since
    if (!identical(run$state, "idle") || is.null(since) ||
        !is.finite(idle_minutes)) return()
    left <- idle_minutes * 60 -
      as.numeric(difftime(Sys.time(), since, units = "secs"))
    if (left > 0) {
      shiny::invalidateLater(ceiling(left * 1000))
    } else {
      end_worker()
      run$idle_since <- NULL
    }
  })

  # A refusal of the search stands until the fields change.
  shiny::observeEvent(setting(), run$field_errors <- character())
  shiny::observeEvent(input$run, start(setting()))
  shiny::observeEvent(input$stop, {
    state <- run$state
    if (identical(state, "running")) {
      worker$interrupt()
    } else if (state %in% c("waiting", "starting")) {
      # No search has begun: the slot or the place in the queue goes, and
      # a process still starting with it.
      slots_release(slots, id)
      if (identical(state, "starting")) end_worker()
      run$state <- "idle"
      run$notice <- ""
      run$message <- "Stopped before the search began."
    }
  })
  # The setting of the page's address goes into the fields, and a complete
  # one asks for its search as the page opens. Each number goes in with all
  # its digits, so the fields hold the very values start() checks. A field
  # of the family that the link lacks is left empty, and the page says
  # which: no starting value stands in for it unseen.
  shiny::observeEvent(session$clientData$url_search, once = TRUE, {
    s <- app_link_setting(session$clientData$url_search)
    if (is.null(s)) return()
    if (!is.null(s$family) &&
        !any(vapply(names(families), identical, NA, s$family))) {
      run$message <- sprintf("The address has family = %s: choose %s.",
                             describe_value(s$family),
                             paste(names(families), collapse = " or "))
      return()
    }
    if (!is.null(s$family)) {
      shiny::updateRadioButtons(session, "family", selected = s$family)
    }
    fields <- intersect(names(app_fields), names(s))
    missing <- app_link_missing(s)
    blank <- if (is.null(s$family)) character() else setdiff(missing, "family")
    for (name in fields) {
      shiny::updateNumericInput(session, name, value =
        if (is_single_number(s[[name]])) app_number_text(s[[name]]) else "")
    }
    for (name in blank) shiny::updateNumericInput(session, name, value = "")
    for (id in intersect(app_limit_ids(), names(s))) {
      shiny::updateTextInput(session, id, value = app_limit_text(s[[id]]))
      s[[id]] <- app_limit_text(s[[id]])
    }
    if (length(app_limits(s))) session$sendCustomMessage("tarnwick_open", "constraints")
    linked(c(Filter(function(v) !is_single_number(v), s[fields]),
             stats::setNames(rep(list(NA), length(blank)), blank)))
    if (length(missing)) {
      run$message <- app_missing_text(missing)
    } else {
      start(s)
    }
  })

  output$status_text <- shiny::renderText({
    switch(run$state,
           waiting = app_waiting_text(run$ahead),
           starting = , running = paste0(
             sprintf("Searching ... %.1f s", run$seconds),
             if (nzchar(run$progress)) paste0(": ", run$progress)),
           run$message)
  })
  output$notice_text <- shiny::renderText(run$notice)

  # Warnings of the search that the fields do not show already.
  output$search_warnings_text <- shiny::renderUI({
    w <- setdiff(unique(run$warnings), checked()$warnings)
    if (length(w)) lapply(w, shiny::div, class = "tarnwick-warning")
  })

  lapply(c(names(app_fields), app_limit_ids()), function(name) {
    output[[paste0("msg_", name, "_text")]] <- shiny::renderUI({
      error <- c(checked()$errors[name], run$field_errors[name])
      error <- error[!is.na(error) & error != ""]
      warning <- checked()$warnings[name]
      if (length(error)) error[[1L]]
      else if (!is.na(warning) && warning != "")
        shiny::span(class = "tarnwick-warning", warning)
    })
  })

  frontier <- shiny::reactive(run$frontier)
  output$has_frontier <- shiny::reactive(!is.null(frontier()))
  output$has_designs <- shiny::reactive(length(frontier()$designs) > 0L)
  for (name in c("has_frontier", "has_designs")) {
    shiny::outputOptions(output, name, suspendWhenHidden = FALSE)
  }
  output$not_found_text <- shiny::renderText({
    f <- frontier()
    shiny::req(f, !length(f$designs))
    paste(trimws(not_found_text(f$optimal)), collapse = " ")
  })
  shiny::observe({
    f <- frontier()
    choices <- if (!is.null(f) && length(f$designs)) {
      tab <- app_design_table(f)
      stats::setNames(attr(tab, "frontier_rows"),
                      sprintf("%d. %s: Nmax %d, EN %.2f", tab$row, tab$design,
                              tab$Nmax, tab$EN))
    } else {
      character()
    }
    shiny::updateSelectInput(session, "design", choices = choices,
                             selected = utils::tail(choices, 1L))
  })
  chosen <- shiny::reactive({
    f <- frontier()
    shiny::req(f)
    i <- suppressWarnings(as.integer(input$design))
    if (length(i) && !is.na(i) && i <= length(f$designs)) f$designs[[i]]
    else f$optimal
  })

  output$designs <- shiny::renderTable({
    f <- frontier()
    shiny::req(f, length(f$designs))
    app_design_shown(app_design_table(f))
  }, align = function() {
    # The kind of design to the left, every figure to the right.
    paste0("rl", strrep("r", length(family_of(frontier()$family)$app_columns) + 6L))
  })
  output$frontier_plot <- shiny::renderPlot({
    f <- frontier()
    shiny::req(f, length(f$designs))
    plot(f)
  })
  output$power_plot <- shiny::renderPlot({
    d <- chosen()
    shiny::req(isTRUE(d$found))
    plot(d)
  })
  output$design_print <- shiny::renderPrint(print(chosen()))
  output$design_oc <- shiny::renderPrint({
    d <- chosen()
    shiny::req(isTRUE(d$found))
    print(app_oc(d))
  })

  # The analysis and the interim tabs: the package's functions for the
  # design shown, given the counts entered (an empty field gives none).
  entered <- function(prefix, names) {
    values <- lapply(stats::setNames(names, names),
                     function(n) input[[paste0(prefix, n)]])
    values[vapply(values, is_single_number, NA)]
  }
  analysis <- shiny::reactive({
    d <- chosen()
    shiny::req(isTRUE(d$found))
    counts <- entered("an_", c("x11", "x21", "x12", "x22", "x22s"))
    if (!length(counts)) return(list(report = NULL, message = ""))
    app_analysis(d, counts, input$an_conf)
  })
  output$analysis_message_text <- shiny::renderText(analysis()$message)
  output$analysis_report <- shiny::renderText({
    a <- analysis()
    if (is.null(a$report)) {
      "Enter x11 and x21 (and the stage-2 counts of the branch they chose) for the report."
    } else {
      paste(format(a$report), collapse = "\n")
    }
  })
  outcomes <- shiny::reactive({
    d <- chosen()
    shiny::req(isTRUE(d$found))
    every <- app_analysis(d, list(), input$an_conf)
    shiny::validate(shiny::need(is.null(every$message) || !nzchar(every$message),
                                every$message))
    as.data.frame(every$report)
  })
  output$outcomes <- shiny::renderTable(app_outcomes_shown(outcomes()),
                                        align = "rlrrrlrrrrrr")
  interim <- shiny::reactive({
    d <- chosen()
    shiny::req(isTRUE(d$found))
    app_interim(d, entered("im_", c("x11", "x21", "n12", "n22", "n22s")))
  })
  output$interim_message_text <- shiny::renderText(interim()$message)
  output$interim_report <- shiny::renderText({
    a <- interim()
    if (!is.null(a$report)) paste(format(a$report), collapse = "\n")
    else if (!nzchar(a$message)) "Enter x11 and x21 for the interim decision."
    else ""
  })

  csv <- function(name, rows) {
    shiny::downloadHandler(
      filename = function() sprintf("tarnwick-%s.csv", name),
      content = function(file) utils::write.csv(rows(), file,
                                                row.names = FALSE))
  }
  output$download_design <- csv("design", function() as.data.frame(chosen()))
  output$download_frontier <- csv("frontier",
                                  function() as.data.frame(frontier()))
  output$download_outcomes <- csv("outcomes", outcomes)
  output$download_report <- shiny::downloadHandler(
    filename = "tarnwick-report.html",
    content = function(file) {
      d <- chosen()
      with_analysis <- isTRUE(input$report_analysis) && isTRUE(d$found)
      app_report(frontier(), d, file,
                 outcomes = if (with_analysis) outcomes(),
                 analysis = if (with_analysis) analysis()$report)
    })
}

# The HTML report of a frontier and its chosen design, from the template in
# inst/app.
app_report <- function(frontier, design, file, outcomes = NULL,
                       analysis = NULL) {
  need_packages("rmarkdown", "The report")
  dir <- tempfile("tarnwick-report")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  template <- file.path(dir, "report.Rmd")
  file.copy(system.file("app", "report.Rmd", package = "tarnwick"), template)
  out <- rmarkdown::render(
    template, output_file = "report.html", output_dir = dir,
    intermediates_dir = dir, knit_root_dir = dir, quiet = TRUE,
    params = list(frontier = frontier, design = design, outcomes = outcomes,
                  analysis = analysis),
    envir = new.env(parent = globalenv()))
  file.copy(out, file, overwrite = TRUE)
}

# The app, with its own search slots. The page writes and reads its address
# itself (app_link_query(), app_link_setting()) rather than through Shiny's
# bookmarks, which would take in every input of the page and restore values
# a field cannot take (a family of two names) before any check.
app_object <- function(max_searches = max(1L, tarnwick_threads() %/% 2L),
                       idle_minutes = 5) {
  shiny::shinyApp(app_ui, app_server_of(app_slots(max_searches),
                                        idle_minutes))
}
