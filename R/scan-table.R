# The table a scan returns, its rows' designs and its methods: print,
# format, as.data.frame and `[`, which keeps the designs of the rows taken.

# The table of a scan: for setting i and each criterion, the setting's
# values, the design's fields and the setting's seconds, threads and error.
scan_table <- function(family, checked, criterion, results) {
  values <- checked$values
  ints <- scan_integers(family)
  rows <- rep(seq_len(nrow(values)), each = length(criterion))
  crit <- rep(criterion, times = nrow(values))
  designs <- Map(function(i, k) results[[i]]$designs[[k]], rows, crit)
  field <- function(name, type) {
    vapply(designs, function(d) {
      if (is.null(d)) return(na_of(type))
      v <- d[[name]]
      if (is.null(v) || length(v) != 1L) na_of(type) else v
    }, type)
  }
  settings <- values[rows, intersect(checked$order, names(values)),
                     drop = FALSE]
  names(settings)[names(settings) == "EN"] <- "EN_bound"
  # A searched stage-1 integer shows the design's, and `stage1` says which.
  stage1 <- family_of(family)$stage1
  searched <- if (length(stage1)) is.na(as.matrix(values[rows, stage1, drop = FALSE]))
  if (length(stage1) && any(searched)) {
    for (name in stage1) {
      found <- field(name, NA_integer_)
      column <- if (name %in% names(settings)) settings[[name]] else found
      column[searched[, name]] <- found[searched[, name]]
      settings[[name]] <- column
    }
    settings$stage1 <- ifelse(rowSums(searched) == 0, "given",
                       ifelse(rowSums(searched) == length(stage1), "searched",
                              "partly searched"))
  }
  out <- c(as.list(settings), list(criterion = crit),
           list(found = field("found", NA)),
           lapply(named_by_themselves(ints), function(n) field(n, NA_integer_)),
           lapply(named_by_themselves(figure_columns),
                  function(n) field(n, NA_real_)),
           list(Nmax = field("Nmax", NA_integer_)),
           list(Nmax_reaches_nmax = field("Nmax", NA_integer_) ==
                  values$nmax[rows]),
           list(seconds = vapply(rows, function(i) results[[i]]$seconds,
                                 NA_real_),
                nthreads = vapply(rows, function(i) results[[i]]$nthreads,
                                  NA_integer_),
                error = vapply(rows, function(i) {
                  e <- results[[i]]$error
                  if (is.null(e)) NA_character_ else e
                }, NA_character_)))
  table <- as.data.frame(out, stringsAsFactors = FALSE)
  structure(table, designs = unname(designs),
            class = c(family_class(family_of(family), "scan"), "data.frame"))
}

# The missing value of the type of `type` (NA_integer_ for an integer).
na_of <- function(type) type[NA_integer_]

# The strings of `x`, named by themselves (for lapply() over names).
named_by_themselves <- function(x) structure(x, names = x)

#' The design of a row of a scan
#'
#' Gives the design object that the search returned for a row of a scan
#' from [parashar_scan()] or [jones_scan()], so that every method for designs
#' applies to it: `print()`, `summary()`, `plot()`, [parashar_oc()] ...
#'
#' @param x A scan, or rows of one taken with `[`.
#' @param row The row: its number in `x`.
#' @return A design object of class `tarnwick_design`.
#' @examples
#' settings <- expand.grid(alpha = c(0.15, 0.2), beta = 0.2, p0 = 0.2,
#'                         p1 = 0.6, p2 = 0.6, nmax = 16)
#' s <- parashar_scan(settings, nthreads = 1)
#' scan_design(s, 2)
#' @export
scan_design <- function(x, row) {
  call <- sys.call()
  designs <- attr(x, "designs", exact = TRUE)
  if (!inherits(x, "tarnwick_scan") || !is.list(designs) ||
      length(designs) != nrow(x)) {
    bad_argument("x", "a scan from parashar_scan() or jones_scan(), or rows of one taken with `[`",
                 x, call)
  }
  if (!(is_single_number(row) && is.finite(row) && row == trunc(row) &&
        row >= 1 && row <= nrow(x))) {
    bad_argument("row", sprintf("a row number of `x`, from 1 to %d", nrow(x)),
                 row, call)
  }
  d <- designs[[row]]
  if (is.null(d)) {
    stop(errorCondition(sprintf(
      "Row %d of the scan has no design: its search failed (%s).", row,
      x$error[[row]]), class = "tarnwick_bad_argument", call = call))
  }
  d
}

