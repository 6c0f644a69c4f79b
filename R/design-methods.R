# Methods shared by the designs of both families (class tarnwick_design).

setting_text <- function(x) {
  i <- x$inputs
  family <- family_of(x$family)
  keys <- setdiff(family$setting, family$stage1)
  text <- paste(sprintf("%s = %s", keys, vapply(i[keys], format, "")),
                collapse = ", ")
  if (!is.na(i$EN)) text <- paste0(text, ", EN <= ", format(i$EN))
  if (length(i$limits)) text <- paste0(text, ", limits ", format_limits(i$limits))
  if (!is.null(family$stage1_text)) text <- paste0(text, "; ", family$stage1_text(i))
  strwrap(paste("searched with", text), indent = 2, exdent = 4)
}

# The sizes and boundaries of each branch, one row per branch, lined up.
design_table <- function(x, labels = default_labels) {
  S <- x$n11 + x$n21
  cells <- list(
    # label, subgroup 1 (size, boundary), subgroup 2 (size, boundary), total
    list("stage 1", "n11", x$n11, "r11", x$r11, "n21", x$n21, "r21", x$r21, S),
    list("both go on", "n12", x$n12, "r1", x$r1, "n22", x$n22, "r2", x$r2,
         S + x$n12 + x$n22),
    list(paste(labels[2L], "alone"), "", NA, "", NA, "n22s", x$n22s, "r2s", x$r2s,
         S + x$n22s)
  )
  column <- function(k, type) vapply(cells, function(row) row[[k]], type)
  label <- format(column(1L, ""))
  cell <- function(name_col) {
    names <- column(name_col, "")
    values <- column(name_col + 1L, NA_real_)
    shown <- character(length(values))
    shown[!is.na(values)] <- format(values[!is.na(values)])
    shown <- format(shown, justify = "right")
    text <- paste(format(names), "=", shown)
    ifelse(names == "", strrep(" ", nchar(text[1L])), text)
  }
  sub1 <- paste(cell(2L), cell(4L), sep = "  ")
  sub2 <- paste(cell(6L), cell(8L), sep = "  ")
  total <- format(column(10L, NA_real_))
  width1 <- max(nchar(sub1), nchar(labels[1L]))
  width2 <- max(nchar(sub2), nchar(labels[2L]))
  lines <- c(paste0("  ", strrep(" ", nchar(label[1L])), "  ",
                    formatC(labels[1L], width = -width1), "   ",
                    formatC(labels[2L], width = -width2), "   ",
                    formatC("total", width = max(nchar(total), 5L))),
             paste0("  ", label, "  ", formatC(sub1, width = -width1), "   ",
                    formatC(sub2, width = -width2), "   ",
                    formatC(total, width = max(nchar(total), 5L))))
  if (max(nchar(lines, type = "width")) <= print_width) return(lines)
  wrapped_design_table(column(1L, ""), sub1, sub2, total, labels)
}

# The table of design_table() for subgroup names too long for one line of
# 80 columns: each name is wrapped over header lines as wide as its
# subgroup's cells, and a row's label (the branch of subgroup 2 alone
# names it) over lines of its own, its cells on the last.
wrapped_design_table <- function(rows, sub1, sub2, total, labels) {
  wrap <- function(text, width) strwrap(text, width = width + 1L)
  widest <- function(text) max(nchar(text, type = "width"))
  head1 <- wrap(labels[1L], widest(sub1))
  head2 <- wrap(labels[2L], widest(sub2))
  width1 <- max(widest(sub1), widest(head1))
  width2 <- max(widest(sub2), widest(head2))
  total_width <- max(nchar(total), 5L)
  room <- print_width - 4L - width1 - 3L - width2 - 3L - total_width
  row_width <- max(widest(rows[1:2]), room)
  pad <- function(text, width) format(text, width = width)
  depth <- max(length(head1), length(head2))
  # The names end on the line above the cells, beside "total".
  lift <- function(head) c(rep("", depth - length(head)), head)
  header <- paste0("  ", strrep(" ", row_width), "  ",
                   pad(lift(head1), width1), "   ", pad(lift(head2), width2),
                   "   ", formatC(c(rep("", depth - 1L), "total"),
                                  width = total_width))
  body <- unlist(lapply(seq_along(rows), function(k) {
    label <- if (nchar(rows[k], type = "width") > row_width) {
      strwrap(rows[k], width = row_width + 1L, exdent = 2L)
    } else rows[k]
    last <- length(label)
    c(if (last > 1L) paste0("  ", label[-last]),
      paste0("  ", pad(label[last], row_width), "  ", pad(sub1[k], width1),
             "   ", pad(sub2[k], width2), "   ",
             formatC(total[k], width = total_width)))
  }))
  sub(" +$", "", c(header, body))
}

