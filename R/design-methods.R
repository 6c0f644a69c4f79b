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
design_table <- function(x) {
  S <- x$n11 + x$n21
  cells <- list(
    # label, subgroup 1 (size, boundary), subgroup 2 (size, boundary), total
    list("stage 1", "n11", x$n11, "r11", x$r11, "n21", x$n21, "r21", x$r21, S),
    list("both go on", "n12", x$n12, "r1", x$r1, "n22", x$n22, "r2", x$r2,
         S + x$n12 + x$n22),
    list("subgroup 2 alone", "", NA, "", NA, "n22s", x$n22s, "r2s", x$r2s,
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
  width1 <- max(nchar(sub1), nchar("subgroup 1"))
  width2 <- max(nchar(sub2), nchar("subgroup 2"))
  c(paste0("  ", strrep(" ", nchar(label[1L])), "  ",
           formatC("subgroup 1", width = -width1), "   ",
           formatC("subgroup 2", width = -width2), "   ",
           formatC("total", width = max(nchar(total), 5L))),
    paste0("  ", label, "  ", formatC(sub1, width = -width1), "   ",
           formatC(sub2, width = -width2), "   ",
           formatC(total, width = max(nchar(total), 5L))))
}

not_found_text <- function(x) {
  i <- x$inputs
  fmt <- function(v) format(v)
  limits <- sprintf("type I error <= %s and power >= %s", fmt(i$alpha),
                    fmt(1 - i$beta))
  if (!is.na(i$EN)) limits <- paste0(limits, " and EN <= ", fmt(i$EN))
  what <- sprintf("No design found: no candidate with at most nmax = %d patients has %s.",
                  i$nmax, limits)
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
      if (!is.na(i$EN)) "a looser bound on EN (or none)",
      "a larger nmax", "a larger alpha or beta",
      "p1 and p2 further above p0",
      family$no_design_advice(i)), collapse = "; "), ".")
  }
  text <- c(family$too_small(i), what, advice)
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
#' protocol; `format(x, style = "protocol")` gives them alone. They say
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
#' several settings with [rbind()].
#'
#' @param x,object A design from [jones_design()] or [parashar_design()].
#' @param digits Decimal places of the probabilities.
#' @param style `"print"` (the default) for the lines that `print()` shows,
#'   or `"protocol"` for the decision rules alone, unindented (a design that
#'   was found).
#' @param row.names,optional As for [as.data.frame()].
#' @param ... Passed on to `format()` by `print()`; otherwise unused.
#' @return `print()` returns `x` invisibly; `format()` a character vector;
#'   `summary()` an object of class `summary.tarnwick_design`;
#'   `as.data.frame()` a data frame of one row.
#' @examples
#' d <- parashar_design(alpha = 0.15, beta = 0.2, p0 = 0.1, p1 = 0.5,
#'                      p2 = 0.5, nmax = 16)
#' print(d)
#' cat(format(d, style = "protocol"), sep = "\n")
#' summary(d)
#' as.data.frame(d)
#' @name tarnwick_design
NULL

#' @rdname tarnwick_design
#' @export
format.tarnwick_design <- function(x, digits = 4, style = c("print", "protocol"),
                                   ...) {
  style <- match_style(style, sys.call())
  if (style == "protocol") {
    check_found(isTRUE(x$found), sys.call())
    return(decision_lines(x))
  }
  head <- c(sprintf("%s design for two subgroups", x$family), setting_text(x))
  if (!isTRUE(x$found)) return(c(head, "", not_found_text(x)))
  f <- function(v) formatC(v, digits = digits, format = "f")
  i <- x$inputs
  c(head, "", design_table(x), "", "  Decision rules", decision_lines(x, indent = 2L), "",
    sprintf("  type I error = %s (alpha = %s), power = %s (1 - beta = %s)",
            f(x$typeI_error), format(i$alpha), f(x$power),
            format(1 - i$beta)),
    sprintf("  under p0: PET = %s, EN = %s patients (at most %d)",
            f(x$PET), formatC(x$EN, digits = 2, format = "f"), x$Nmax),
    if (reaches_nmax(x)) paste0("  Note: ", reaches_nmax_text, "."))
}

# Whether the largest total of a found design is the nmax of its search:
# the search was then bounded by nmax, and one with a larger nmax may find
# a design of smaller EN.
reaches_nmax <- function(d) {
  isTRUE(d$found) && identical(as.integer(d$Nmax), as.integer(d$inputs$nmax))
}
reaches_nmax_text <- "the largest total reaches nmax: a larger nmax may lower EN"

match_style <- function(style, call) {
  styles <- c("print", "protocol")
  if (identical(style, styles)) return("print")
  if (!(is.character(style) && length(style) == 1L && !is.na(style) &&
        style %in% styles)) {
    bad_argument("style", '"print" or "protocol"', style, call)
  }
  style
}

#' @rdname tarnwick_design
#' @export
print.tarnwick_design <- function(x, ...) {
  cat(format(x, ...), sep = "\n")
  invisible(x)
}

#' @rdname tarnwick_design
#' @export
summary.tarnwick_design <- function(object, ...) {
  oc <- if (isTRUE(object$found)) {
    i <- object$inputs
    native_oc(object$family, i$p0, i$p1, i$p2, object)
  }
  structure(list(design = object, oc = oc), class = "summary.tarnwick_design")
}

