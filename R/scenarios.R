# The figures of one design under scenarios of true rates: the checks of
# the rates, the grid of scenarios, the native call, the result and its
# print, summary and plot. *_oc() (R/oc.R) comes here when it is given
# vectors of rates or `grid = TRUE`.

# The null rate of a scenario grid: one number, for both subgroups.
check_null_rate <- function(x, call) {
  if (!is_probability(x)) {
    bad_argument("p0", paste(
      "a single number in [0, 1], the null rate of both subgroups (the",
      "scenarios' true rates go in `p1` and `p2`)"), x, call)
  }
}

# The true rates of subgroup `k` in the scenarios: one rate or a vector of
# rates, each in [0, 1].
check_scenario_rates <- function(x, k, call) {
  name <- sprintf("p%d", k)
  must <- sprintf(paste(
    "a numeric vector of true rates of subgroup %d, each in [0, 1], for the",
    "scenario grid (recycled with `p%d`, or every pair with `grid = TRUE`)"),
    k, 3L - k)
  if (!is.numeric(x) || is.factor(x) || !length(x)) bad_argument(name, must, x, call)
  bad <- which(is.na(x) | x < 0 | x > 1)
  if (length(bad)) {
    stop(errorCondition(
      sprintf("`%s` must be %s; got %s at position %d.", name, must,
              describe_value(x[[bad[1L]]]), bad[1L]),
      class = "tarnwick_bad_argument", call = call))
  }
}

# The scenarios of true rates (p1[i], p2[i]): every pair of the two
# vectors with `grid`, else the two recycled to a common length.
scenario_rates <- function(p1, p2, grid, call) {
  if (grid) {
    return(expand.grid(p1 = as.double(p1), p2 = as.double(p2),
                       KEEP.OUT.ATTRS = FALSE))
  }
  n <- max(length(p1), length(p2))
  if (n %% length(p1) || n %% length(p2)) {
    stop(errorCondition(sprintf(
      "`p1` (length %d) and `p2` (length %d) must recycle to one length: give vectors of one length, or `grid = TRUE` for every pair.",
      length(p1), length(p2)), class = "tarnwick_bad_argument", call = call))
  }
  data.frame(p1 = rep_len(as.double(p1), n), p2 = rep_len(as.double(p2), n))
}

# The figures of one design under scenarios of true rates: subgroup 1 at
# q1[i], subgroup 2 at q2[i]. A data frame, one row per scenario, with the
# columns named for what they are.
native_scenarios <- function(family, d, q1, q2) {
  out <- scenarios_raw(family, d, q1, q2)
  data.frame(p1 = out$q1, p2 = out$q2, prob_active1 = out$prob_active1,
             prob_active2 = out$prob_active2,
             prob_active2_not1 = out$prob_active2_not1,
             prob_any_active = out$prob_any_active, PET = out$PET,
             prob_both = out$prob_both, prob_alone = out$prob_alone,
             EN = out$EN)
}

# Runs the scenario entry point for checked arguments and builds the
# result: the family, the design's integers and stage-2 sizes, p0, the
# planned rates (or NULL), the figures under p0 and one row per scenario.
oc_scenarios_result <- function(family, args, grid, call) {
  ints <- lapply(args[family$given], as.integer)
  sizes <- family$stage2_sizes(ints)
  d <- c(ints, sizes)
  rates <- scenario_rates(args$p1, args$p2, grid, call)
  rows <- with_false_claims(native_scenarios(family$name, d, rates$p1, rates$p2),
                            args$p0)
  null <- native_scenarios(family$name, d, args$p0, args$p0)
  # The OC entry point's type I error, PET and EN under p0: the scenario
  # (p0, p0) gives the same doubles, and these are the figures' own.
  oc <- native_oc(family$name, args$p0, args$p0, args$p0, d)
  structure(c(
    list(family = family$name), ints,
    sizes[setdiff(names(sizes), family$given)],
    list(p0 = as.double(args$p0),
         planned = if (!is.null(args$planned)) lapply(args$planned, as.double),
         grid = grid,
         typeI_error = oc$typeI_error,
         typeI_error_subgroup1 = null$prob_active1,
         typeI_error_subgroup2 = null$prob_active2,
         PET = oc$PET, EN = oc$EN,
         scenarios = rows),
    if (!is.null(args$labels)) list(labels = args$labels)
  ), class = family_class(family, "scenarios"))
}