not_found_text <- function(x, labels = default_labels) {
  i <- x$inputs
  fmt <- function(v) format(v)
  limits <- sprintf("type I error <= %s and power >= %s", fmt(i$alpha),
                    fmt(1 - i$beta))
  if (!is.na(i$EN)) limits <- paste0(limits, " and EN <= ", fmt(i$EN))
  what <- sprintf("No design found: no candidate with at most nmax = %d patients%s has %s.",
                  i$nmax, if (length(i$limits)) " within the limits" else "",
                  limits)
  family <- family_of(x$family)
  weak <- c(p1 = i$p1, p2 = i$p2)
  weak <- weak[weak <= i$p0]
  advice <- if (length(weak)) {
    # No nmax helps then: the power of such a subgroup stays at or below
    # its type I error.
    sprintf("Give %s above p0: with %s not above p0 = %s, no design of any size has the power asked for.",
            paste(names(weak), collapse = " and "),
            paste(sprintf("%s = %s", names(weak), vapply(weak, format, "")),
                  collapse = " and "), format(i$p0))
  } else {
    paste0("Try ", paste(c(
      if (length(i$limits)) {
        sprintf("looser limits on %s (now %s), or none",
                paste(names(i$limits), collapse = ", "),
                format_limits(i$limits))
      },
      if (!is.na(i$EN)) "a looser bound on EN (or none)",
      "a larger nmax", "a larger alpha or beta",
      "p1 and p2 further above p0",
      family$no_design_advice(i)), collapse = "; "), ".")
  }
  text <- relabel(c(family$too_small(i), what, advice), labels)
  unlist(lapply(text, strwrap, indent = 2, exdent = 4))
}

