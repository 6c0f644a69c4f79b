# The report of a frontier and its chosen design, as a document: HTML for
# the browser, Word for a protocol's authors. The template in inst/app
# lays it out; the helpers here give it its tables and texts.

# Renders the report of `frontier` and the chosen `design` (with, when
# given, the outcome table and the analysis of the counts entered) to
# `file`, as HTML or as Word (.docx), through rmarkdown and pandoc.
app_report <- function(frontier, design, file, outcomes = NULL,
                       analysis = NULL, format = c("html", "docx"),
                       labels = NULL) {
  format <- match.arg(format)
  need_packages("rmarkdown", "The report")
  dir <- tempfile("tarnwick-report")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  template <- file.path(dir, "report.Rmd")
  file.copy(system.file("app", "report.Rmd", package = "tarnwick"), template)
  output <- if (format == "html") {
    rmarkdown::html_document(theme = NULL, highlight = NULL, mathjax = NULL,
                             self_contained = TRUE)
  } else {
    rmarkdown::word_document(highlight = NULL)
  }
  out <- rmarkdown::render(
    template, output_format = output,
    output_file = paste0("report.", format), output_dir = dir,
    intermediates_dir = dir, knit_root_dir = dir, quiet = TRUE,
    params = list(frontier = frontier, design = design, outcomes = outcomes,
                  analysis = analysis,
                  labels = subgroup_labels(design, labels)),
    envir = new.env(parent = globalenv()))
  file.copy(out, file, overwrite = TRUE)
}

# The row of the frontier that holds `design` (NA when none does): the
# same largest total and the same integers.
report_frontier_row <- function(frontier, design) {
  if (!isTRUE(design$found) || !length(frontier)) return(NA_integer_)
  fields <- family_of(frontier$family)$fields
  for (k in seq_along(frontier)) {
    if (identical(unlist(frontier[[k]][fields]), unlist(design[fields]))) {
      return(k)
    }
  }
  NA_integer_
}

# Why the chosen design is the one it is, in a sentence: its row of the
# frontier and its role there.
report_choice_text <- function(frontier, design) {
  k <- report_frontier_row(frontier, design)
  if (is.na(k)) {
    return("The chosen design is not a row of the frontier below.")
  }
  t <- frontier$table
  n <- nrow(t)
  # A Jones stage 1 given bounds what "of all designs" can claim.
  given <- if (length(family_of(frontier$family)$stage1)) {
    !is.na(jones_stage1_of(frontier$inputs))
  } else FALSE
  among <- paste0("of all designs",
                  if (any(given)) " with the stage 1 given" else "",
                  " that meet the error limits")
  role <- if (t$minimax[k] && t$optimal[k]) {
    paste0("both the minimax design (the smallest largest total Nmax) and the optimal one (the smallest EN under p0)",
           if (any(given)) " among the designs with the stage 1 given" else "")
  } else if (t$optimal[k]) {
    paste("the optimal design: the smallest expected number of patients under p0 (EN)", among)
  } else if (t$minimax[k]) {
    paste("the minimax design: the smallest largest total Nmax", among)
  } else if (t$admissible[k]) {
    sprintf("an admissible design: it minimises q Nmax + (1 - q) EN for the weights q from %s to %s, a compromise between the minimax and the optimal design",
            format_q(t$q_low[k]), format_q(t$q_high[k]))
  } else {
    "on the frontier but not admissible: no weighting of Nmax and EN makes it the best, yet it has the smallest EN of the designs with at most its Nmax"
  }
  sprintf("The chosen design is row %d of the %d designs of the frontier (Nmax = %d, EN = %.2f), %s.",
          k, n, t$Nmax[k], t$EN[k], role)
}

# Which error the search kept within alpha, in a sentence for the report's
# setting (`inputs` of the search, `labels` of the subgroups).
report_error_text <- function(inputs, labels) {
  if (identical(inputs$error, "strong")) {
    sprintf('The search also kept the strong familywise error at most alpha (error = "strong"): the probability of falsely declaring active %s or %s, whatever the other\'s true rate, its largest value over every pair of true rates.',
            labels[1L], labels[2L])
  } else {
    sprintf('The search controlled the type I error with both subgroups at p0 only (error = "global"); the strong familywise error, the largest probability of falsely declaring active %s or %s over every pair of true rates, is reported beside it and may exceed alpha.',
            labels[1L], labels[2L])
  }
}

# The sizes and boundaries of a design, one row per branch, as a table.
report_design_table <- function(design, labels) {
  S <- design$n11 + design$n21
  table <- data.frame(
    branch = c("stage 1", "both go on", paste(labels[2L], "alone")),
    size1 = c(design$n11, design$n12, NA), boundary1 = c(design$r11, design$r1, NA),
    size2 = c(design$n21, design$n22, design$n22s),
    boundary2 = c(design$r21, design$r2, design$r2s),
    total = c(S, S + design$n12 + design$n22, S + design$n22s),
    check.names = FALSE)
  # The branch subgroup 1 has no part in: blank cells, not NA.
  table[] <- lapply(table, function(v) ifelse(is.na(v), "", as.character(v)))
  names(table) <- c("branch", paste(labels[1L], c("patients", "boundary")),
                    paste(labels[2L], c("patients", "boundary")),
                    "patients in all")
  table
}

