# The planner's server: per page, the setting of its fields, the search
# state machine that runs it in a background process, the reading of the
# page's address, and the outputs.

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
    s <- c(list(family = input$family, error = input$error),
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
  # still reading. A family that is none of ours stays out of it.
  shiny::observeEvent(setting(), ignoreInit = TRUE, {
    if (is.null(family_of(setting()$family))) return()
    shiny::updateQueryString(app_link_query(setting()), mode = "replace")
  })

  # state: "idle", "waiting" (for a slot), "starting" (the background
  # process) or "running"; job: what waits or runs ("search", or "replan"
  # for the interim's re-plan).
  # progress: the search's own share done, as its last progress line says;
  # notice: what the page says about a Search clicked meanwhile.
  run <- shiny::reactiveValues(state = "idle", started = NULL, seconds = 0,
                               ahead = 0L, idle_since = NULL,
                               frontier = NULL, message = "",
                               progress = "", notice = "",
                               field_errors = character(), warnings = NULL,
                               searched = NULL, job = "search")
  search <- app_search_machine(run, slots, session$token,
                               on_start = function() linked(list()))
  session$onSessionEnded(search$end)

  shiny::observe({
    if (identical(run$state, "idle")) return()
    shiny::invalidateLater(200)
    shiny::isolate(search$advance())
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
      search$end_worker()
      run$idle_since <- NULL
    }
  })

  # A refusal of the search stands until the fields change.
  shiny::observeEvent(setting(), run$field_errors <- character())
  shiny::observeEvent(input$run, search$start(setting()))
  shiny::observeEvent(input$stop, search$stop())
  shiny::observeEvent(session$clientData$url_search, once = TRUE, {
    app_read_link(session, run, linked, search$start)
  })

  app_status_outputs(output, run, checked)
  # Results of a setting the fields no longer hold: which fields changed,
  # and a Search for the setting they hold.
  output$stale_note <- shiny::renderUI({
    shiny::req(run$frontier, run$searched)
    changed <- app_changed_fields(run$searched, setting())
    if (!length(changed)) return(NULL)
    shiny::div(
      class = "tarnwick-stale",
      sprintf("These results are of the setting searched before %s changed.",
              app_and(changed)),
      shiny::actionButton("search_again", "Search", class = "btn-primary btn-sm"))
  })
  shiny::observeEvent(input$search_again, search$start(setting()))
  frontier <- shiny::reactive(run$frontier)
  chosen <- app_frontier_outputs(input, output, session, frontier)
  tabs <- app_tab_outputs(input, output, chosen, app_replans(run, search))
  app_downloads(input, output, frontier, chosen, tabs)
}