#' Print, format and summarise a design
#'
#' `print()` shows a design at a glance: the stage-1 sizes and boundaries, the
#' stage-2 sizes and final boundaries of each branch, the total number of
#' patients of each branch, the decision rules, and the type I error, power,
#' `PET` and `EN`. A search that found nothing prints what was asked and what
#' to change. `format()` returns those lines. `summary()` adds the power by
#' subgroup and the probabilities under `p0` of the three courses of the
#' trial.
#'
#' The decision rules are complete sentences with the design's numbers, one
#' item per branch of the trial, to be copied into the decision section of a
#' protocol; `format(x, style = "rules")` gives them alone, and
#' `format(x, style = "protocol")` the whole statistical section around them.
#' The print of a Parashar design also gives the probability that subgroup 2
#' is declared active when both subgroups respond at their planned rates:
#' a stage-1 success of subgroup 1 ends the trial without a claim about
#' subgroup 2, so it can be well below the power. They say
#' every claim the design makes. A subgroup is declared active on its own
#' responses only, and the claim is about that subgroup alone. When both
#' subgroups go on, each is judged at its own final boundary, so both may be
#' declared active. When a Parashar trial stops after stage 1 with subgroup
#' 1 active, nothing is concluded about subgroup 2: its stage-1 responses
#' are not judged and it is not declared active.
#'
#' When the largest total `Nmax` of the design equals the `nmax` of its
#' search, the print adds "the largest total reaches nmax: a larger nmax may
#' lower EN": the search was held back by `nmax`, and a search with a larger
#' one may find a design with a smaller `EN`.
#' `as.data.frame()` gives one row per design, to collect the designs of
#' several settings with [rbind()]: every design of either family has the
#' same columns, `family`, `found`, the design integers of both families
#' (`n11`, `n21`, `r11`, `r21`, `n12`, `n22`, `r1`, `r2`, `n22s`, `r2s`,
#' `n2both`, `N1`, `N2`, `N2s`; `NA` where the family has none, such as
#' `n2both` for a Parashar design), `Nmax`, `typeI_error`, `power`, `power1`,
#' `power2`, `PET`, `EN`, the setting (`alpha`, `beta`, `p0`, `p1`, `p2`,
#' `prop2`, `nmax`) and `EN_bound`.
#'
#' @param x,object A design from [jones_design()] or [parashar_design()].
#' @param digits Decimal places of the probabilities.
#' @param style `"print"` (the default) for the lines that `print()` shows;
#'   `"protocol"` for the statistical section of a protocol (a design that
#'   was found): the design and which subgroup is which, the sample-size
#'   justification (the criterion, `alpha`, `beta`, the rates, the type I
#'   error and power achieved, `PET` and `EN` under `p0`, the largest total),
#'   the decision rules, and the operating characteristics at the null and
#'   planned scenarios, in sentences with the design's numbers; `"rules"`
#'   for the decision rules alone, unindented.
#' @param labels `NULL` for the names of the subgroups the design keeps (those
#'   its search was given, else "subgroup 1" and "subgroup 2"), or two names,
#'   such as `c("biomarker-negative", "biomarker-positive")`, that every line
#'   uses in their place.
#' @param row.names,optional As for [as.data.frame()].
#' @param ... Passed on to `format()` by `print()`; otherwise unused.
#' `update(d, nmax = 100)` runs the search of `d` again with the arguments
#' given changed and the others as before.
#'
#' @return `print()` returns `x` invisibly; `format()` a character vector;
#'   `summary()` an object of class `summary.tarnwick_design`;
#'   `as.data.frame()` a data frame of one row; `update()` a design (or, with
#'   `evaluate = FALSE`, the call that would search it).
#' @examples
#' d <- parashar_design(alpha = 0.15, beta = 0.2, p0 = 0.1, p1 = 0.5,
#'                      p2 = 0.5, nmax = 16)
#' print(d)
#' cat(format(d, style = "rules"), sep = "\n")
#' cat(format(d, style = "protocol"), sep = "\n")
#' print(d, labels = c("biomarker-negative", "biomarker-positive"))
#' summary(d)
#' as.data.frame(d)
#' @name tarnwick_design
NULL

#' @rdname tarnwick_design
#' @export
format.tarnwick_design <- function(x, digits = 4,
                                   style = c("print", "protocol", "rules"),
                                   labels = NULL, ...) {
  call <- sys.call()
  check_design_object(x, "x", call)
  check_digits(digits, call)
  style <- match_style(style, call)
  labels <- subgroup_labels(x, check_labels(labels, call))
  if (style != "print") {
    check_found(isTRUE(x$found), call)
    if (style == "rules") return(decision_lines(x, labels = labels))
    return(protocol_lines(x, digits, labels))
  }
  head <- c(sprintf("%s design for two subgroups", x$family), setting_text(x))
  if (!isTRUE(x$found)) return(c(head, "", not_found_text(x, labels)))
  f <- function(v) formatC(v, digits = digits, format = "f")
  i <- x$inputs
  c(head, "", design_table(x, labels), "", "  Decision rules",
    decision_lines(x, indent = 2L, labels = labels), "",
    sprintf("  type I error = %s (alpha = %s), power = %s (1 - beta = %s)",
            f(x$typeI_error), format(i$alpha), f(x$power),
            format(1 - i$beta)),
    strong_error_lines(x, f),
    sprintf("  under p0: PET = %s, EN = %s patients (at most %d)",
            f(x$PET), formatC(x$EN, digits = 2, format = "f"), x$Nmax),
    if (family_of(x$family)$decides_at_stage1) {
      strwrap(relabel(sprintf(
        "at p1 = %s, p2 = %s (both at their planned rates): P(subgroup 2 declared active) = %s, since a stage-1 success of subgroup 1 ends the trial with no claim about subgroup 2",
        format(i$p1), format(i$p2), f(planned_figures(x)$prob_active2[4L])),
        labels), indent = 2, exdent = 4)
    },
    if (reaches_nmax(x)) paste0("  Note: ", reaches_nmax_text, "."))
}