# The labels of the figures of a scenario grid, for print and plot.
scenario_labels <- c(
  prob_active1 = "subgroup 1 declared active",
  prob_active2 = "subgroup 2 declared active",
  prob_active2_not1 = "subgroup 2 declared active and subgroup 1 not",
  prob_any_active = "at least one subgroup declared active",
  PET = "the trial ends after stage 1 (PET)",
  prob_both = "both subgroups go on",
  prob_alone = "subgroup 2 goes on alone",
  EN = "expected number of patients (EN)")

# The rows of a scenario table as text: probabilities with `digits`
# places, EN with 2.
format_scenario_rows <- function(rows, digits) {
  out <- rows
  for (name in setdiff(names(rows), c("p1", "p2", "EN"))) {
    out[[name]] <- formatC(rows[[name]], digits = digits, format = "f")
  }
  out$EN <- formatC(rows$EN, digits = 2, format = "f")
  out$p1 <- format(rows$p1, digits = 4)
  out$p2 <- format(rows$p2, digits = 4)
  out
}

#' @rdname jones_oc
#' @param rows The number of scenarios `print()` shows (all by
#'   `as.data.frame()`).
#' @param labels `NULL` for the names of the subgroups the design keeps (else
#'   "subgroup 1" and "subgroup 2"), or two names to use in their place.
#' @export
format.tarnwick_scenarios <- function(x, digits = 4, rows = 10L,
                                      labels = NULL, ...) {
  # Before anything is formatted: a bad `digits` once went on to format
  # every scenario.
  check_digits(digits, sys.call())
  rows <- check_whole(rows, "rows", sys.call())
  labels <- subgroup_labels(x, check_labels(labels, sys.call()))
  f <- function(v) formatC(v, digits = digits, format = "f")
  k <- nrow(x$scenarios)
  rates <- if (is.null(x$planned)) sprintf("  at p0 = %s", format(x$p0)) else
    sprintf("  planned at p0 = %s, p1 = %s, p2 = %s", format(x$planned$p0),
            format(x$planned$p1), format(x$planned$p2))
  null <- c(
    "type I error (a subgroup declared active)" = f(x$typeI_error),
    "  subgroup 1 declared active" = f(x$typeI_error_subgroup1),
    "  subgroup 2 declared active" = f(x$typeI_error_subgroup2),
    "PET" = f(x$PET),
    "EN" = formatC(x$EN, digits = 2, format = "f"))
  shown <- utils::head(x$scenarios, rows)
  table <- if (nrow(shown)) {
    utils::capture.output(print(format_scenario_rows(shown, digits),
                                row.names = FALSE))
  }
  more <- if (k > nrow(shown)) {
    sprintf("  ... and %d more scenario%s: as.data.frame() gives every one.",
            k - nrow(shown), if (k - nrow(shown) == 1L) "" else "s")
  }
  c(sprintf("Operating characteristics of a %s design under %d scenario%s of true rates",
            x$family, k, if (k == 1L) "" else "s"),
    oc_design_lines(x), rates,
    "",
    sprintf("Both subgroups at p0 = %s:", format(x$p0)),
    unlist(figure_rows(relabel(names(null), labels), null)),
    "",
    strwrap(relabel("Under each scenario (p1: true rate of subgroup 1, p2: of subgroup 2):",
                    labels), width = print_width, exdent = 2),
    if (length(table)) paste0("  ", table), more,
    within_width(relabel(c(
      "  prob_active1, prob_active2: subgroup 1, subgroup 2 declared active;",
      "  prob_active2_not1: subgroup 2 declared active and subgroup 1 not;",
      "  prob_any_active: at least one subgroup declared active;",
      "  PET, prob_both, prob_alone: the trial ends after stage 1, both go on,",
      "  subgroup 2 goes on alone; EN: the expected number of patients."),
      labels)))
}

