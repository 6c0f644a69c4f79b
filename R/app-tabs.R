# What the planner shows of a frontier and a chosen design: the table of
# designs, and the analysis and interim tabs.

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
               df[keep, c(ints, "Nmax", "EN", "typeI_error", "fwer_strong",
                          "power", "q_low", "q_high")],
               stringsAsFactors = FALSE)
  rownames(tab) <- NULL
  attr(tab, "frontier_rows") <- keep
  tab
}

# What a frontier's designs were searched for, in a sentence: the error
# kept within alpha and, for a Jones search, whether its stage 1 was given
# or searched (then the minimax and optimal designs are the best of the
# whole family, else only of that stage 1).
app_search_note <- function(frontier) {
  strong <- identical(frontier$inputs$error, "strong")
  error <- if (strong) {
    "type I error and strong familywise error (fwer_strong) at most alpha"
  } else {
    "type I error at most alpha with both subgroups at p0; fwer_strong may exceed it"
  }
  stage1 <- if (identical(frontier$family, "Jones")) {
    given <- jones_stage1_of(frontier$inputs)
    scope <- if (all(is.na(given))) {
      "the best of every Jones design within nmax"
    } else if (anyNA(given)) {
      sprintf("the best of the Jones designs with %s", app_and(sprintf(
        "%s = %d", names(given), given)[!is.na(given)]))
    } else {
      "the best for this stage 1 only"
    }
    sprintf("; %s, so the minimax and optimal designs are %s",
            jones_stage1_text(frontier$inputs), scope)
  }
  paste0("Searched with ", error, stage1, ".")
}

# The choices of the design shown: every design of the frontier, in its
# order, the value its row in the frontier; those of the table by their
# number and kind there. The optimal design is the one selected.
app_design_choices <- function(frontier) {
  df <- as.data.frame(frontier)
  if (!nrow(df)) return(character())
  tab <- app_design_table(frontier)
  at <- match(seq_len(nrow(df)), attr(tab, "frontier_rows"))
  labels <- ifelse(is.na(at), sprintf("frontier design %d", seq_len(nrow(df))),
                   sprintf("%d. %s", tab$row[at], tab$design[at]))
  choices <- stats::setNames(as.character(seq_len(nrow(df))),
                             sprintf("%s: Nmax %d, EN %.2f", labels,
                                     as.integer(df$Nmax), df$EN))
  attr(choices, "selected") <- choices[which(df$optimal)[1L]]
  choices
}

# The table as the page shows it: the probabilities with four places, as
# print() of a design shows them, EN with two and the weights with three.
app_design_shown <- function(tab) {
  places <- c(typeI_error = 4L, fwer_strong = 4L, power = 4L, EN = 2L,
              q_low = 3L, q_high = 3L)
  for (name in names(places)) {
    tab[[name]] <- formatC(tab[[name]], digits = places[[name]], format = "f")
  }
  tab
}

# A function of the design's family by its suffix ("_inference",
# "_interim"), called with `args`.
app_family_call <- function(design, suffix, args) {
  fun <- get(paste0(family_of(design$family)$prefix, suffix),
             envir = asNamespace("tarnwick"))
  do.call(fun, args)
}

# What a tab shows for counts entered: the function's result (`report`,
# NULL when there is nothing to report), or its message about them in the
# page's words. Its warnings (stage 1 kept its boundaries though it ran
# with other sizes) are the message beside a result: the page shows them,
# and the server's log stays clean.
app_tab_result <- function(design, suffix, args, fun = app_family_call) {
  warnings <- character()
  result <- tryCatch(
    withCallingHandlers(
      list(report = fun(design, suffix, c(list(design = design), args)),
           message = ""),
      warning = function(w) {
        warnings <<- c(warnings, app_page_words(conditionMessage(w)))
        invokeRestart("muffleWarning")
      }),
    error = function(e) {
      list(report = NULL, message = app_page_words(conditionMessage(e)))
    })
  if (!nzchar(result$message) && length(warnings)) {
    result$message <- paste(unique(warnings), collapse = " ")
  }
  result
}

# A message of the package's functions as the page says it: a count that
# R would have NULL is a field left empty, and the NA an empty field gives
# is an empty field.
app_page_words <- function(message) {
  message <- gsub("must be NULL", "must be left empty", message, fixed = TRUE)
  sub("; got NA\\.$", "; the field is empty.", message)
}

