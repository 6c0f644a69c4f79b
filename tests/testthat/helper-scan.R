# What the scan tests share: the tiny grids of settings, the table without
# its timings, and a count of the searches a call runs.

ns <- asNamespace("tarnwick")

parashar_grid <- expand.grid(alpha = c(0.15, 0.2), beta = 0.2, p0 = 0.2,
                             p1 = c(0.5, 0.6), p2 = 0.6, nmax = c(14, 16))
jones_grid <- data.frame(alpha = 0.2, beta = 0.2, p0 = 0.1, p1 = 0.4,
                         p2 = c(0.4, 0.5, 0.5), prop2 = 0.5,
                         nmax = c(25, 25, 22), r11 = 1, r21 = 1, n11 = 6,
                         n21 = 6, EN = c(NA, 18, NA))

# The table without its timings, which differ from run to run.
untimed <- function(x) {
  x <- as.data.frame(x)
  x$seconds <- NULL
  x
}

# Counts the calls of a search while `expr` runs in this process.
count_searches <- function(fun, expr) {
  counter <- new.env()
  counter$n <- 0L
  suppressMessages(trace(fun, bquote(assign("n", .(counter)$n + 1L,
                                            envir = .(counter))),
                         where = ns, print = FALSE))
  on.exit(suppressMessages(untrace(fun, where = ns)))
  force(expr)
  counter$n
}
