# The planner's page: the fields in the sidebar, the results in the main
# panel. Its styles are inst/app/app.css, read as the page is built.

app_ui <- function(request) {
  shiny::fluidPage(
    shiny::tags$head(
      # The constraints section opens when a link fills one of its fields.
      shiny::tags$script(shiny::HTML(
        "$(document).on('shiny:connected', function() {
           Shiny.addCustomMessageHandler('tarnwick_open', function(id) {
             document.getElementById(id).open = true;
           });
         });")),
      shiny::tags$style(shiny::HTML(app_ui_css()))),
    shiny::titlePanel("tarnwick: two-stage designs for two subgroups"),
    shiny::sidebarLayout(
      shiny::sidebarPanel(
        width = 3,
        shiny::radioButtons("family", "design family",
                            names(families), inline = TRUE),
        app_ui_fields(),
        app_ui_error_rule(),
        app_ui_constraints(),
        shiny::actionButton("run", "Search", class = "btn-primary"),
        shiny::actionButton("stop", "Stop"),
        shiny::div(id = "status", shiny::textOutput("status_text",
                                                    inline = TRUE)),
        shiny::div(id = "notice", shiny::textOutput("notice_text",
                                                    inline = TRUE)),
        shiny::div(id = "search_warnings", class = "tarnwick-message",
                   shiny::uiOutput("search_warnings_text"))),
      shiny::mainPanel(width = 9, app_ui_guidance(), app_ui_not_found(),
                       shiny::div(id = "stale", shiny::uiOutput("stale_note")),
                       app_ui_results())))
}

app_ui_css <- function() {
  paste(readLines(system.file("app", "app.css", package = "tarnwick")),
        collapse = "\n")
}

# The families that take something, as "Jones,Parashar" (several
# families: a group), given whether each family takes it.
app_ui_takers <- function(takes) {
  paste(names(families)[vapply(names(families), takes, NA)], collapse = ",")
}

# Content shown only while the family is one of `group`; content of every
# family as it is.
app_ui_for <- function(group, content) {
  if (group == paste(names(families), collapse = ",")) return(content)
  shown_for <- paste0("'", strsplit(group, ",")[[1L]], "'", collapse = ", ")
  shiny::conditionalPanel(sprintf("[%s].indexOf(input.family) >= 0", shown_for),
                          content)
}

app_ui_field <- function(name) {
  f <- app_fields[[name]]
  shiny::div(
    class = "tarnwick-field",
    # An empty starting value is "" in the page: R's NA would be written
    # "NA", which a number field does not hold.
    shiny::numericInput(name, f$label, if (is.na(f$value)) "" else f$value,
                        step = f$step),
    shiny::div(id = paste0("msg_", name), class = "tarnwick-message",
               shiny::uiOutput(paste0("msg_", name, "_text"),
                               inline = TRUE)))
}

# The fields every family takes, then, for each group of families that
# alone take some, those in a panel shown only for them.
app_ui_fields <- function() {
  takers <- vapply(names(app_fields), function(name) {
    app_ui_takers(function(f) name %in% families[[f]]$setting)
  }, "")
  everyone <- paste(names(families), collapse = ",")
  groups <- c(everyone, unique(takers[takers != everyone]))
  lapply(groups, function(group) {
    fields <- names(app_fields)[takers == group]
    # Fields a family may leave empty are said so below them.
    optional <- Reduce(intersect, lapply(strsplit(group, ",")[[1L]],
                                         app_optional_fields))
    hint <- if (length(optional) && all(optional %in% fields)) {
      shiny::p(id = "stage1_hint", class = "tarnwick-hint", sprintf(
        "Left empty, %s are searched too (the whole stage 1); fill them in to fix it.",
        app_and(optional[order(match(optional, fields))])))
    }
    app_ui_for(group, c(lapply(fields, app_ui_field), list(hint)))
  })
}

# The error the search keeps within alpha: the type I error with both
# subgroups at p0 (the searches' default), or also the strong familywise
# error.
app_ui_error_rule <- function() {
  shiny::div(
    class = "tarnwick-field",
    shiny::radioButtons(
      "error", "error kept within alpha",
      c("type I error, both at p0 (global)" = "global",
        "also the strong familywise error (strong)" = "strong")),
    shiny::div(id = "msg_error", class = "tarnwick-message",
               shiny::uiOutput("msg_error_text", inline = TRUE)))
}

# The constraint fields, in a section of their own that opens on a click;
# those that only some families' searches take are shown only for them.
app_ui_constraints <- function() {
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
    app_ui_takers(function(f) name %in% app_limit_names(f))
  }, "")
  limit_groups <- lapply(unique(limit_takers), function(group) {
    app_ui_for(group, lapply(app_limit_ids()[limit_takers == group], limit_field))
  })
  shiny::tags$details(
    id = "constraints",
    shiny::tags$summary("constraints on the design"),
    shiny::p(class = "tarnwick-hint",
             "A number fixes the integer, lo-hi bounds it; empty: free."),
    limit_groups)
}