# The figures of a found design at its planned scenarios: both subgroups
# at p0, subgroup 1 at p1 (subgroup 2 at p0), subgroup 2 at p2 (subgroup 1
# at p0), and both at their alternatives, one row each.
planned_figures <- function(x) {
  i <- x$inputs
  native_scenarios(x$family, x, c(i$p0, i$p1, i$p0, i$p1),
                   c(i$p0, i$p0, i$p2, i$p2))
}

# The statistical section of a protocol for a found design: the design and
# which subgroup is which, the sample-size justification, the decision
# rules and the operating characteristics at the planned and null
# scenarios, in sentences with the design's numbers.
protocol_parts <- function(x, digits, labels) {
  f <- function(v) formatC(v, digits = digits, format = "f")
  i <- x$inputs
  oc <- native_oc(x$family, i$p0, i$p1, i$p2, x)
  at <- planned_figures(x)
  family <- family_of(x$family)
  design <- sprintf(
    "Design. The trial follows a two-stage %s design for two subgroups, subgroup 1 and subgroup 2; each subgroup is judged on its own responses.%s",
    x$family,
    if (family$decides_at_stage1) paste(
      " A stage-1 success of subgroup 1 ends the trial with subgroup 1",
      "declared active and no claim about subgroup 2; when subgroup 1 stops,",
      "subgroup 2 may go on alone.") else "")
  bounds <- c(sprintf("at most nmax = %d patients", i$nmax),
              if (!is.na(i$EN)) sprintf("an expected number of patients under p0 of at most %s", format(i$EN)),
              if (length(i$limits)) sprintf("the limits %s", format_limits(i$limits)))
  # A Jones stage 1 given bounds the claim; one searched does not.
  given <- if (length(family$stage1)) jones_stage1_of(i) else integer()
  stage1 <- if (!length(given) || all(is.na(given))) {
    ""
  } else {
    sprintf(" with the stage 1 chosen beforehand (%s)",
            paste(sprintf("%s = %d", names(given), given)[!is.na(given)],
                  collapse = ", "))
  }
  size <- paste(
    sprintf("Sample size. The response rate that would not justify further study is p0 = %s in both subgroups; the rates that would are p1 = %s in subgroup 1 and p2 = %s in subgroup 2.",
            format(i$p0), format(i$p1), format(i$p2)),
    sprintf("Among the %s designs%s with %s, whose type I error (the probability of declaring a subgroup active when both respond at p0) is at most alpha = %s and whose power is at least 1 - beta = %s, the design has the smallest expected number of patients when both subgroups respond at p0.",
            x$family, stage1, paste(bounds, collapse = " and "), format(i$alpha),
            format(1 - i$beta)),
    sprintf("Its type I error is %s and its power %s: subgroup 1 is declared active with probability %s when it responds at p1 (subgroup 2 at p0), and subgroup 2 is declared active and subgroup 1 not with probability %s when subgroup 2 responds at p2 (subgroup 1 at p0).",
            f(x$typeI_error), f(x$power), f(oc$power1), f(oc$power2)),
    sprintf("When both subgroups respond at p0 the trial stops after stage 1 with probability %s (PET) and treats %s patients on average (EN); it treats at most %d patients.",
            f(x$PET), formatC(x$EN, digits = 1, format = "f"), x$Nmax))
  scenario <- function(k, what) {
    sprintf("%s, subgroup 1 is declared active with probability %s and subgroup 2 with probability %s; the trial stops after stage 1 with probability %s and treats %s patients on average.",
            what, f(at$prob_active1[k]), f(at$prob_active2[k]), f(at$PET[k]),
            formatC(at$EN[k], digits = 1, format = "f"))
  }
  ocs <- paste(
    "Operating characteristics.",
    scenario(1L, sprintf("When both subgroups respond at p0 = %s", format(i$p0))),
    scenario(2L, sprintf("When subgroup 1 responds at p1 = %s and subgroup 2 at p0", format(i$p1))),
    scenario(3L, sprintf("When subgroup 2 responds at p2 = %s and subgroup 1 at p0", format(i$p2))),
    scenario(4L, sprintf("When both respond at their planned rates (p1 = %s, p2 = %s)",
                         format(i$p1), format(i$p2))))
  lapply(list(design = design, size = size, oc = ocs), relabel,
         labels = labels)
}

