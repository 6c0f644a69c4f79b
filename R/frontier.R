#' Every design on the frontier of expected against largest sample size
#'
#' A trial team rarely takes the design with the smallest expected sample
#' size without looking at the others: the optimal design may need many more
#' patients at most than the smallest feasible design (the minimax design).
#' These functions return, in one search, every design on the frontier
#' between the two: for every largest sample size `m` from 0 to `nmax`, the
#' design that [parashar_design()] (or [jones_design()]) reports with
#' `nmax = m` is a row when its largest total is `m` and its `EN` is below
#' that of every row with a smaller one. The first row is the minimax design,
#' the last the optimal one, and `EN` falls from row to row.
#'
#' The largest total `Nmax` of a design is the larger of its two possible
#' totals: for Parashar `N1 + N2` and `n11 + n21 + n22s`, for Jones
#' `n11 + n21` plus the larger of `n2both` and `n22s`.
#'
#' A design is admissible (Jung, Lee, Kim and George, 2004) when it
#' minimises `q * Nmax + (1 - q) * EN` for some weight `q` in \[0, 1\]: the
#' designs on the lower convex hull of the points (`Nmax`, `EN`), both ends
#' and points on its edges included. `q_low` and `q_high` give the weights
#' for which each admissible design is best; the minimax design is best up
#' to `q = 1`, the optimal one from `q = 0`.
#'
#' The search is the one of [parashar_design()] with another acceptance
#' rule (a best design for every largest total), so it is exact, can be
#' stopped, shows its progress and gives the same rows on any number of
#' threads.
#'
#' @inheritParams parashar_design
#' @param labels `NULL`, or the names of subgroup 1 and subgroup 2, kept by
#'   every design of the frontier (see [parashar_design()]).
#' @param limits Optional constraints on the design integers, as
#'   [parashar_design()] (for `parashar_designs()`) and [jones_design()] (for
#'   `jones_designs()`) take them. The frontier is then that of the designs
#'   within the limits: each row is the best such design of its `Nmax`
#'   that beats every smaller one.
#' @return An object of class `tarnwick_frontier` (and
#'   `tarnwick_parashar_frontier` or `tarnwick_jones_frontier`): a list with
#'   \describe{
#'     \item{`family`, `found`, `inputs`}{The family, whether any design was
#'       found, and the arguments of the search.}
#'     \item{`designs`}{The design objects of the rows, ordered by `Nmax`.}
#'     \item{`minimax`, `optimal`}{The design objects of the first and the
#'       last row (not found when there is no row).}
#'     \item{`admissible`}{A list of the design objects of the admissible
#'       rows.}
#'   }
#'   `length(x)` is the number of designs, and `x[[i]]` the design of row
#'   `i` (an index outside 1 to `length(x)` is an error that names it);
#'   every method for designs ([print()], [summary()], [plot()],
#'   [parashar_oc()]) accepts it. [as.data.frame()] gives one row per design:
#'   the columns of [as.data.frame()] of a design (`family`, `found`, the
#'   design integers of both families, `NA` where this family has none,
#'   `Nmax`, `typeI_error`, `fwer_strong`, `fwer_strong_at`, `power`,
#'   `power1`, `power2`, `PET`, `EN`, the setting and `EN_bound`), then the
#'   columns `minimax`, `optimal`, `admissible`, `q_low` and `q_high` (`NA`
#'   for designs that are not admissible), and `Nmax_reaches_nmax` (whether the
#'   design's largest total is `nmax`: a larger `nmax` may then lower `EN`),
#'   so that rows of frontiers and designs of both families bind with
#'   [rbind()]. `plot()` draws `EN` against
#'   `Nmax`.
#'
#'   For Jones designs with the stage 1 (`n11`, `n21`, `r11`, `r21`) left
#'   out the frontier is that of every Jones design; with stage-1 integers
#'   given, the minimax and the optimal design are so among the designs
#'   with those, and the print says so.
#' @seealso [parashar_design()], [jones_design()], [plot.tarnwick_frontier()].
#' @examples
#' f <- parashar_designs(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6,
#'                       p2 = 0.6, nmax = 16)
#' f
#' as.data.frame(f)
#' f$minimax
#' @export
parashar_designs <- function(alpha, beta, p0, p1, p2, nmax, EN = NULL,
                             nthreads = tarnwick_threads(),
                             progress = interactive(), parts = 1,
                             limits = NULL,
                             error = c("global", "strong"), labels = NULL) {
  run <- parashar_search(environment(), per_size = TRUE, sys.call())
  new_frontier("Parashar", run$kept, run$inputs, labels)
}

