# The report of an interim: its lines, print() and the table as a data
# frame.

#' @rdname parashar_interim
#' @param x An object from [parashar_interim()] or [jones_interim()].
#' @param digits Decimal places of the probabilities, a whole number from 0
#'   to 15.
#' @param row.names,optional As for [as.data.frame()].
#' @param ... Passed on to `format()` by `print()`; otherwise unused.
#' @order 3
#' @export
format.tarnwick_interim <- function(x, digits = 4, ...) {
  check_format_digits(digits, sys.call())
  f <- function(v) ifelse(is.na(v), "NA", formatC(v, digits = digits, format = "f"))
  d <- x$design
  ints <- function(names) paste(sprintf("%s = %d", names, unlist(d[names])),
                                collapse = ", ")
  line <- family_of(x$family)$totals_line
  design <- c(paste("  stage 1: ", ints(c("n11", "r11", "n21", "r21"))),
              paste0("  ", line$label, "  ", ints(line$names)))
  t <- x$table
  on <- t$goes_on
  rate <- function(name, v) sprintf("%s = %s", name, format(v))
  # A cell of a subgroup that goes on, or a dash.
  cell <- function(v) ifelse(on, v, "-")
  both <- t$branch == branch_names[["both"]]
  boundary_names <- ifelse(both, c("r1", "r2"), "r2s")
  size_names <- ifelse(both, c("n12", "n22"), "n22s")
  planned <- list(
    "decision at stage 1" = t$decision,
    "stage 1" = sprintf("%d/%d", t$stage1_responses, t$stage1_patients),
    "stage-2 patients" = cell(sprintf("%s = %d", size_names, t$stage2_size)),
    "final boundary" = cell(sprintf("%s = %d", boundary_names, t$final_boundary)),
    "responses still needed" = cell(as.character(t$responses_needed)),
    "conditional error, at p0" = cell(f(t$conditional_error)),
    "conditional power at p1/p2" = cell(sprintf(
      "%s (%s)", f(t$conditional_power), rate(c("p1", "p2"), t$alternative))),
    "  at the stage-1 rate" = cell(sprintf(
      "%s (x/n = %s)", f(t$conditional_power_observed), f(t$observed_rate))),
    "predictive probability" = cell(f(t$predictive_probability)))
  block <- function(rows) {
    labels <- format(c("", names(rows)))
    column <- function(k) format(c(sprintf("subgroup %d", k),
                                   vapply(rows, `[`, "", k)))
    sub(" +$", "", paste0("  ", labels, "  ", column(1L), "  ", column(2L)))
  }
  changed <- NULL
  if (x$replanned) {
    moved <- function(new, old) ifelse(new == old, as.character(new),
                                       sprintf("%d (planned %d)", new, old))
    heading <- sprintf(
      "With the changed stage 2 (%s), the final boundaries that keep each conditional error at most the planned one:",
      paste(sprintf("%s = %d", names(x$new_sizes), unlist(x$new_sizes)),
            collapse = ", "))
    changed <- c("", strwrap(heading, indent = 2, exdent = 2),
                 block(list(
                   "stage-2 patients" = cell(moved(t$new_size, t$stage2_size)),
                   "final boundary" = cell(moved(t$new_boundary, t$final_boundary)),
                   "responses still needed" = cell(as.character(t$new_responses_needed)),
                   "conditional error, at p0" = cell(f(t$new_conditional_error)),
                   "conditional power at p1/p2" = cell(f(t$new_conditional_power)),
                   "  at the stage-1 rate" = cell(f(t$new_conditional_power_observed)),
                   "predictive probability" = cell(f(t$new_predictive_probability)))))
  }
  notes <- c(
    sprintf("Conditional error: the probability of reaching the final boundary with the subgroup at p0 = %s; conditional power: the same at the planned alternative and at the stage-1 rate x1/n1; predictive probability: the same averaged over the posterior of a Beta(%s, %s) prior.",
            format(x$p0), format(x$prior[1L]), format(x$prior[2L])),
    if (x$replanned) {
      sprintf("A stage 2 whose conditional error is at most the planned one keeps the design's type I error at most %s (both subgroups at p0), provided the change was not chosen after seeing stage-2 data.",
              f(x$typeI_error))
    })
  c(sprintf("Interim analysis of a %s trial in two subgroups", x$family),
    stage1_lines(x$stage1, "the figures below are those of the re-planned design, `stage1$design` of this result, which is also the design to analyse the trial with"),
    design,
    sprintf("  observed: x11 = %d, x21 = %d", x$counts$x11, x$counts$x21),
    strwrap(paste0(x$course, "."), indent = 2, exdent = 4),
    "", block(planned), changed, "",
    unlist(lapply(notes, strwrap, indent = 2, exdent = 2)))
}

#' @rdname parashar_interim
#' @order 4
#' @export
print.tarnwick_interim <- function(x, ...) print_lines(x, ...)

#' @rdname parashar_interim
#' @order 5
#' @export
as.data.frame.tarnwick_interim <- function(x, row.names = NULL,
                                           optional = FALSE, ...) {
  result_table(x, row.names)
}