# The search of one page, as a state machine in `run` (its state, times,
# messages and result, which the outputs show): start() asks for a search
# of a setting, replan() for the interim's re-plan of a design (a search
# too, run the same way), advance() takes the next step of a job that
# waits for a slot, starts its background process or runs (it never waits
# itself), stop() interrupts or withdraws it, end() ends all at the end of
# the session. `on_start` is called when a search is asked for and
# accepted.
app_search_machine <- function(run, slots, id, on_start = function() NULL) {
  worker <- NULL
  # Where the background search writes its progress lines.
  progress_file <- tempfile("tarnwick-progress-", fileext = ".txt")
  progress_size <- -1
  # The job waiting, starting or running: its kind ("search" or "replan"),
  # its call for the threads of its slot, what its end does with callr's
  # result, and what its withdrawal before it began does.
  job <- NULL
  threads <- NULL # the threads its slot gives it
  end_worker <- function() {
    app_end_worker(worker)
    worker <<- NULL
  }

  start <- function(s) {
    if (!identical(run$state, "idle")) {
      # The status line above shows how far it is.
      run$notice <- app_busy_text(run$state, run$job)
      return()
    }
    checked <- app_check_setting(s)
    if (!checked$ok) {
      run$message <- if (is.na(checked$errors["family"]))
        "Mend the fields marked in red first." else checked$errors[["family"]]
      return()
    }
    on_start()
    run$field_errors <- character()
    run$warnings <- NULL
    begin_job(list(
      kind = "search",
      call = function(threads) app_search_call(s, nthreads = threads),
      end = function(result) {
        outcome <- app_outcome(result, run$seconds)
        # The setting of the results shown: a stopped or refused search
        # leaves the earlier results, and their setting, as they were.
        if (!is.null(outcome$frontier)) run$searched <- s
        for (name in names(outcome)) run[[name]] <- outcome[[name]]
      },
      withdrawn = function() run$message <- "Stopped before the search began."))
  }

  # The interim's re-plan of `design` with the stage-1 sizes `stage1`;
  # `done` gets what the page keeps of it (app_replan_outcome()). Asked for
  # only while no job waits or runs (FALSE then, and nothing starts).
  replan <- function(design, stage1, done) {
    if (!identical(run$state, "idle")) return(FALSE)
    begin_job(list(
      kind = "replan",
      call = function(threads) list(
        fun = "app_background_replan",
        args = list(design = design, stage1 = stage1, nthreads = threads)),
      end = function(result) {
        outcome <- app_replan_outcome(result, run$seconds)
        run$message <- outcome$status
        done(outcome)
      },
      withdrawn = function() {
        run$message <- "Stopped before the re-plan began."
        done(list(stopped = TRUE))
      }))
    TRUE
  }

  begin_job <- function(j) {
    job <<- j
    run$job <- j$kind
    run$notice <- ""
    run$message <- ""
    run$state <- "waiting"
    slots_wait(slots, id)
    advance()
  }

  begin_search <- function() {
    call <- job$call(threads)
    unlink(progress_file)
    progress_size <<- -1
    run$progress <- ""
    worker$call(app_background_search, list(fun = call$fun, args = call$args,
                                             progress_file = progress_file))
    run$state <- "running"
  }

  finish <- function(result) {
    slots_release(slots, id)
    ended <- job
    job <<- NULL
    ended$end(result)
    run$notice <- ""
    run$progress <- ""
    run$state <- "idle"
    run$idle_since <- Sys.time()
  }

  # A waiting job takes a slot when its turn has come, and then the idle
  # background process or a new one.
  take_slot <- function() {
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
  }

  advance <- function() {
    state <- run$state
    if (identical(state, "waiting")) return(take_slot())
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

  stop <- function() {
    state <- run$state
    if (identical(state, "running")) {
      worker$interrupt()
    } else if (state %in% c("waiting", "starting")) {
      # No job has begun: the slot or the place in the queue goes, and a
      # process still starting with it.
      slots_release(slots, id)
      if (identical(state, "starting")) end_worker()
      withdrawn <- job
      job <<- NULL
      run$state <- "idle"
      run$notice <- ""
      withdrawn$withdrawn()
    }
  }

  end <- function() {
    slots_release(slots, id)
    end_worker()
    unlink(progress_file)
  }

  list(start = start, replan = replan, advance = advance, stop = stop,
       end = end, end_worker = end_worker)
}

# Why a Search clicked while a job (`kind`) waits or runs (`state`) starts
# nothing.
app_busy_text <- function(state, kind) {
  sprintf("%s is already %s: press Stop first to search another setting.",
          if (identical(kind, "replan")) "The interim's re-plan" else "A search",
          if (identical(state, "waiting")) "waiting for its turn" else "running")
}

# What the status line says a job is doing once it has its slot.
app_job_text <- function(kind) {
  if (identical(kind, "replan")) "Re-planning stage 1" else "Searching"
}

# The setting of the page's address goes into the fields, and a complete
# one asks for its search (`start`) as the page opens. Each number goes in
# with all its digits, so the fields hold the very values start() checks.
# A field of the family that the link lacks is left empty, and the page
# says which: no starting value stands in for it unseen.
app_read_link <- function(session, run, linked, start) {
  s <- app_link_setting(session$clientData$url_search)
  if (is.null(s)) return()
  if (!is.null(s$family) &&
      !any(vapply(names(families), identical, NA, s$family))) {
    run$message <- sprintf("The address has family = %s: choose %s.",
                           describe_value(s$family),
                           paste(names(families), collapse = " or "))
    return()
  }
  if (!is.null(s$error) && !any(vapply(app_error_rules, identical, NA, s$error))) {
    run$message <- sprintf("The address has error = %s: choose %s.",
                           describe_value(s$error),
                           paste(app_error_rules, collapse = " or "))
    return()
  }
  if (!is.null(s$family)) {
    shiny::updateRadioButtons(session, "family", selected = s$family)
  }
  shiny::updateRadioButtons(session, "error", selected =
    if (is.null(s$error)) app_error_rules[[1L]] else s$error)
  fields <- intersect(names(app_fields), names(s))
  missing <- app_link_missing(s)
  # A stage-1 field the link leaves out is left empty, to be searched.
  optional <- if (is.null(s$family)) character() else
    setdiff(app_optional_fields(s$family), names(s))
  blank <- if (is.null(s$family)) character() else
    c(setdiff(missing, "family"), optional)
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
}

# The status line, the notice, the search's warnings and the message beside
# each field.
app_status_outputs <- function(output, run, checked) {
  output$status_text <- shiny::renderText({
    switch(run$state,
           waiting = app_waiting_text(run$ahead),
           starting = , running = paste0(
             sprintf("%s ... %.1f s", app_job_text(run$job), run$seconds),
             if (nzchar(run$progress)) paste0(": ", run$progress)),
           run$message)
  })
  output$notice_text <- shiny::renderText(run$notice)

  # Warnings of the search that the fields do not show already.
  output$search_warnings_text <- shiny::renderUI({
    w <- setdiff(unique(run$warnings), checked()$warnings)
    if (length(w)) lapply(w, shiny::div, class = "tarnwick-warning")
  })

  lapply(c("error", names(app_fields), app_limit_ids()), function(name) {
    output[[paste0("msg_", name, "_text")]] <- shiny::renderUI({
      error <- c(checked()$errors[name], run$field_errors[name])
      error <- error[!is.na(error) & error != ""]
      warning <- checked()$warnings[name]
      if (length(error)) error[[1L]]
      else if (!is.na(warning) && warning != "")
        shiny::span(class = "tarnwick-warning", warning)
    })
  })
  invisible()
}

# The outputs of a frontier: whether there is one and whether it has
# designs (the panels shown), the advice of one without, the table of
# designs and the choice among them, the plots, and the chosen design's
# print and operating characteristics. Returns the chosen design, a
# reactive.
app_frontier_outputs <- function(input, output, session, frontier) {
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
    choices <- if (!is.null(f) && length(f$designs)) app_design_choices(f)
    else character()
    shiny::updateSelectInput(session, "design", choices = c(choices),
                             selected = attr(choices, "selected"))
  })
  chosen <- shiny::reactive({
    f <- frontier()
    shiny::req(f)
    i <- suppressWarnings(as.integer(input$design))
    if (length(i) && !is.na(i) && i <= length(f$designs)) f$designs[[i]]
    else f$optimal
  })

  # The alignment is read from the table it aligns: shiny may ask for it
  # with a frontier that has no table (a search that found nothing after
  # one that found some), and one formed from the frontier alone then had
  # the length of no table ("Error in transform" in the app's log).
  designs_shown <- shiny::reactive({
    f <- frontier()
    shiny::req(f, length(f$designs))
    app_design_shown(app_design_table(f))
  })
  output$designs <- shiny::renderTable(designs_shown(), align = function() {
    # The kind of design to the left, every figure to the right.
    paste0("rl", strrep("r", ncol(designs_shown()) - 2L))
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
  # What the designs were searched for: the error kept within alpha and,
  # for a Jones search, whether its stage 1 was given or searched.
  output$search_note_text <- shiny::renderText({
    f <- frontier()
    shiny::req(f, length(f$designs))
    app_search_note(f)
  })
  output$design_print <- shiny::renderPrint(print(chosen()))
  output$design_oc <- shiny::renderPrint({
    d <- chosen()
    shiny::req(isTRUE(d$found))
    print(app_oc(d))
  })
  chosen
}

# The downloads: the chosen design, the frontier and every outcome as CSV
# files, and the HTML report (with the analysis when asked).
app_downloads <- function(input, output, frontier, chosen, tabs) {
  csv <- function(name, rows) {
    shiny::downloadHandler(
      filename = function() sprintf("tarnwick-%s.csv", name),
      content = function(file) utils::write.csv(rows(), file,
                                                row.names = FALSE))
  }
  output$download_design <- csv("design", function() as.data.frame(chosen()))
  output$download_frontier <- csv("frontier",
                                  function() as.data.frame(frontier()))
  output$download_outcomes <- csv("outcomes", tabs$outcomes)
  report <- function(format) {
    shiny::downloadHandler(
      filename = paste0("tarnwick-report.", format),
      content = function(file) {
        d <- chosen()
        with_analysis <- isTRUE(input$report_analysis) && isTRUE(d$found)
        app_report(frontier(), d, file,
                   outcomes = if (with_analysis) tabs$outcomes(),
                   analysis = if (with_analysis) tabs$analysis()$report,
                   format = format)
      })
  }
  output$download_report <- report("html")
  output$download_report_docx <- report("docx")
  invisible()
}
