# The report of an analysis: its lines, print() and the table as a data
# frame.

#' @rdname parashar_inference
#' @param x An object from [parashar_inference()] or [jones_inference()].
#' @param digits Decimal places of the figures, a whole number from 0 to 15.
#' @param n Most outcomes of the table of every outcome that `print()` and
#'   `format()` show: a whole number from 0, or `Inf`.
#' @param row.names,optional As for [as.data.frame()].
#' @param ... Passed on to `format()` by `print()`; otherwise unused.
#' @order 3
#' @export
format.tarnwick_inference <- function(x, digits = 4, n = 20, ...) {
  call <- sys.call()
  check_format_digits(digits, call)
  if (!(is_single_number(n) && n >= 0 && (n == trunc(n) || is.infinite(n)))) {
    bad_argument("n", "a whole number from 0, or Inf, the most outcomes shown",
                 n, call)
  }
  f <- function(v) ifelse(is.na(v), "NA", formatC(v, digits = digits, format = "f"))
  # A p-value too small for `digits` places keeps two significant digits.
  fp <- function(v) ifelse(!is.na(v) & v > 0 & v < 10^-digits,
                           formatC(v, digits = 1, format = "e"), f(v))
  level <- paste0(format(100 * x$conf.level), "%")
  d <- x$design
  ints <- function(names) paste(sprintf("%s = %d", names, unlist(d[names])),
                                collapse = ", ")
  line <- family_of(x$family)$totals_line
  design <- c(paste("  stage 1:", ints(c("n11", "r11", "n21", "r21"))),
              paste(" ", line$label, ints(line$names)))
  t <- x$table
  ci <- sprintf("%s to %s", f(t$conf_low), f(t$conf_high))
  notes <- c(
    sprintf("p-values are one-sided against p0 = %s and not adjusted for the two subgroups. Each is read against the level of its path, the probability under p0 of being declared active on that path: a subgroup is active when its p-value is at most that level, which can differ from alpha. The decisions follow the design's boundaries, and it is they that carry its type I error (%s with both subgroups at p0).",
            format(x$p0), f(x$typeI_error)),
    controlled_error_note(x, f),
    "Estimates, p-values and intervals are exact under the stage-wise ordering of each subgroup's outcomes and so account for the early stops; x/n and the Clopper-Pearson interval do not.")
  notes <- unlist(lapply(notes, strwrap, indent = 2, exdent = 2))
  no_claim <- t$subgroup == 2L & t$branch == branch_names[["early"]]
  decision <- ifelse(no_claim, "no claim",
                     ifelse(t$active, "active", "not active"))
  if (!x$observed) {
    return(c(sprintf("Every outcome of a %s design for two subgroups: exact analysis at p0 = %s",
                     x$family, format(x$p0)),
             design, "", every_outcome_lines(t, decision, f, fp, ci, level, n),
             "", notes))
  }
  s <- x$stages
  per_stage <- ifelse(is.na(s$stage2_patients),
                      sprintf("%d/%d at stage 1", s$stage1_responses,
                              s$stage1_patients),
                      sprintf("%d/%d + %d/%d", s$stage1_responses,
                              s$stage1_patients, s$stage2_responses,
                              s$stage2_patients))
  rows <- list(
    "branch" = t$branch,
    "responses" = sprintf("%d/%d (%s)", t$responses, t$patients, per_stage),
    "decision" = decision,
    "p-value" = fp(t$p_value),
    "level of path" = fp(t$level),
    "MLE (x/n)" = f(t$mle),
    "UMVUE" = f(t$umvue),
    "median-unbiased" = f(t$median_unbiased),
    "CI" = ci)
  names(rows)[9] <- paste(level, "CI")
  column <- function(k) {
    format(c(sprintf("subgroup %d", k), vapply(rows, `[`, "", k)))
  }
  labels <- format(c("", names(rows)))
  figure_lines <- sub(" +$", "", paste0("  ", labels, "  ", column(1L), "  ",
                                        column(2L)))
  given <- x$counts[!vapply(x$counts, is.null, NA)]
  responses <- function(k) {
    sprintf("%d response%s", t$responses[k], if (t$responses[k] == 1L) "" else "s")
  }
  quote <- vapply(1:2, function(k) sprintf(
    "Subgroup %d: %s in %d patients, %s. Response rate %s (median-unbiased; %sMLE %s), %s confidence interval %s to %s; one-sided p = %s against p0 = %s, at a level of %s on its path.",
    k, responses(k), t$patients[k],
    if (no_claim[k]) "no claim, as the trial stopped with subgroup 1 active"
    else if (t$active[k]) "declared active" else "not declared active",
    f(t$median_unbiased[k]),
    # A changed stage 2 has no UMVUE: the sentence leaves it out.
    if (is.na(t$umvue[k])) "" else sprintf("UMVUE %s, ", f(t$umvue[k])),
    f(t$mle[k]), level,
    f(t$conf_low[k]), f(t$conf_high[k]), fp(t$p_value[k]), format(x$p0),
    fp(t$level[k])), "")
  c(sprintf("Exact analysis of a finished %s trial in two subgroups", x$family),
    design,
    paste0("  observed: ",
           paste(sprintf("%s = %d", names(given), unlist(given)), collapse = ", ")),
    sizes_run_line(x$sizes),
    stage1_lines(x$stage1, "the analysis is that of the re-planned design, `stage1$design` of this result"),
    strwrap(paste0(x$course, "."), indent = 2, exdent = 4),
    "", figure_lines, "",
    unlist(lapply(quote, strwrap, indent = 2, exdent = 4)), "",
    adapted_notes(x), notes)
}