# Lines of a paragraph broken by hand, or wrapped again as one paragraph
# indented by 2 where a line is wider than a print (long subgroup names).
within_width <- function(lines) {
  if (max(nchar(lines, type = "width")) <= print_width) return(lines)
  strwrap(paste(trimws(lines), collapse = " "), width = print_width,
          indent = 2, exdent = 2)
}

#' @rdname jones_oc
#' @export
print.tarnwick_scenarios <- function(x, ...) print_lines(x, ...)

#' @rdname jones_oc
#' @export
as.data.frame.tarnwick_scenarios <- function(x, row.names = NULL,
                                             optional = FALSE, ...) {
  as.data.frame(x$scenarios, row.names = row.names, optional = optional)
}

#' @rdname jones_oc
#' @param object A scenario grid from [jones_oc()] or [parashar_oc()].
#' @export
summary.tarnwick_scenarios <- function(object, ...) {
  rows <- object$scenarios
  figures <- setdiff(names(rows), c("p1", "p2"))
  extreme <- function(name, pick) {
    i <- pick(rows[[name]])
    c(rows[[name]][i], rows$p1[i], rows$p2[i])
  }
  ranges <- do.call(rbind, lapply(figures, function(name) {
    lo <- extreme(name, which.min)
    hi <- extreme(name, which.max)
    data.frame(figure = name, min = lo[1], min_p1 = lo[2], min_p2 = lo[3],
               max = hi[1], max_p1 = hi[2], max_p2 = hi[3])
  }))
  planned <- NULL
  if (!is.null(object$planned)) {
    r <- object$planned
    d <- c(object[family_of(object$family)$given],
           family_of(object$family)$stage2_sizes(object))
    planned <- native_scenarios(object$family, d, c(r$p0, r$p1, r$p0),
                                c(r$p0, r$p0, r$p2))
  }
  structure(list(scenarios = object, ranges = ranges, planned = planned),
            class = "summary.tarnwick_scenarios")
}

#' @rdname jones_oc
#' @export
format.summary.tarnwick_scenarios <- function(x, digits = 4, ...) {
  check_digits(digits, sys.call())
  s <- x$scenarios
  k <- nrow(s$scenarios)
  r <- x$ranges
  f <- function(v, name) {
    ifelse(name == "EN", formatC(v, digits = 2, format = "f"),
           formatC(v, digits = digits, format = "f"))
  }
  at <- function(p1, p2) sprintf("(%s, %s)", as.character(signif(p1, 4)),
                                  as.character(signif(p2, 4)))
  ranges <- data.frame(figure = r$figure, min = f(r$min, r$figure),
                       at = at(r$min_p1, r$min_p2), max = f(r$max, r$figure),
                       at = at(r$max_p1, r$max_p2), check.names = FALSE)
  lines <- c(
    sprintf("Operating characteristics of a %s design under %d scenario%s of true rates",
            s$family, k, if (k == 1L) "" else "s"),
    oc_design_lines(s),
    sprintf("  p1 from %s to %s, p2 from %s to %s%s",
            format(min(s$scenarios$p1)), format(max(s$scenarios$p1)),
            format(min(s$scenarios$p2)), format(max(s$scenarios$p2)),
            if (isTRUE(s$grid)) ", every pair" else ""),
    "",
    "Each figure's smallest and largest value, at (p1, p2):",
    paste0("  ", utils::capture.output(print(ranges, row.names = FALSE))))
  if (!is.null(x$planned)) {
    p <- s$planned
    rows <- format_scenario_rows(x$planned, digits)
    figures <- setdiff(names(x$planned), c("scenario", "p1", "p2"))
    planned <- data.frame(figure = relabel(unname(scenario_labels[figures]),
                                           subgroup_labels(s)),
                          lapply(seq_len(nrow(rows)), function(i)
                            unlist(rows[i, figures])),
                          check.names = FALSE)
    names(planned) <- c("", "(p0, p0)", "(p1, p0)", "(p0, p2)")
    labels <- planned[[1L]]
    planned[[1L]] <- format(planned[[1L]])
    table <- paste0("  ", utils::capture.output(print(planned, row.names = FALSE)))
    if (max(nchar(table, type = "width")) > print_width) {
      table <- wrapped_figure_table(labels, planned[-1L])
    }
    lines <- c(lines, "",
               sprintf("At the planned rates p0 = %s, p1 = %s, p2 = %s, as (p1, p2):",
                       format(p$p0), format(p$p1), format(p$p2)),
               table)
  }
  lines
}