#' @rdname parashar_designs
#' @inheritParams jones_design
#' @export
jones_designs <- function(alpha, beta, p0, p1, p2, prop2, nmax, n11 = NULL,
                          n21 = NULL, r11 = NULL, r21 = NULL, EN = NULL,
                          nthreads = tarnwick_threads(),
                          progress = interactive(), parts = 1, limits = NULL,
                          error = c("global", "strong"), labels = NULL) {
  run <- jones_search(environment(), per_size = TRUE, sys.call())
  new_frontier("Jones", run$kept, run$inputs, labels)
}

# The search of `family` for checked `inputs` under the error rule `error`
# (checked here), one row for every largest total with `per_size`, else the
# best design's row: the inputs with their rule, and the rows kept. The
# parts run with `worker_threads` threads, NULL when the caller gave no
# thread count (a worker then uses what it has).
checked_search <- function(family, inputs, error, per_size, progress, parts,
                           worker_threads, call) {
  inputs <- with_error_rule(inputs, error, call)
  kept <- run_family_search(family, inputs, per_size = per_size,
                            progress = progress, parts = as.integer(parts),
                            worker_threads = worker_threads)
  list(inputs = inputs, kept = kept)
}

# The search of parashar_design() or parashar_designs() (with `per_size`)
# whose arguments are in `env`, their frame: checked in the order of the
# arguments, then run by checked_search().
parashar_search <- function(env, per_size, call) {
  check_given(family_of("Parashar")$setting, env, call)
  arg <- function(name) get(name, envir = env)
  check_labels(arg("labels"), call)
  setting <- mget(c("alpha", "beta", "p0", "p1", "p2", "nmax", "EN"),
                  envir = env)
  inputs <- search_inputs("Parashar", setting, arg("nthreads"),
                          arg("progress"), arg("parts"), call, arg("limits"))
  given_threads <- !eval(quote(missing(nthreads)), env)
  checked_search("Parashar", inputs, arg("error"), per_size, arg("progress"),
                 arg("parts"), if (given_threads) inputs$nthreads, call)
}

# The search of jones_design() or jones_designs() (with `per_size`) whose
# arguments are in `env`, their frame, likewise.
jones_search <- function(env, per_size, call) {
  arg <- function(name) get(name, envir = env)
  check_labels(arg("labels"), call)
  # A missing setting is named before any argument is read; the stage-1
  # integers may be left to the search.
  stage1_names <- c("n11", "n21", "r11", "r21")
  check_given(setdiff(family_of("Jones")$setting, stage1_names), env, call)
  stage1 <- jones_old_order(call, mget(stage1_names, envir = env))
  setting <- mget(c("alpha", "beta", "p0", "p1", "p2", "prop2", "nmax", "EN"),
                  envir = env)
  inputs <- jones_inputs(setting, stage1[stage1_names], arg("nthreads"),
                         arg("progress"), arg("parts"), call, arg("limits"))
  given_threads <- !eval(quote(missing(nthreads)), env)
  checked_search("Jones", inputs, arg("error"), per_size, arg("progress"),
                 arg("parts"), if (given_threads) inputs$nthreads, call)
}