#' @rdname tarnwick_design
#' @export
format.summary.tarnwick_design <- function(x, digits = 4, ...) {
  lines <- format(x$design, digits = digits)
  if (is.null(x$oc)) return(lines)
  f <- function(v) formatC(v, digits = digits, format = "f")
  i <- x$design$inputs
  rows <- c(
    sprintf("subgroup 1 declared active, at p1 = %s", format(i$p1)),
    sprintf("subgroup 2 declared active and subgroup 1 not, at p2 = %s (subgroup 1 at p0)",
            format(i$p2)),
    "stop after stage 1 (PET)", "both subgroups go on",
    "subgroup 2 goes on alone")
  values <- f(unlist(x$oc[c("power1", "power2", "PET", "prob_both",
                            "prob_alone")]))
  rows <- paste0("  ", format(rows), "  ", values)
  c(lines, "", "Power by subgroup", rows[1:2], "Course of the trial under p0",
    rows[3:5])
}

#' @rdname tarnwick_design
#' @export
print.summary.tarnwick_design <- function(x, ...) {
  cat(format(x, ...), sep = "\n")
  invisible(x)
}

#' @rdname tarnwick_design
#' @export
as.data.frame.tarnwick_design <- function(x, row.names = NULL,
                                          optional = FALSE, ...) {
  family <- family_of(x$family)
  i <- x$inputs
  settings <- setdiff(family$setting, family$stage1)
  cols <- c(list(family = x$family, found = x$found), x[family$fields],
            x[c("typeI_error", "power", "PET", "EN")], i[settings],
            list(EN_bound = i$EN))
  as.data.frame(cols, row.names = row.names, optional = optional,
                stringsAsFactors = FALSE)
}

#' Power curves of a design
#'
#' Draws, for a design, the probability of declaring each subgroup active as
#' its true response rate varies, the other subgroup at `p0`: subgroup 1
#' declared active, against subgroup 1's rate; and against subgroup 2's
#' rate both "subgroup 2 declared active and subgroup 1 not", the design's
#' power part for subgroup 2 (`power2`), and "subgroup 2 declared active".
#' The first levels off below 1 even at a true rate of 1: it leaves out the
#' trials in which subgroup 1, at `p0`, is declared active too (and, for a
#' Parashar design, those that stop with subgroup 1 active at stage 1). The
#' rates `p0`, `p1` and `p2` of the search are marked, and so is the power
#' asked for, `1 - beta`. Base graphics. For both subgroups' rates at once,
#' see [plot.tarnwick_scenarios()].
#'
#' @param x A design from [jones_design()] or [parashar_design()]. For a
#'   search that found nothing the plot says "No design found".
#' @param rates The response rates at which the curves are computed, in
#'   \[0, 1\].
#' @param main Title; by default the family of the design.
#' @param ... Further graphical parameters for [plot()].
#' @return A data frame, invisibly, with the columns `rate`, `subgroup1`
#'   (subgroup 1 declared active, subgroup 1 at `rate` and subgroup 2 at
#'   `p0`), `subgroup2` (subgroup 2 declared active and subgroup 1 not,
#'   subgroup 2 at `rate` and subgroup 1 at `p0`) and `subgroup2_active`
#'   (subgroup 2 declared active, at the same rates).
#' @examples
#' d <- jones_design(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
#'                   prop2 = 0.5, nmax = 60, r11 = 2, r21 = 2,
#'                   n11 = 15, n21 = 15)
#' plot(d)
#' @export
plot.tarnwick_design <- function(x, rates = seq(0, 1, by = 0.01), main = NULL,
                                 ...) {
  call <- sys.call()
  if (!isTRUE(x$found)) {
    # As plot() of an empty frontier: a page that says so.
    graphics::plot.new()
    graphics::title(main = "No design found")
    return(invisible(data.frame(rate = numeric(), subgroup1 = numeric(),
                                subgroup2 = numeric())))
  }
  if (!(is.numeric(rates) && length(rates) >= 2L && !anyNA(rates) &&
        all(rates >= 0 & rates <= 1))) {
    bad_argument("rates", "a numeric vector of at least 2 rates in [0, 1]",
                 rates, call)
  }
  i <- x$inputs
  # Subgroup 1 at each rate with subgroup 2 at p0, then subgroup 2 at each
  # rate with subgroup 1 at p0: the figures of power1 and power2.
  k <- length(rates)
  null <- rep(i$p0, k)
  s <- native_scenarios(x$family, x, c(rates, null), c(null, rates))
  curves <- rbind(s$prob_active1[seq_len(k)], s$prob_active2_not1[k + seq_len(k)],
                  s$prob_active2[k + seq_len(k)])
  if (is.null(main)) main <- sprintf("%s design", x$family)

  colours <- c("black", "firebrick", "firebrick")
  graphics::plot(rates, curves[1L, ], type = "l", lwd = 2, col = colours[1L],
                 ylim = c(0, 1), xlab = "true response rate of the subgroup",
                 ylab = "probability of declaring it active", main = main, ...)
  graphics::lines(rates, curves[2L, ], lwd = 2, lty = 2, col = colours[2L])
  graphics::lines(rates, curves[3L, ], lwd = 1, lty = 1, col = colours[3L])
  marks <- c(p0 = i$p0, p1 = i$p1, p2 = i$p2)
  at <- unique(marks)
  labels <- vapply(at, function(v) paste(names(marks)[marks == v],
                                         collapse = " = "), "")
  graphics::abline(v = at, lty = 3, col = "grey40")
  graphics::abline(h = 1 - i$beta, lty = 3, col = "grey40")
  graphics::mtext(labels, side = 3, at = at, line = 0.1, cex = 0.8)
  graphics::legend("bottomright", bty = "n", lwd = c(2, 2, 1), lty = c(1, 2, 1),
                   col = colours, cex = 0.85, title = "the other subgroup at p0",
                   legend = c("subgroup 1 declared active",
                              "subgroup 2 declared active and subgroup 1 not",
                              "subgroup 2 declared active"))
  invisible(data.frame(rate = rates, subgroup1 = curves[1L, ],
                       subgroup2 = curves[2L, ], subgroup2_active = curves[3L, ]))
}