# The figures at the null and planned scenarios, one row each.
report_oc_table <- function(design, labels) {
  i <- design$inputs
  at <- planned_figures(design)
  f <- function(v) formatC(v, digits = 4, format = "f")
  rows <- data.frame(
    scenario = relabel(c("both at p0", "subgroup 1 at p1, subgroup 2 at p0",
                         "subgroup 1 at p0, subgroup 2 at p2",
                         "both at their planned rates"), labels),
    # A no-break space keeps a pair of rates on one line of a narrow column.
    rates = sprintf("(%s,\u00a0%s)", format(at$p1), format(at$p2)),
    active1 = f(at$prob_active1), active2 = f(at$prob_active2),
    PET = f(at$PET), EN = formatC(at$EN, digits = 2, format = "f"))
  names(rows)[3:4] <- paste(labels, "declared active")
  rows
}

# The decision rules as Markdown: the stage-1 sentence, one item per
# branch, the cases of subgroup 2 after subgroup 1 stops as a list inside
# their item, and what a claim covers.
report_rules_markdown <- function(design, labels) {
  parts <- lapply(family_of(design$family)$decisions(design), relabel,
                  labels = labels)
  c(parts$stage1, "",
    paste("-", parts$branches),
    if (length(parts$sub)) c(paste("-", parts$sub[1L]),
                             paste("    -", parts$sub[-1L])),
    "",
    "A claim is about the subgroup it names alone and rests on that subgroup's responses only.")
}

# Where a Jones design's stage 1 came from, in a sentence (NULL for a
# family whose search chooses its stage 1 itself): given, the minimax and
# optimal designs are the best only among the designs with that stage 1;
# searched, among every design of the family.
report_stage1_text <- function(inputs, family) {
  if (!length(family_of(family)$stage1)) return(NULL)
  given <- jones_stage1_of(inputs)
  shown <- paste(sprintf("%s = %d", names(given), given)[!is.na(given)],
                 collapse = ", ")
  if (!anyNA(given)) {
    sprintf("The stage 1 was given (%s) and the search chose the rest of each design: the minimax and optimal designs are the best among the designs with this stage 1, and another stage 1 may do better.",
            shown)
  } else if (all(is.na(given))) {
    "The stage 1 (n11, n21, r11, r21) was searched with the rest of each design: the minimax and optimal designs are the best over every stage 1 within nmax."
  } else {
    sprintf("The stage 1 was searched, with %s given: the minimax and optimal designs are the best among the designs with %s, over every value of the rest of the stage 1.",
            shown, shown)
  }
}

# The setting's values as the report's table shows them: a stage-1
# integer left to the search reads "searched".
report_setting_values <- function(inputs, keys) {
  vapply(keys, function(k) {
    v <- inputs[[k]]
    if (length(v) == 1L && is.na(v)) "searched" else format(v)
  }, "")
}

# The setting's integers a frontier's rows share, so that its table need
# not repeat them: those given, not those searched.
report_shared_keys <- function(inputs, keys) {
  keys[!vapply(keys, function(k) length(inputs[[k]]) == 1L &&
                 is.na(inputs[[k]]), NA)]
}

# The stage sizes of an analysis, planned and run, one row each, with what
# each size counts (NULL when the analysis has none).
report_sizes_table <- function(analysis, labels) {
  s <- analysis$sizes
  if (is.null(s) || !nrow(s)) return(NULL)
  meaning <- c(n11 = paste("stage-1 patients of", labels[1L]),
               n21 = paste("stage-1 patients of", labels[2L]),
               n12 = paste("stage-2 patients of", labels[1L], "when both go on"),
               n22 = paste("stage-2 patients of", labels[2L], "when both go on"),
               n22s = paste("stage-2 patients of", labels[2L], "when it goes on alone"))
  run <- ifelse(is.na(s$run), "not run", as.character(s$run))
  changed <- !is.na(s$run) & s$run != s$planned
  data.frame(size = s$size, meaning = unname(meaning[s$size]),
             planned = as.character(s$planned), run = run,
             changed = ifelse(changed, "yes", ""), check.names = FALSE)
}

# The analysis of the observed counts as the report's table shows it: one
# row per subgroup, the figures with four places.
report_analysis_table <- function(analysis, labels) {
  a <- as.data.frame(analysis)
  f <- function(v) ifelse(is.na(v), "NA", formatC(v, digits = 4, format = "f"))
  data.frame(
    subgroup = labels[a$subgroup], branch = relabel(a$branch, labels),
    responses = sprintf("%d/%d", a$responses, a$patients),
    decision = ifelse(a$active, "active", "not active"),
    `p-value` = f(a$p_value), `level of path` = f(a$level),
    MLE = f(a$mle), UMVUE = f(a$umvue), `median-unbiased` = f(a$median_unbiased),
    CI = sprintf("%s to %s", f(a$conf_low), f(a$conf_high)),
    check.names = FALSE)
}