# Before the first search: what to do, and what the page then shows.
app_ui_guidance <- function() {
  shiny::conditionalPanel(
    "!output.has_frontier",
    shiny::div(
      id = "guidance",
      shiny::p("Enter the setting on the left (the design family, the error",
               "rates, the response rates and the largest number of",
               "patients) and press Search."),
      shiny::p("The page then lists the minimax, admissible and optimal",
               "designs of the frontier and plots them; for the design you",
               "choose it gives its operating characteristics, the analysis",
               "of a finished trial and the interim decision, and the",
               "downloads for a protocol. The address of the page holds the",
               "setting: bookmark it or send it as a link.")))
}

# A search that found nothing: what was asked and what to try, alone.
app_ui_not_found <- function() {
  shiny::conditionalPanel(
    "output.has_frontier && !output.has_designs",
    shiny::div(id = "not_found", shiny::textOutput("not_found_text")))
}

# Shown once a search has given a frontier with designs.
app_ui_results <- function() {
  shiny::conditionalPanel(
    "output.has_designs",
    shiny::h4("Minimax, admissible and optimal designs"),
    shiny::div(id = "search_note", shiny::textOutput("search_note_text")),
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
      app_ui_scenarios(),
      app_ui_analysis(),
      app_ui_interim()),
    shiny::downloadButton("download_design", "design (CSV)"),
    shiny::downloadButton("download_frontier", "frontier (CSV)"),
    shiny::downloadButton("download_report", "report (HTML)"),
    shiny::downloadButton("download_report_docx", "report (Word)"))
}

app_ui_count <- function(id, label, value = NA, step = 1) {
  shiny::div(class = "tarnwick-count",
             shiny::numericInput(id, label, value, min = 0, step = step))
}

# A tab of the design shown: its paragraph `intro`, rows of entry fields
# (a list of rows, each a list of fields), the message about what was
# entered (id "<title>_message") and the report (id `report`), then the
# rest of the tab.
app_ui_tab <- function(title, intro, rows, report, ...) {
  shiny::tabPanel(
    title, intro,
    lapply(rows, function(row) shiny::div(class = "tarnwick-counts", row)),
    shiny::div(id = paste0(title, "_message"), class = "tarnwick-message",
               shiny::textOutput(paste0(title, "_message_text"))),
    shiny::verbatimTextOutput(report), ...)
}

# Other true rates: the scenario grid of the chosen design and its heat map.
app_ui_scenarios <- function() {
  rates <- function(id, label) {
    shiny::div(class = "tarnwick-rates",
               shiny::textInput(id, label, "", placeholder = "0.1, 0.2, 0.3"))
  }
  app_ui_tab(
    "scenarios",
    shiny::p("The operating characteristics of the design shown under other",
             "true rates: every pair of a rate of subgroup 1 and one of",
             "subgroup 2 entered (numbers from 0 to 1, separated by commas",
             "or spaces)."),
    list(list(rates("sc_p1", "true rates of subgroup 1"),
              rates("sc_p2", "true rates of subgroup 2"))),
    "scenarios_print",
    shiny::p(class = "tarnwick-hint",
             "The heat map shows a grid of at least two rates of each subgroup."),
    shiny::plotOutput("scenarios_plot", height = 420))
}

app_ui_analysis <- function() {
  count <- app_ui_count
  app_ui_tab(
    "analysis",
    shiny::p("The exact analysis of each subgroup once the trial has ended.",
             "Enter the responses observed; leave empty the counts of",
             "stages the trial did not have, and the stage-2 sizes that",
             "ran as planned."),
    list(list(count("an_x11", "x11"), count("an_x21", "x21"),
              count("an_x12", "x12"), count("an_x22", "x22"),
              count("an_x22s", "x22s"),
              shiny::div(class = "tarnwick-count",
                         shiny::numericInput("an_conf", "conf.level",
                                             0.95, step = 0.01))),
         list(count("an_n12", "n12 treated"), count("an_n22", "n22 treated"),
              count("an_n22s", "n22s treated"))),
    "analysis_report",
    shiny::h5("Every outcome of the design (for the analysis plan)"),
    shiny::div(id = "outcomes_box", shiny::tableOutput("outcomes")),
    shiny::downloadButton("download_outcomes", "every outcome (CSV)"),
    shiny::checkboxInput("report_analysis",
                         "the report includes the analysis", FALSE))
}

app_ui_interim <- function() {
  count <- app_ui_count
  app_ui_tab(
    "interim",
    shiny::p("The interim decision once stage 1 is complete. Enter the",
             "stage-1 responses and, should stage 2 not run as planned,",
             "the new stage-2 size of a subgroup that goes on. Should",
             "stage 1 have treated other numbers of patients than planned,",
             "enter them: the design is then re-planned with them (the",
             "responses are not used), or keeps its boundaries when",
             "re-planning is off."),
    list(list(count("im_x11", "x11"), count("im_x21", "x21"),
              count("im_n12", "new n12"), count("im_n22", "new n22"),
              count("im_n22s", "new n22s")),
         list(count("im_n11", "n11 treated"), count("im_n21", "n21 treated"),
              shiny::div(class = "tarnwick-count",
                         shiny::checkboxInput("im_replan", "re-plan", TRUE)),
              count("im_prior_a", "prior a", 0.5, 0.1),
              count("im_prior_b", "prior b", 0.5, 0.1))),
    "interim_report")
}