#' Print and convert a scan
#'
#' `print()` lines a scan up, one row per setting and criterion, with the
#' figures rounded; the stage-2 sizes that follow from the design's totals,
#' the thread counts and the messages of failed settings are left to
#' `as.data.frame()`, which gives the whole table as a plain data frame.
#' Taking rows with `[` keeps the designs of the rows for [scan_design()].
#'
#' @param x A scan from [parashar_scan()] or [jones_scan()].
#' @param digits Decimal places of the probabilities.
#' @param i,j,drop As for data frames.
#' @param row.names,optional As for [as.data.frame()].
#' @param ... Unused.
#' @return `print()` returns `x` invisibly; `format()` a data frame of
#'   strings; `as.data.frame()` a data frame; `[` a scan, or what `[` gives
#'   for a data frame when the result is not one.
#' @name tarnwick_scan
NULL

#' @rdname tarnwick_scan
#' @export
format.tarnwick_scan <- function(x, digits = 4, ...) {
  plain <- as.data.frame(x)
  hidden <- c(family_of_object(x, "_scan")$derived, "nthreads", "error",
              "Nmax_reaches_nmax")
  shown <- plain[setdiff(names(plain), hidden)]
  fixed <- function(v, d) ifelse(is.na(v), "", formatC(v, digits = d,
                                                       format = "f"))
  for (name in names(shown)) {
    v <- shown[[name]]
    shown[[name]] <- if (name %in% c("typeI_error", "fwer_strong", "power", "PET")) {
      fixed(v, digits)
    } else if (name == "EN") {
      fixed(v, 2)
    } else if (name %in% c("seconds", "fwer_strong_at")) {
      fixed(v, 3)
    } else if (is.numeric(v) || is.logical(v)) {
      ifelse(is.na(v), "", format(v, trim = TRUE))
    } else {
      format(v)
    }
  }
  if ("error" %in% names(plain) && any(!is.na(plain$error))) {
    shown$error <- ifelse(is.na(plain$error), "",
                          ifelse(nchar(plain$error) > 40,
                                 paste0(substr(plain$error, 1, 37), "..."),
                                 plain$error))
  }
  shown
}

#' @rdname tarnwick_scan
#' @export
print.tarnwick_scan <- function(x, digits = 4, ...) {
  family <- family_of_object(x, "_scan")$name
  failed <- if ("error" %in% names(x)) sum(!is.na(x$error)) else 0L
  cat(sprintf("%s scan: %d row%s%s\n", family, nrow(x),
              if (nrow(x) == 1L) "" else "s",
              if (failed) sprintf(", %d failed", failed) else ""))
  if (nrow(x) > 0L) print(format(x, digits = digits), right = TRUE)
  scope <- family_of_object(x, "_scan")$optimal_scope
  if (!is.null(scope) && nrow(x) > 0L && "criterion" %in% names(x) &&
      (!("stage1" %in% names(x)) || any(x$stage1 != "searched"))) {
    criteria <- intersect(scan_criteria, x$criterion)
    cat(strwrap(sprintf(
      "%s: best among the designs with the row's stage 1 (n11, n21, r11, r21); another stage 1 may do better.",
      paste(criteria, collapse = " and "))), sep = "\n")
  }
  reach <- if ("Nmax_reaches_nmax" %in% names(x)) which(x$Nmax_reaches_nmax)
  if (length(reach)) {
    cat(strwrap(sprintf("Row%s %s: %s.", if (length(reach) > 1L) "s" else "",
                        paste(reach, collapse = ", "), reaches_nmax_text)),
        sep = "\n")
  }
  invisible(x)
}

#' @rdname tarnwick_scan
#' @export
as.data.frame.tarnwick_scan <- function(x, row.names = NULL, optional = FALSE,
                                        ...) {
  attr(x, "designs") <- NULL
  class(x) <- "data.frame"
  if (!is.null(row.names)) row.names(x) <- row.names
  x
}

#' @rdname tarnwick_scan
#' @export
`[.tarnwick_scan` <- function(x, i, j, drop) {
  designs <- attr(x, "designs", exact = TRUE)
  plain <- as.data.frame(x)
  # The same call on the plain table keeps R's rules for missing
  # arguments, one-argument column selection and `drop`.
  call <- sys.call()
  call[[1L]] <- quote(`[`)
  call[[2L]] <- plain
  out <- eval(call, parent.frame())
  if (!is.data.frame(out)) return(out)
  rows <- seq_len(nrow(plain))
  if (nargs() - !missing(drop) >= 3L && !missing(i)) {
    rows <- structure(rows, names = row.names(plain))[i]
  }
  structure(out, designs = unname(designs[rows]), class = class(x))
}
