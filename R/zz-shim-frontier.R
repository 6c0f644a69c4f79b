# TEMPORARY stand-in for the frontier searches until the native ones land;
# delete this file when parashar_designs() and jones_designs() exist. It
# builds the frontier from one optimal search per largest size m = 0..nmax:
# the optimal design within m has the smallest EN among designs of at most
# m patients, so the first m with a design gives the minimax design and the
# rows where EN falls give the frontier. Slow, but exact for small nmax.

shim_frontier <- function(family, search, args, nthreads) {
  extra <- list(nthreads = nthreads)
  if ("progress" %in% names(formals(search))) extra$progress <- FALSE
  designs <- list()
  best_en <- Inf
  last <- NULL
  for (m in 0:args$nmax) {
    within_m <- args
    within_m$nmax <- m
    d <- suppressWarnings(do.call(search, c(within_m, extra)))
    if (isTRUE(d$found) && d$EN < best_en) {
      designs[[length(designs) + 1L]] <- d
      best_en <- d$EN
    }
    last <- d
  }
  # The frontier's designs report the search of the whole setting.
  full <- do.call(search, c(args, extra))
  designs <- lapply(designs, function(d) {
    d$inputs <- full$inputs
    d
  })
  if (length(designs)) designs[[length(designs)]] <- full
  structure(list(
    family = family, found = length(designs) > 0L, inputs = full$inputs,
    designs = designs,
    minimax = if (length(designs)) designs[[1L]] else full,
    optimal = full,
    admissible = designs
  ), class = c(paste0("tarnwick_", tolower(family), "_frontier"),
               "tarnwick_frontier"))
}

parashar_designs <- function(alpha, beta, p0, p1, p2, nmax, EN = NULL,
                             nthreads = tarnwick_threads(),
                             progress = interactive(), parts = 1) {
  shim_frontier("Parashar", parashar_design,
                list(alpha = alpha, beta = beta, p0 = p0, p1 = p1, p2 = p2,
                     nmax = nmax, EN = EN), nthreads)
}

jones_designs <- function(alpha, beta, p0, p1, p2, prop2, nmax, r11, r21,
                          n11, n21, EN = NULL, nthreads = tarnwick_threads(),
                          progress = interactive(), parts = 1) {
  shim_frontier("Jones", jones_design,
                list(alpha = alpha, beta = beta, p0 = p0, p1 = p1, p2 = p2,
                     prop2 = prop2, nmax = nmax, r11 = r11, r21 = r21,
                     n11 = n11, n21 = n21, EN = EN), nthreads)
}