# The sentence of which error the design's search controlled, with the
# strong familywise error beside it; a design given by its integers does
# not record its search. Empty for a result from before the figure existed.
controlled_error_note <- function(x, f) {
  if (is.null(x$fwer_strong) || is.na(x$fwer_strong)) return(NULL)
  strong <- sprintf("%s (reached with subgroup 1 at %s and subgroup 2 at p0)",
                    f(x$fwer_strong),
                    formatC(x$fwer_strong_at, digits = 3, format = "f"))
  alpha <- if (is.na(x$alpha)) "" else sprintf(" at alpha = %s", format(x$alpha))
  above <- !is.na(x$alpha) && x$fwer_strong > x$alpha
  switch(
    if (is.na(x$error)) "unknown" else x$error,
    strong = sprintf("The design controls the strong familywise error%s (error = \"strong\"): a false claim about either subgroup stays within it whatever the other subgroup's rate; it is %s.",
                     alpha, strong),
    global = sprintf("The design controls the type I error%s with both subgroups at p0 (error = \"global\"), not the strong familywise error, which is %s%s.",
                     alpha, strong,
                     if (above) ": a subgroup at p0 can be falsely declared active more often than alpha when the other truly responds" else ""),
    unknown = sprintf("Which error the design's search controlled is not recorded with its integers; its strong familywise error (the largest probability of a false claim over every pair of rates) is %s.",
                      strong))
}

# The table of every outcome, a block per subgroup and branch, at most `n`
# outcomes in all.
every_outcome_lines <- function(t, decision, f, fp, ci, level, n) {
  group <- paste(t$subgroup, t$branch)
  groups <- unique(group)
  shown <- data.frame(
    stage = t$stage, responses = sprintf("%d/%d", t$responses, t$patients),
    decision = decision, `p-value` = fp(t$p_value), MLE = f(t$mle),
    UMVUE = f(t$umvue), median = f(t$median_unbiased), ci = ci,
    check.names = FALSE, stringsAsFactors = FALSE)
  names(shown)[8] <- paste(level, "CI")
  # One formatting of all rows, so that the blocks line up.
  text <- utils::capture.output(print(shown, row.names = FALSE))
  header <- text[1L]
  body <- text[-1L]
  lines <- sprintf("  %d outcomes: %d of subgroup 1, %d of subgroup 2 (%d branches).",
                   nrow(t), sum(t$subgroup == 1L), sum(t$subgroup == 2L),
                   length(unique(t$branch[t$subgroup == 2L])))
  left <- n
  for (g in groups) {
    if (left <= 0) break
    rows <- which(group == g)
    k <- rows[1L]
    lines <- c(lines, "", sprintf("  subgroup %d, branch \"%s\" (level of its path %s):",
                                  t$subgroup[k], t$branch[k], fp(t$level[k])),
               paste0("  ", header), paste0("  ", body[utils::head(rows, left)]))
    left <- left - length(rows)
  }
  if (nrow(t) > n) {
    lines <- c(lines, sprintf("  ... %d more outcomes: print(x, n = Inf) or as.data.frame(x) shows every one.",
                              nrow(t) - n))
  }
  lines
}

#' @rdname parashar_inference
#' @order 4
#' @export
print.tarnwick_inference <- function(x, ...) print_lines(x, ...)

#' @rdname parashar_inference
#' @order 5
#' @export
as.data.frame.tarnwick_inference <- function(x, row.names = NULL,
                                             optional = FALSE, ...) {
  result_table(x, row.names)
}

# The table of an analysis or an interim, with the row names given.
result_table <- function(x, row.names) {
  table <- x$table
  if (!is.null(row.names)) row.names(table) <- row.names
  table
}