# The analysis of a finished trial for the counts entered (none: the table
# of every outcome) and the stage-2 sizes treated among them (n12, n22,
# n22s; those not entered ran as planned), at the confidence level of its
# field (empty: the function's default).
app_analysis <- function(design, counts, conf.level = NULL) {
  args <- c(counts, if (is_single_number(conf.level)) list(conf.level = conf.level))
  app_tab_result(design, "_inference", args)
}

# The interim decision, once x11 and x21 are entered: with new stage-2
# sizes, actual stage-1 sizes (n11, n21) and whether to re-plan with them
# (`replan`), and the prior of the predictive probability (`prior`, a pair
# whose NA is a field left empty, which the function refuses), as entered.
# A re-plan is a search: `replans` (app_replans()) gives its outcome once
# the background session has run it, and until then the result holds the
# re-plan wanted (`replan`) and what the page says of it; without
# `replans` it runs here, as the background session runs it.
app_interim <- function(design, counts, prior = NULL, replan = TRUE,
                        replans = NULL) {
  if (!all(c("x11", "x21") %in% names(counts))) {
    return(list(report = NULL, message = ""))
  }
  sizes <- intersect(c("n11", "n21"), names(counts))
  prior <- if (!is.null(prior)) list(prior = prior)
  args <- c(counts, prior, if (length(sizes)) list(replan = replan))
  want <- if (length(sizes) && isTRUE(replan)) app_replan_wanted(design, counts)
  if (is.null(want)) return(app_tab_result(design, "_interim", args))
  if (!is.null(want$message)) return(list(report = NULL, message = want$message))
  outcome <- if (is.null(replans)) {
    tryCatch(list(design = app_background_replan(design, want$stage1,
                                                 design$inputs$nthreads)),
             error = function(e) app_replan_outcome(list(error = e), 0))
  } else {
    replans$outcome(want)
  }
  if (is.null(outcome) || isTRUE(outcome$stopped)) {
    return(list(report = NULL, message = replans$text(want), replan = want))
  }
  if (!is.null(outcome$message)) return(list(report = NULL, message = outcome$message))
  # The interim of the re-planned design, which has the actual stage 1,
  # with the record of the sizes planned and run, as *_interim() gives it.
  result <- app_tab_result(outcome$design, "_interim",
                           c(counts[setdiff(names(counts), sizes)], prior))
  if (!is.null(result$report)) {
    result$report$stage1 <- stage1_record(list(
      sizes = want$sizes, planned = design[c("n11", "n21")],
      design = outcome$design), TRUE)
  }
  result
}

# The re-plan an interim's stage-1 sizes ask for: NULL when they are the
# planned ones (or the design is no search's result, which the interim
# itself refuses or keeps), the message of the interim's check of the
# stage-1 counts and sizes, or the design, the whole actual stage 1
# (`stage1`) and the sizes that changed (`sizes`).
app_replan_wanted <- function(design, counts) {
  if (!inherits(design, "tarnwick_design") || !isTRUE(design$found)) return(NULL)
  names <- intersect(c("n11", "n21"), names(counts))
  # The interim with the planned boundaries checks the sizes and counts as
  # it would after the re-plan, before any search runs.
  checked <- app_tab_result(design, "_interim", c(
    counts[c("x11", "x21", names)], list(replan = FALSE)))
  if (is.null(checked$report)) return(list(message = checked$message))
  actual <- lapply(counts[names], as.integer)
  changed <- names[vapply(names, function(n) {
    !identical(as.integer(design[[n]]), actual[[n]])
  }, NA)]
  if (!length(changed)) return(NULL)
  list(design = design, sizes = actual[changed],
       stage1 = utils::modifyList(lapply(design[c("n11", "n21")], as.integer),
                                  actual[changed]))
}

