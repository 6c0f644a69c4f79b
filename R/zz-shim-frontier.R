# TEMPORARY -- delete this whole file once the frontier searches
# parashar_designs() and jones_designs() land from main.
#
# A stand-in with the agreed shape of those searches, so that the planner
# app (R/app.R) and its tests run before they exist. It is slow but correct
# for small nmax: the best design within every total m = 0..nmax, keeping a
# design whenever its EN beats all smaller totals. Nothing here is exported;
# each definition steps aside when the real one is already in the namespace
# (this file is collated last), and its S3 methods are registered by its own
# .onLoad.

shim_frontier <- function(family, search, args, nmax) {
  designs <- list()
  for (m in 0:nmax) {
    # The caller's own check has warned about a weak alternative once.
    d <- withCallingHandlers(
      do.call(search, c(args, list(nmax = m))),
      tarnwick_weak_alternative = function(w) invokeRestart("muffleWarning"))
    if (!isTRUE(d$found)) next
    if (length(designs) && d$EN >= designs[[length(designs)]]$EN - 1e-12) next
    designs[[length(designs) + 1L]] <- d
  }
  not_found <- suppressWarnings(do.call(search, c(args, list(nmax = 0L))))
  not_found$inputs$nmax <- as.integer(nmax)
  inputs <- c(args[setdiff(names(args), "nthreads")], list(nmax = nmax))
  q <- shim_weights(vapply(designs, largest_total, 0),
                    vapply(designs, `[[`, 0, "EN"))
  n <- length(designs)
  structure(list(
    family = family, found = n > 0L, inputs = inputs, designs = designs,
    minimax = if (n) designs[[1L]] else not_found,
    optimal = if (n) designs[[n]] else not_found,
    admissible = designs[!is.na(q$low)], q_low = q$low, q_high = q$high
  ), class = c(sprintf("tarnwick_%s_frontier", tolower(family)),
               "tarnwick_frontier"))
}

# The weights q in [0, 1] for which each design minimises
# q * Nmax + (1 - q) * EN among all; NA for a design that never does.
shim_weights <- function(N, E) {
  low <- high <- rep(NA_real_, length(N))
  for (i in seq_along(N)) {
    lo <- 0
    hi <- 1
    for (j in seq_along(N)[-i]) {
      a <- (N[i] - N[j]) - (E[i] - E[j])
      b <- E[j] - E[i]
      if (a > 0) hi <- min(hi, b / a)
      else if (a < 0) lo <- max(lo, b / a)
      else if (b < 0) hi <- -1
    }
    if (lo <= hi) {
      low[i] <- lo
      high[i] <- hi
    }
  }
  list(low = low, high = high)
}

if (!exists("parashar_designs", inherits = FALSE)) {
  parashar_designs <- function(alpha, beta, p0, p1, p2, nmax, EN = NULL,
                               nthreads = tarnwick_threads(),
                               progress = interactive(), parts = 1) {
    args <- list(alpha = alpha, beta = beta, p0 = p0, p1 = p1, p2 = p2,
                 EN = EN, nthreads = nthreads)
    search_inputs(alpha, beta, p0, p1, p2, nmax, EN, nthreads, sys.call())
    shim_frontier("Parashar", parashar_design, args, nmax)
  }
}

if (!exists("jones_designs", inherits = FALSE)) {
  jones_designs <- function(alpha, beta, p0, p1, p2, prop2, nmax, r11, r21,
                            n11, n21, EN = NULL,
                            nthreads = tarnwick_threads(),
                            progress = interactive(), parts = 1) {
    args <- list(alpha = alpha, beta = beta, p0 = p0, p1 = p1, p2 = p2,
                 prop2 = prop2, r11 = r11, r21 = r21, n11 = n11, n21 = n21,
                 EN = EN, nthreads = nthreads)
    search_inputs(alpha, beta, p0, p1, p2, nmax, EN, nthreads, sys.call(),
                  prop2 = prop2,
                  counts = list(r11 = r11, r21 = r21, n11 = n11, n21 = n21))
    shim_frontier("Jones", jones_design, args, nmax)
  }
}

shim_as_data_frame <- function(x, row.names = NULL, optional = FALSE, ...) {
  if (!length(x$designs)) return(data.frame())
  rows <- do.call(rbind, lapply(x$designs, as.data.frame))
  rows$Nmax <- vapply(x$designs, function(d) as.integer(largest_total(d)), 0L)
  n <- nrow(rows)
  rows$minimax <- seq_len(n) == 1L
  rows$optimal <- seq_len(n) == n
  rows$admissible <- !is.na(x$q_low)
  rows$q_low <- x$q_low
  rows$q_high <- x$q_high
  rows
}

shim_format <- function(x, ...) {
  head <- sprintf("%s frontier for two subgroups: %d designs", x$family,
                  length(x$designs))
  if (!length(x$designs)) return(head)
  c(head, utils::capture.output(print(shim_as_data_frame(x)[
    , c("Nmax", "EN", "typeI_error", "power", "minimax", "optimal",
        "admissible")])))
}

shim_plot <- function(x, ...) {
  if (!length(x$designs)) stop("Nothing to plot: the search found no design.")
  df <- shim_as_data_frame(x)
  graphics::plot(df$Nmax, df$EN, type = "b", pch = 1, xlab = "Nmax",
                 ylab = "EN under p0",
                 main = sprintf("%s designs", x$family), ...)
  graphics::points(df$Nmax[df$admissible], df$EN[df$admissible], pch = 19)
  ends <- c(1L, nrow(df))
  graphics::text(df$Nmax[ends], df$EN[ends], c("minimax", "optimal"),
                 pos = c(4, 2), cex = 0.8)
  invisible(df)
}

if (!exists(".onLoad", inherits = FALSE)) {
  .onLoad <- function(libname, pkgname) {
    ns <- asNamespace(pkgname)
    reg <- function(generic, fun) {
      registerS3method(generic, "tarnwick_frontier", fun, envir = ns)
    }
    reg("as.data.frame", shim_as_data_frame)
    reg("format", shim_format)
    reg("print", function(x, ...) {
      cat(shim_format(x), sep = "\n")
      invisible(x)
    })
    reg("summary", function(object, ...) shim_as_data_frame(object))
    reg("plot", shim_plot)
    reg("length", function(x) length(x$designs))
    reg("[[", function(x, i) x$designs[[i]])
  }
}