# Which points (x ascending, y descending) lie on the lower convex hull,
# points on its edges included, and the weights q in [0, 1] for which each
# minimises q x + (1 - q) y.
lower_hull <- function(x, y) {
  n <- length(x)
  hull <- integer()
  for (i in seq_len(n)) {
    while (length(hull) >= 2L) {
      a <- hull[length(hull) - 1L]
      b <- hull[length(hull)]
      turn <- (x[b] - x[a]) * (y[i] - y[a]) - (y[b] - y[a]) * (x[i] - x[a])
      # b above the line from a to i: not on the hull. On the line: on an
      # edge, and kept.
      if (turn < 0) hull <- hull[-length(hull)] else break
    }
    hull <- c(hull, i)
  }
  # Where the criterion of two neighbours on the hull is equal.
  crossing <- function(a, b) (y[a] - y[b]) / ((y[a] - y[b]) + (x[b] - x[a]))
  q_low <- q_high <- rep(NA_real_, n)
  k <- length(hull)
  for (j in seq_len(k)) {
    v <- hull[j]
    q_high[v] <- if (j == 1L) 1 else crossing(hull[j - 1L], v)
    q_low[v] <- if (j == k) 0 else crossing(v, hull[j + 1L])
  }
  list(admissible = seq_len(n) %in% hull, q_low = q_low, q_high = q_high)
}

# The frontier of what a frontier search kept: the rows it kept are those
# whose design beats every smaller largest total, the search's own rule, and
# a row's Nmax is its index.
new_frontier <- function(family, kept, inputs, labels = NULL) {
  family <- family_of(family)
  designs <- lapply(which(kept$found), function(r) {
    with_labels(design_of_row(family, kept, r, inputs), labels)
  })
  nothing <- with_labels(new_design(family, NULL, inputs), labels)
  table <- frontier_table(family, designs)
  structure(list(
    family = family$name,
    found = length(designs) > 0L,
    designs = designs,
    minimax = if (length(designs)) designs[[1L]] else nothing,
    optimal = if (length(designs)) designs[[length(designs)]] else nothing,
    admissible = designs[table$admissible],
    table = table,
    inputs = inputs,
    labels = labels
  ), class = family_class(family, "frontier"))
}

frontier_table <- function(family, designs) {
  fields <- family$fields
  column <- function(name, type) vapply(designs, function(d) d[[name]], type)
  table <- as.data.frame(lapply(stats::setNames(fields, fields), column,
                                type = NA_integer_))
  for (name in figure_columns) {
    table[[name]] <- column(name, NA_real_)
  }
  table$Nmax <- column("Nmax", NA_integer_)
  n <- length(designs)
  hull <- lower_hull(table$Nmax, table$EN)
  table$minimax <- seq_len(n) == 1L
  table$optimal <- seq_len(n) == n
  table$admissible <- hull$admissible
  table$q_low <- hull$q_low
  table$q_high <- hull$q_high
  table
}

#' @export
`[[.tarnwick_frontier` <- function(x, i, ...) {
  if (is.numeric(i)) {
    designs <- .subset2(x, "designs")
    n <- length(designs)
    if (!(length(i) == 1L && !is.na(i) && i == trunc(i) && i >= 1 && i <= n)) {
      bad_argument("i", if (n == 0L) {
        "the number of a design, but the frontier holds none"
      } else {
        sprintf("the number of a design of the frontier, from 1 to %d", n)
      }, i, sys.call())
    }
    return(designs[[i]])
  }
  NextMethod()
}

# The number of designs, so that seq_along() and lapply() go over them.
#' @export
length.tarnwick_frontier <- function(x) length(.subset2(x, "designs"))

#' @export
as.data.frame.tarnwick_frontier <- function(x, row.names = NULL,
                                            optional = FALSE, ...) {
  table <- .subset2(x, "table")
  inputs <- .subset2(x, "inputs")
  designs <- .subset2(x, "designs")
  # The rows of the designs, as as.data.frame() of a design has them, so
  # that the rows of frontiers and designs of both families bind.
  rows <- if (length(designs)) {
    do.call(rbind, lapply(designs, design_row))
  } else {
    design_row(.subset2(x, "minimax"))[0L, ]
  }
  for (name in c("minimax", "optimal", "admissible", "q_low", "q_high")) {
    rows[[name]] <- table[[name]]
  }
  rows$Nmax_reaches_nmax <- rows$Nmax == inputs$nmax
  row.names(rows) <- if (is.null(row.names)) NULL else row.names
  rows
}