# The interim's re-plans of a page, each a search run by the page's search
# machine (`search`, whose state is in `run`) like the page's searches:
# those that ended (the re-planned design or the interim's message, the
# last ten kept), the one stopped (not asked for again until the sizes
# change), the asking, and what the interim tab says meanwhile.
app_replans <- function(run, search) {
  ended <- shiny::reactiveVal(list())
  stopped <- shiny::reactiveVal(NULL)
  asked <- shiny::reactiveVal(NULL)
  outcome <- function(want) {
    for (e in ended()) if (identical(e$want, want)) return(e$outcome)
    if (identical(stopped(), want)) list(stopped = TRUE)
  }
  # Whether the re-plan asked for has been told to stop.
  cancelled <- FALSE
  # Called by an observer with the re-plan the interim tab wants (NULL for
  # none): it starts once no search waits or runs. One asked for sizes no
  # longer entered (typing 200 enters 2 and 20 first) is stopped, once.
  ask <- function(want) {
    if (!is.null(shiny::isolate(stopped())) &&
        !identical(shiny::isolate(stopped()), want)) stopped(NULL)
    running <- shiny::isolate(asked())
    if (!is.null(running) && !identical(running, want) && !cancelled) {
      cancelled <<- TRUE
      shiny::isolate(search$stop())
    }
    if (is.null(want) || !identical(run$state, "idle") ||
        !is.null(shiny::isolate(outcome(want)))) return()
    shiny::isolate({
      asked(want)
      cancelled <<- FALSE
      search$replan(want$design, want$stage1, done = function(o) {
        asked(NULL)
        if (isTRUE(o$stopped)) stopped(want)
        else ended(c(list(list(want = want, outcome = o)),
                     utils::head(ended(), 9L)))
      })
    })
  }
  text <- function(want) {
    sizes <- app_and(sprintf("%s = %d (planned %d)", names(want$sizes),
                             unlist(want$sizes),
                             as.integer(unlist(want$design[names(want$sizes)]))))
    if (identical(stopped(), want)) {
      sprintf("The re-plan for a stage 1 of %s was stopped: enter the sizes again to re-plan.",
              sizes)
    } else if (identical(asked(), want) || identical(run$state, "idle")) {
      sprintf("Re-planning the design for a stage 1 of %s: the search runs in the background (see the status; Stop ends it).",
              sizes)
    } else {
      sprintf("The re-plan for a stage 1 of %s waits for the search running.",
              sizes)
    }
  }
  list(outcome = outcome, ask = ask, text = text)
}

# The design an interim result has the trial analysed with: the re-planned
# one when stage 1 ran with other sizes and was re-planned, else NULL.
app_replanned <- function(interim) {
  s <- interim$report$stage1
  if (isTRUE(s$replanned) && inherits(s$design, "tarnwick_design")) s$design
}

# Rates typed in a field ("0.1, 0.3 0.5"): the numbers, NULL for an empty
# field, else the text itself, which the function then refuses by name.
app_rates_value <- function(text) {
  if (!is.character(text) || length(text) != 1L || is.na(text)) return(NULL)
  text <- trimws(text)
  if (!nzchar(text)) return(NULL)
  parts <- strsplit(text, "[[:space:],;]+")[[1L]]
  values <- suppressWarnings(as.numeric(parts))
  if (anyNA(values)) text else values
}

# The scenario grid of a design for the rates entered (the pairs of p1 and
# p2): the *_oc() result with grid = TRUE, or its message. A field left
# empty takes the planned rate.
app_scenarios <- function(design, p1, p2) {
  if (is.null(p1) && is.null(p2)) return(list(report = NULL, message = ""))
  args <- list(p1 = if (is.null(p1)) design$inputs$p1 else p1,
               p2 = if (is.null(p2)) design$inputs$p2 else p2, grid = TRUE)
  app_tab_result(design, "_oc", args, fun = function(d, suffix, args) {
    do.call(app_oc_function(d), args)
  })
}

# The table of every outcome as the page shows it: the figures with four
# places (p-values too small for them in two significant digits).
app_outcomes_shown <- function(t) {
  for (name in c("mle", "umvue", "median_unbiased", "conf_low", "conf_high")) {
    t[[name]] <- formatC(t[[name]], digits = 4, format = "f")
  }
  # Each path's level beside its p-value, formatted alike: they are read
  # against each other.
  for (name in intersect(c("p_value", "level"), names(t))) {
    v <- t[[name]]
    small <- !is.na(v) & v > 0 & v < 1e-4
    t[[name]] <- ifelse(small, formatC(v, digits = 1, format = "e"),
                        formatC(v, digits = 4, format = "f"))
  }
  t
}

# What a tab's report shows of its result `a`: the report's lines, the
# `hint` of what to enter while nothing is, and nothing beside a message.
app_report_text <- function(a, hint) {
  if (!is.null(a$report)) paste(format(a$report), collapse = "\n")
  else if (!nzchar(a$message)) hint
  else ""
}

