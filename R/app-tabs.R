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
               df[keep, c(ints, "Nmax", "EN", "typeI_error", "power",
                          "q_low", "q_high")], stringsAsFactors = FALSE)
  rownames(tab) <- NULL
  attr(tab, "frontier_rows") <- keep
  tab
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
  places <- c(typeI_error = 4L, power = 4L, EN = 2L, q_low = 3L, q_high = 3L)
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
# page's words.
app_tab_result <- function(design, suffix, args) {
  tryCatch(list(report = app_family_call(design, suffix, c(list(design = design), args)),
                message = ""),
           error = function(e) {
             list(report = NULL, message = app_page_words(conditionMessage(e)))
           })
}

# A message of the package's functions as the page says it: a count that
# R would have NULL is a field left empty, and the NA an empty field gives
# is an empty field.
app_page_words <- function(message) {
  message <- gsub("must be NULL", "must be left empty", message, fixed = TRUE)
  sub("; got NA\\.$", "; the field is empty.", message)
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

# The analysis and the interim tabs: the package's functions for the
# design shown (`chosen`, a reactive), given the counts entered (an empty
# field gives none). Returns the reactives of the analysis and of the table
# of every outcome, which the downloads take.
app_tab_outputs <- function(input, output, chosen) {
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

  list(analysis = analysis, outcomes = outcomes)
}