# The designs that print shows: minimax, admissible and optimal.
frontier_highlights <- function(x) {
  t <- x$table
  keep <- t$minimax | t$optimal | t$admissible
  role <- ifelse(t$minimax & t$optimal, "minimax, optimal",
          ifelse(t$minimax, "minimax",
          ifelse(t$optimal, "optimal", "admissible")))
  # paste0() of two empty vectors and "/" would give one "/", not none.
  pair <- function(n, r) if (nrow(t)) paste0(t[[n]], "/", t[[r]]) else character()
  family <- family_of(x$family)
  highlights <- family$highlights
  # A stage 1 searched differs between the designs: its integers lead.
  if (length(family$stage1) && anyNA(unlist(x$inputs[family$stage1]))) {
    highlights <- c(list(`n11/r11` = c("n11", "r11"), `n21/r21` = c("n21", "r21")),
                    highlights)
  }
  design_cols <- as.data.frame(lapply(highlights, function(n) {
    if (length(n) == 1L) t[[n]] else pair(n[1L], n[2L])
  }), check.names = FALSE)
  q <- ifelse(is.na(t$q_low), "",
              sprintf("%s - %s", format_q(t$q_low), format_q(t$q_high)))
  shown <- data.frame(design = role, Nmax = t$Nmax, EN = sprintf("%.2f", t$EN),
                      PET = sprintf("%.3f", t$PET), design_cols, q = q,
                      stringsAsFactors = FALSE, check.names = FALSE)
  shown[keep, , drop = FALSE]
}

format_q <- function(q) formatC(q, format = "f", digits = 3)

#' Print, format, summarise and plot a frontier of designs
#'
#' `print()` shows the minimax, the admissible and the optimal designs in one
#' table with the weights `q` for which each minimises
#' `q * Nmax + (1 - q) * EN`, and says how many designs the frontier holds.
#' `plot()` draws `EN` against `Nmax` for every frontier design, joins the
#' admissible ones by their hull and labels the minimax and the optimal
#' design.
#'
#' @param x,object A result of [parashar_designs()] or [jones_designs()].
#' @param ... Passed to [graphics::plot()] by `plot()` (such as `xlab`,
#'   `main` or `pch`, one symbol or two: admissible, not admissible);
#'   unused otherwise.
#' `summary()` says how many designs the frontier holds and how many are
#' admissible, the ranges of `Nmax` and `EN`, and the admissible designs with
#' their `q` ranges. `update(f, nmax = 100)` searches the frontier again with
#' the arguments given changed and the others as before.
#'
#' @return `print()` and `plot()` return `x` invisibly; `format()` a
#'   character vector of lines; `summary()` an object of class
#'   `summary.tarnwick_frontier`, a data frame of the minimax, admissible and
#'   optimal designs with their roles and `q` ranges, which prints the
#'   summary; `update()` a frontier (or, with `evaluate = FALSE`, a call).
#' @export
format.tarnwick_frontier <- function(x, ...) {
  head <- strwrap(sprintf(
    "%s designs for two subgroups: the frontier of EN against the largest sample size",
    x$family), width = 78, exdent = 2)
  setting <- setting_text(x$minimax)
  if (!x$found) {
    return(c(head, setting, "",
             not_found_text(x$minimax, subgroup_labels(x$minimax))))
  }
  t <- x$table
  count <- sprintf("  %d design%s on the frontier, from Nmax = %d (minimax) to %d (optimal); %d admissible.",
                   nrow(t), if (nrow(t) == 1L) "" else "s", t$Nmax[1L],
                   t$Nmax[nrow(t)], sum(t$admissible))
  shown <- frontier_highlights(x)
  lines <- utils::capture.output(print(shown, row.names = FALSE, right = TRUE))
  scope <- family_of(x$family)$optimal_scope
  c(head, setting, "", strwrap(count, indent = 2, exdent = 4),
    if (!is.null(scope)) strwrap(scope(x$inputs), indent = 2, exdent = 4),
    "", paste0("  ", lines), "",
    "  q: the weights for which the design minimises q * Nmax + (1 - q) * EN.",
    if (reaches_nmax(x$optimal)) {
      strwrap(paste0("Note: for the optimal design, ", reaches_nmax_text,
                     "."), indent = 2, exdent = 4)
    })
}

