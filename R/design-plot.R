# The power curves of a design, drawn.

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
#' @param main Title; by default the family, the largest total and the `EN`
#'   of the design, and its setting. A title that would wrap to more than
#'   two lines in the figure is set smaller, unless `cex.main` is given.
#' @param labels The names of subgroup 1 and subgroup 2 in the legend: by
#'   default those the design keeps (see [parashar_design()]).
#' @param ... Further graphical parameters for [plot()], such as `xlab`,
#'   `ylab`, `ylim` or `type`; `col`, `lwd` and `lty` are recycled over the
#'   three curves (in the order of the legend). For a Jones design the
#'   subtitle (`sub`) says by default whether its stage 1 was given or
#'   searched.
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
                                 labels = NULL, ...) {
  call <- sys.call()
  check_design_object(x, "x", call)
  labels <- subgroup_labels(x, check_labels(labels, call))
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
  if (is.null(main)) main <- design_plot_title(x)
  dots <- list(...)
  # Colours, widths and line types go to the three curves (recycled), the
  # rest to plot().
  style <- list(col = c("black", "firebrick", "firebrick"), lwd = c(2, 2, 1),
                lty = c(1, 2, 1))
  for (name in intersect(names(style), names(dots))) {
    style[[name]] <- rep_len(dots[[name]], 3L)
  }
  type <- if (is.null(dots$type)) "l" else dots$type
  # The top margin holds two lines of title above the marks of p0, p1
  # and p2: a title that would wrap to more is set smaller first.
  scale <- 1
  if (is.null(dots$cex.main)) {
    for (scale in c(1, 0.9, 0.8, 0.7)) {
      wrapped <- wrap_title(main, cex = graphics::par("cex.main") * scale)
      if (lengths(strsplit(wrapped, "\n", fixed = TRUE)) <= 2L) break
    }
  }
  defaults <- list(x = rates, y = curves[1L, ], type = "l", ylim = c(0, 1),
                   xlab = "true response rate of the subgroup",
                   ylab = "probability of declaring it active",
                   main = wrap_title(main, cex = graphics::par("cex.main") * scale),
                   cex.main = graphics::par("cex.main") * scale)
  # A Jones design says below the axis where its stage 1 came from: the
  # title has no room for a third line.
  if (length(family_of(x$family)$stage1) && !is.null(i$n11)) {
    defaults$sub <- jones_stage1_text(i)
  }
  dots$main <- NULL
  if (!is.null(dots$col)) dots$col <- style$col[1L]
  if (!is.null(dots$lwd)) dots$lwd <- style$lwd[1L]
  if (!is.null(dots$lty)) dots$lty <- style$lty[1L]
  do.call(graphics::plot, with_user_args(
    c(defaults, list(col = style$col[1L], lwd = style$lwd[1L],
                     lty = style$lty[1L])), dots))
  for (k in 2:3) {
    graphics::lines(rates, curves[k, ], type = type, lwd = style$lwd[k],
                    lty = style$lty[k], col = style$col[k])
  }
  marks <- c(p0 = i$p0, p1 = i$p1, p2 = i$p2)
  at <- unique(marks)
  tags <- vapply(at, function(v) paste(names(marks)[marks == v],
                                       collapse = " = "), "")
  graphics::abline(v = at, lty = 3, col = "grey40")
  graphics::abline(h = 1 - i$beta, lty = 3, col = "grey40")
  graphics::mtext(tags, side = 3, at = at, line = 0.1, cex = 0.8)
  key <- list(bty = "n", lwd = style$lwd, lty = style$lty, col = style$col,
              cex = 0.8, title = "the other subgroup at p0",
              legend = relabel(c("subgroup 1 declared active",
                                 "subgroup 2 declared active and subgroup 1 not",
                                 "subgroup 2 declared active"), labels))
  # Where the legend covers no curve: the curves of a design differ in
  # where they rise.
  place <- legend_place(rates, list(curves[1L, ], curves[2L, ], curves[3L, ]),
                        key)
  do.call(graphics::legend, c(list(place), key))
  invisible(data.frame(rate = rates, subgroup1 = curves[1L, ],
                       subgroup2 = curves[2L, ], subgroup2_active = curves[3L, ]))
}

# The title of a design's plot: which design it is, by its family, largest
# total and EN, and the setting it was searched for.
design_plot_title <- function(x) {
  i <- x$inputs
  sprintf("%s design, Nmax = %d, EN = %s under p0\nalpha = %s, beta = %s, p0 = %s, p1 = %s, p2 = %s",
          x$family, as.integer(x$Nmax), formatC(x$EN, digits = 1, format = "f"),
          format(i$alpha), format(i$beta), format(i$p0), format(i$p1),
          format(i$p2))
}