protocol_lines <- function(x, digits, labels) {
  parts <- protocol_parts(x, digits, labels)
  wrap <- function(text) c(strwrap(text, width = 72), "")
  c("Statistical considerations", "", wrap(parts$design), wrap(parts$size),
    "Decision rules.", decision_lines(x, labels = labels), "",
    utils::head(wrap(parts$oc), -1L))
}

# Whether the largest total of a found design is the nmax of its search:
# the search was then bounded by nmax, and one with a larger nmax may find
# a design of smaller EN.
reaches_nmax <- function(d) {
  isTRUE(d$found) && identical(as.integer(d$Nmax), as.integer(d$inputs$nmax))
}
reaches_nmax_text <- "the largest total reaches nmax: a larger nmax may lower EN"

match_style <- function(style, call) {
  styles <- c("print", "protocol", "rules")
  if (identical(style, styles)) return("print")
  if (!(is.character(style) && length(style) == 1L && !is.na(style) &&
        style %in% styles)) {
    bad_argument("style", '"print", "protocol" or "rules"', style, call)
  }
  style
}

#' @rdname tarnwick_design
#' @export
print.tarnwick_design <- function(x, ...) print_lines(x, ...)

#' @rdname tarnwick_design
#' @export
summary.tarnwick_design <- function(object, labels = NULL, ...) {
  check_design_object(object, "object", sys.call())
  object$labels <- subgroup_labels(object, check_labels(labels, sys.call()))
  oc <- if (isTRUE(object$found)) {
    i <- object$inputs
    native_oc(object$family, i$p0, i$p1, i$p2, object)
  }
  structure(list(design = object, oc = oc), class = "summary.tarnwick_design")
}

#' @rdname tarnwick_design
#' @export
format.summary.tarnwick_design <- function(x, digits = 4, ...) {
  check_digits(digits, sys.call())
  lines <- format(x$design, digits = digits)
  if (is.null(x$oc)) return(lines)
  f <- function(v) formatC(v, digits = digits, format = "f")
  i <- x$design$inputs
  rows <- c(
    sprintf("subgroup 1 declared active, at p1 = %s", format(i$p1)),
    sprintf("subgroup 2 declared active and subgroup 1 not, at p2 = %s",
            format(i$p2)),
    "stop after stage 1 (PET)", "both subgroups go on",
    "subgroup 2 goes on alone")
  values <- f(unlist(x$oc[c("power1", "power2", "PET", "prob_both",
                            "prob_alone")]))
  rows <- figure_rows(relabel(rows, subgroup_labels(x$design)), values)
  c(lines, "", "Power by subgroup (the other subgroup at p0)",
    unlist(rows[1:2]), "Course of the trial under p0", unlist(rows[3:5]))
}

#' @rdname tarnwick_design
#' @export
print.summary.tarnwick_design <- function(x, ...) print_lines(x, ...)

#' @rdname tarnwick_design
#' @export
as.data.frame.tarnwick_design <- function(x, row.names = NULL,
                                          optional = FALSE, ...) {
  check_design_object(x, "x", sys.call())
  row <- design_row(x)
  if (!is.null(row.names)) row.names(row) <- row.names
  row
}