#' @rdname format.tarnwick_frontier
#' @export
print.tarnwick_frontier <- function(x, ...) print_lines(x, ...)

#' @rdname format.tarnwick_frontier
#' @export
summary.tarnwick_frontier <- function(object, ...) {
  shown <- frontier_highlights(object)
  rownames(shown) <- NULL
  t <- .subset2(object, "table")
  ranges <- if (nrow(t)) {
    list(designs = nrow(t), admissible = sum(t$admissible),
         Nmax = range(t$Nmax), EN = range(t$EN))
  } else list(designs = 0L, admissible = 0L)
  structure(shown, class = c("summary.tarnwick_frontier", "data.frame"),
            frontier = list(family = .subset2(object, "family"),
                            inputs = .subset2(object, "inputs"),
                            ranges = ranges))
}

#' @rdname format.tarnwick_frontier
#' @export
format.summary.tarnwick_frontier <- function(x, ...) {
  about <- attr(x, "frontier")
  r <- about$ranges
  head <- sprintf("Summary of a frontier of %s designs", about$family)
  if (!r$designs) return(c(head, "  No design found."))
  table <- as.data.frame(x)
  class(table) <- "data.frame"
  lines <- utils::capture.output(print(table, row.names = FALSE, right = TRUE))
  c(head,
    sprintf("  %d design%s, %d admissible", r$designs,
            if (r$designs == 1L) "" else "s", r$admissible),
    sprintf("  Nmax from %d (minimax) to %d (optimal)", r$Nmax[1L], r$Nmax[2L]),
    sprintf("  EN under p0 from %.2f (optimal) to %.2f (minimax)", r$EN[1L],
            r$EN[2L]),
    "", "  The admissible designs, each best for the weights q of its row:",
    paste0("  ", lines), "",
    "  q: the weights for which the design minimises q * Nmax + (1 - q) * EN.")
}

#' @rdname format.tarnwick_frontier
#' @export
print.summary.tarnwick_frontier <- function(x, ...) print_lines(x, ...)

#' @rdname format.tarnwick_frontier
#' @param evaluate For `update()`: `TRUE` to run the search again with the
#'   arguments changed, `FALSE` for the call that would run it.
#' @export
update.tarnwick_frontier <- function(object, ..., evaluate = TRUE) {
  rerun_search(object, family_of(.subset2(object, "family"))$designs,
               .subset2(object, "inputs"), list(...), evaluate, sys.call())
}

#' @rdname format.tarnwick_frontier
#' @export
plot.tarnwick_frontier <- function(x, ...) {
  t <- x$table
  if (!x$found) {
    graphics::plot.new()
    graphics::title(main = "No design found")
    return(invisible(x))
  }
  dots <- list(...)
  pch <- if (is.null(dots$pch)) c(19, 1) else rep_len(dots$pch, 2L)
  dots$pch <- NULL
  main <- if (is.null(dots$main)) {
    sprintf("%s designs: EN against Nmax", x$family)
  } else dots$main
  dots$main <- wrap_title(main)
  do.call(graphics::plot, with_user_args(list(
    x = t$Nmax, y = t$EN, pch = ifelse(t$admissible, pch[1L], pch[2L]),
    xlab = "largest sample size Nmax",
    ylab = "expected sample size EN under p0"), dots))
  hull <- t[t$admissible, ]
  graphics::lines(hull$Nmax, hull$EN)
  ends <- c(1L, nrow(t))
  labels <- if (nrow(t) == 1L) "minimax, optimal" else c("minimax", "optimal")
  graphics::text(t$Nmax[unique(ends)], t$EN[unique(ends)], labels = labels,
                 pos = c(4, 2)[seq_along(unique(ends))], cex = 0.8)
  graphics::legend("topright", bty = "n", pch = pch,
                   legend = c("admissible", "not admissible"))
  invisible(x)
}