#' @rdname jones_oc
#' @export
print.summary.tarnwick_scenarios <- function(x, ...) print_lines(x, ...)

# A table of labelled rows of figures in named columns (a data frame of
# text), as wide as a print: the columns right-aligned under their names,
# each label wrapped as figure_rows() wraps it.
wrapped_figure_table <- function(labels, columns) {
  cells <- lapply(names(columns), function(name) {
    format(c(name, columns[[name]]), justify = "right")
  })
  joined <- do.call(paste, cells)
  rows <- unlist(figure_rows(labels, joined[-1L]))
  width <- nchar(rows[length(rows)], type = "width") - nchar(joined[1L])
  c(paste0(strrep(" ", width), joined[1L]), rows)
}

#' Scenario grid of a design, drawn
#'
#' Draws, for a scenario grid from [jones_oc()] or [parashar_oc()] with
#' `grid = TRUE`, a heat map of the probability of declaring each subgroup
#' active over the true rates of subgroup 1 (horizontal) and subgroup 2
#' (vertical), with labelled contour lines, for a protocol's figure. The
#' planned scenarios are marked: both subgroups at `p0`, subgroup 1 at `p1`
#' with subgroup 2 at `p0`, subgroup 2 at `p2` with subgroup 1 at `p0`, and
#' both at their alternatives (only (`p0`, `p0`) for a design given by its
#' integers), their labels placed so that none covers another. Base
#' graphics, one panel per figure, each with a colour key on its right: on a
#' page of one cell the panels are side by side; a layout set by
#' `par(mfrow = )` or [layout()] is kept and the panels fill its next cells.
#'
#' @param x A scenario grid whose scenarios are every pair of its rates of
#'   subgroup 1 and of subgroup 2 (as `grid = TRUE` gives), at least two of
#'   each.
#' @param figures The columns of the scenario table to draw, one panel each:
#'   by default `"prob_active1"` and `"prob_active2"` (subgroup 1, subgroup 2
#'   declared active); also `"prob_active2_not1"`, `"prob_any_active"`,
#'   `"PET"`, `"prob_both"`, `"prob_alone"` or `"EN"`.
#' @param levels The probabilities at which contour lines are drawn (for
#'   `EN`, R's pretty levels).
#' @param main Titles, one per figure; by default what the figure is.
#' @param labels The names of subgroup 1 and subgroup 2 in titles and axes:
#'   by default those of the design the grid was computed for.
#' @param ... Further graphical parameters for [graphics::image()], such as
#'   `col`, `xlab` or `zlim` (the colour key follows `col` and `zlim`).
#' @return A list, invisibly: `p1` and `p2`, the rates of the grid in
#'   increasing order, and one matrix per figure drawn (rows: `p1`, columns:
#'   `p2`); its attribute `labels` holds, for each figure, where the labels
#'   of the planned scenarios were put (their centres `x`, `y` and their
#'   boxes `boxes`: left, right, bottom, top, in the rates' units).
#' @examples
#' d <- parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
#'                      nmax = 16)
#' rates <- seq(0, 1, length.out = 41)
#' plot(parashar_oc(d, p1 = rates, p2 = rates, grid = TRUE))
#' @export
plot.tarnwick_scenarios <- function(x, figures = c("prob_active1", "prob_active2"),
                                    levels = c(0.05, 0.1, 0.2, 0.5, 0.8, 0.9),
                                    main = NULL, labels = NULL, ...) {
  call <- sys.call()
  labels <- subgroup_labels(x, check_labels(labels, call))
  if (!(is.character(figures) && length(figures) >= 1L && !anyNA(figures) &&
        all(figures %in% names(scenario_labels)) && !anyDuplicated(figures))) {
    bad_argument("figures", sprintf(
      "distinct names of the scenario table's figures (%s)",
      paste0("\"", names(scenario_labels), "\"", collapse = ", ")), figures, call)
  }
  if (!(is.numeric(levels) && length(levels) >= 1L && !anyNA(levels))) {
    bad_argument("levels", "a numeric vector of contour levels", levels, call)
  }
  if (is.null(main)) main <- relabel(unname(scenario_labels[figures]), labels)
  if (!(is.character(main) && length(main) == length(figures))) {
    bad_argument("main", sprintf("NULL or %d title%s, one per figure",
                                 length(figures),
                                 if (length(figures) == 1L) "" else "s"),
                 main, call)
  }
  rows <- x$scenarios
  u1 <- sort(unique(rows$p1))
  u2 <- sort(unique(rows$p2))
  i <- match(rows$p1, u1)
  j <- match(rows$p2, u2)
  cell <- (j - 1L) * length(u1) + i
  if (length(u1) < 2L || length(u2) < 2L ||
      nrow(rows) != length(u1) * length(u2) || anyDuplicated(cell)) {
    stop(errorCondition(paste(
      "plot() of scenarios needs a grid: every true rate of subgroup 1 with",
      "every true rate of subgroup 2, at least two of each; give vectors of",
      "rates with `grid = TRUE`."), class = "tarnwick_bad_argument",
      call = call))
  }
  # A layout the user set with par(mfrow = ) or layout() is kept: the
  # panels go to its next cells. Only on a page of one cell are they put
  # side by side. Each panel keeps room on its right for the colour key.
  single_cell <- all(graphics::par("mfrow") == 1L)
  settings <- list(mar = c(3.6, 3.6, 3.1, 3.4), mgp = c(2.2, 0.7, 0),
                   pty = "s")
  if (single_cell && length(figures) > 1L) {
    # As R itself shrinks the text of a page of 2 x 2 or more panels.
    settings$mfrow <- c(1L, length(figures))
    settings$cex <- 0.8
  }
  old <- graphics::par(settings)
  on.exit(graphics::par(old))
  marks <- scenario_marks(x)
  dots <- list(...)
  drawn <- list(p1 = u1, p2 = u2)
  placed <- list()
  for (k in seq_along(figures)) {
    name <- figures[k]
    z <- matrix(NA_real_, length(u1), length(u2))
    z[cell] <- rows[[name]]
    probability <- name != "EN"
    zlim <- if (!is.null(dots$zlim)) dots$zlim else if (probability) c(0, 1) else range(z)
    colours <- if (!is.null(dots$col)) dots$col else
      grDevices::hcl.colors(50, "YlGnBu", rev = TRUE)
    args <- with_user_args(list(
      x = u1, y = u2, z = z, zlim = zlim, col = colours,
      xlab = relabel("true rate of subgroup 1", labels),
      ylab = relabel("true rate of subgroup 2", labels),
      main = wrap_title(main[k])), dots)
    do.call(graphics::image, args)
    graphics::contour(u1, u2, z, add = TRUE, labcex = 0.7,
                      levels = if (probability) levels else pretty(range(z), 8))
    if (diff(range(zlim)) > 0) colour_key(colours, zlim)
    # The labels sit on pale boxes, since over dark cells and contour
    # labels bare text is lost; the points are drawn over the boxes.
    spots <- place_labels(marks$p1, marks$p2, marks$label, cex = 0.85)
    b <- spots$boxes
    graphics::rect(b[, "left"], b[, "bottom"], b[, "right"], b[, "top"],
                   col = grDevices::adjustcolor("white", 0.85), border = NA,
                   xpd = NA)
    graphics::points(marks$p1, marks$p2, pch = 21, bg = "white", cex = 1.2)
    graphics::text(spots$x, spots$y, marks$label, cex = 0.85, xpd = NA)
    placed[[name]] <- spots
    drawn[[name]] <- z
  }
  attr(drawn, "labels") <- placed
  invisible(drawn)
}

# The planned scenarios of a grid: (p0, p0), and with the design's planned
# rates (p1, p0), (p0, p2) and (p1, p2).
scenario_marks <- function(x) {
  r <- x$planned
  if (is.null(r)) return(data.frame(p1 = x$p0, p2 = x$p0, label = "(p0, p0)"))
  data.frame(p1 = c(r$p0, r$p1, r$p0, r$p1), p2 = c(r$p0, r$p0, r$p2, r$p2),
             label = c("(p0, p0)", "(p1, p0)", "(p0, p2)", "(p1, p2)"))
}