app_oc_function <- function(design) {
  get(family_of(design$family)$oc_function, envir = asNamespace("tarnwick"))
}

app_oc <- function(design) app_oc_function(design)(design)

# The analysis and the interim tabs: the package's functions for the
# design shown (`chosen`, a reactive), given the counts entered (an empty
# field gives none). Returns the reactives of the analysis and of the table
# of every outcome, which the downloads take.
app_tab_outputs <- function(input, output, chosen, replans = NULL) {
  entered <- function(prefix, names) {
    values <- lapply(stats::setNames(names, names),
                     function(n) input[[paste0(prefix, n)]])
    values[vapply(values, is_single_number, NA)]
  }
  interim <- shiny::reactive({
    d <- chosen()
    shiny::req(isTRUE(d$found))
    prior <- c(input$im_prior_a, input$im_prior_b)
    prior <- if (length(prior) == 2L) as.double(prior)
    app_interim(d, entered("im_", c("x11", "x21", "n12", "n22", "n22s", "n11",
                                    "n21")),
                prior = prior, replan = !isFALSE(input$im_replan),
                replans = replans)
  })
  # A re-plan the interim wants runs in the background, as a search.
  if (!is.null(replans)) shiny::observe(replans$ask(interim()$replan))
  # The design the trial is analysed with: the one shown, or the one the
  # interim tab re-planned for a stage 1 of other sizes.
  analysed <- shiny::reactive({
    d <- chosen()
    shiny::req(isTRUE(d$found))
    replanned <- app_replanned(interim())
    if (!is.null(replanned) && isTRUE(replanned$found)) replanned else d
  })
  analysis <- shiny::reactive({
    d <- analysed()
    counts <- entered("an_", c("x11", "x21", "x12", "x22", "x22s", "n12",
                               "n22", "n22s"))
    if (!length(counts)) return(list(report = NULL, message = ""))
    app_analysis(d, counts, input$an_conf)
  })
  output$analysis_message_text <- shiny::renderText(analysis()$message)
  output$analysis_report <- shiny::renderText({
    a <- analysis()
    replanned <- !identical(analysed(), chosen())
    note <- if (replanned) "Analysed with the design the interim tab re-planned for the stage-1 sizes treated."
    if (is.null(a$report)) {
      paste(c(note, "Enter x11 and x21 (and the stage-2 counts of the branch they chose) for the report."),
            collapse = "\n")
    } else {
      paste(c(note, format(a$report)), collapse = "\n")
    }
  })
  outcomes <- shiny::reactive({
    d <- analysed()
    every <- app_analysis(d, list(), input$an_conf)
    shiny::validate(shiny::need(is.null(every$message) || !nzchar(every$message),
                                every$message))
    as.data.frame(every$report)
  })
  output$outcomes <- shiny::renderTable({
    t <- app_outcomes_shown(outcomes())
    t
  }, align = function() {
    # The branch and the decision to the left, every figure to the right.
    names <- names(outcomes())
    paste(ifelse(names %in% c("branch", "active"), "l", "r"), collapse = "")
  })
  output$interim_message_text <- shiny::renderText(interim()$message)
  output$interim_report <- shiny::renderText(
    app_report_text(interim(), "Enter x11 and x21 for the interim decision."))
  scenarios <- shiny::reactive({
    d <- chosen()
    shiny::req(isTRUE(d$found))
    app_scenarios(d, app_rates_value(input$sc_p1), app_rates_value(input$sc_p2))
  })
  output$scenarios_message_text <- shiny::renderText(scenarios()$message)
  output$scenarios_print <- shiny::renderText(app_report_text(
    scenarios(), "Enter true rates of either subgroup for the scenario grid (an empty field takes the planned rate)."))
  # The heat map needs a grid of at least two rates of each subgroup; a
  # field with one (or one typed so far) shows the table alone.
  output$scenarios_plot <- shiny::renderPlot({
    a <- scenarios()
    shiny::req(a$report)
    t <- as.data.frame(a$report)
    shiny::req(length(unique(t$p1)) >= 2L, length(unique(t$p2)) >= 2L)
    plot(a$report)
  })

  list(analysis = analysis, outcomes = outcomes)
}