# The integers of a design's data frame row, the same columns for every
# family: those a family has no use for are NA (a Parashar design has no
# n2both, a Jones design no N1, N2, N2s).
row_integers <- c("n11", "n21", "r11", "r21", "n12", "n22", "r1", "r2",
                  "n22s", "r2s", "n2both", "N1", "N2", "N2s", "Nmax")
# The setting columns of the row, likewise (prop2 is Jones's alone).
row_setting <- c("alpha", "beta", "p0", "p1", "p2", "prop2", "nmax")

# One row of a design: family, found, the integers, the figures (power1 and
# power2 at the planned rates), the setting and the bound on EN, so that
# the rows of designs of both families, and of frontiers, bind with rbind().
design_row <- function(d) {
  i <- d$inputs
  found <- isTRUE(d$found)
  ints <- lapply(stats::setNames(row_integers, row_integers), function(n) {
    v <- d[[n]]
    if (is.null(v)) NA_integer_ else as.integer(v)
  })
  parts <- if (found) native_oc(d$family, i$p0, i$p1, i$p2, d)
  figure <- function(v) if (found) as.double(v) else NA_real_
  figures <- list(typeI_error = figure(d$typeI_error),
                  fwer_strong = figure(d$fwer_strong),
                  fwer_strong_at = figure(d$fwer_strong_at),
                  power = figure(d$power),
                  power1 = figure(parts$power1),
                  power2 = figure(parts$power2),
                  PET = figure(d$PET), EN = figure(d$EN))
  setting <- lapply(stats::setNames(row_setting, row_setting), function(n) {
    v <- i[[n]]
    if (is.null(v)) NA_real_ else if (n == "nmax") as.integer(v) else as.double(v)
  })
  as.data.frame(c(list(family = d$family, found = found), ints, figures,
                  setting, list(EN_bound = as.double(i$EN))),
                stringsAsFactors = FALSE)
}

#' @rdname tarnwick_design
#' @param evaluate For `update()`: `TRUE` to run the search again with the
#'   arguments changed, `FALSE` for the call that would run it.
#' @importFrom stats update
#' @export
update.tarnwick_design <- function(object, ..., evaluate = TRUE) {
  check_design_object(object, "object", sys.call())
  rerun_search(object, family_of(object$family)$design, object$inputs,
               list(...), evaluate, sys.call())
}

# The search of `fun` (a family's design or designs function) with the
# arguments recorded in `inputs`, those in `changes` put in their place.
# The recorded thread count is not carried over: the search runs on the
# default of the session it runs in, unless `changes` gives one.
rerun_search <- function(object, fun, inputs, changes, evaluate, call) {
  check_flag(evaluate, "evaluate", call)
  formal <- setdiff(names(formals(getExportedValue("tarnwick", fun))), "nthreads")
  given <- names(changes)
  if (length(changes) && (is.null(given) || !all(nzchar(given)))) {
    stop(errorCondition(
      "`...` must name each argument it changes, such as update(x, nmax = 100).",
      class = "tarnwick_bad_argument", call = call))
  }
  unknown <- setdiff(given, c(formal, "nthreads"))
  if (length(unknown)) {
    stop(errorCondition(sprintf(
      "`%s` is no argument of %s(); it takes %s.", unknown[1L], fun,
      paste(formal, collapse = ", ")),
      class = "tarnwick_bad_argument", call = call))
  }
  args <- inputs[intersect(formal, names(inputs))]
  if (isTRUE(is.na(args$EN))) args$EN <- NULL
  kept <- .subset2(object, "labels")
  if (!is.null(kept) && "labels" %in% formal) args$labels <- kept
  args[given] <- changes
  args <- args[!vapply(args, is.null, NA)]
  made <- as.call(c(list(call("::", as.name("tarnwick"), as.name(fun))), args))
  if (!evaluate) return(made)
  eval(made, baseenv())
}

# A design that keeps the names of its subgroups, when given.
with_labels <- function(d, labels) {
  if (!is.null(labels)) d$labels <- labels
  d
}
