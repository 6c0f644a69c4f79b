#' Number of threads a search uses by default
#'
#' The default of the `nthreads` argument of [jones_design()] and
#' [parashar_design()]: the cores this R session may use, as
#' [parallelly::availableCores()] counts them, at most the environment
#' variable `OMP_THREAD_LIMIT` when it is set to a whole number of at least
#' 1, and at most the option `tarnwick.threads` when it is set.
#'
#' `availableCores()` starts from the cores of the machine and lowers the
#' count to what the session was granted: the CPU affinity and cgroup limits
#' of a container, the options `mc.cores` and `parallelly.availableCores`,
#' and the allocation of a job under Slurm, PBS, SGE or LSF. Inside a worker
#' of a [future][future::plan] backend (for instance `plan(multisession)`)
#' it is the share of that worker, usually 1, so that the searches of a
#' [parashar_scan()] on several workers do not start more threads than there
#' are cores. Set the option to share a machine with others, for instance
#' `options(tarnwick.threads = 2)`.
#'
#' A search on any number of threads can be interrupted (Ctrl-C, a time
#' limit set by [setTimeLimit()], or an interrupt signal), and it reports the
#' same design on every thread count: the one a one-thread search reports,
#' including which of several designs with the same expected sample size.
#'
#' @return A whole number of at least 1, as an integer.
#' @examples
#' tarnwick_threads()
#' old <- options(tarnwick.threads = 1)
#' tarnwick_threads()
#' options(old)
#' @export
tarnwick_threads <- function() {
  n <- parallelly::availableCores()
  if (is.na(n) || n < 1) n <- 1
  limit <- suppressWarnings(as.numeric(Sys.getenv("OMP_THREAD_LIMIT", "")))
  if (!is.na(limit) && is.finite(limit) && limit >= 1) n <- min(n, floor(limit))
  option <- getOption("tarnwick.threads")
  if (!is.null(option)) {
    check_whole(option, "options(tarnwick.threads)", sys.call(), lower = 1)
    n <- min(n, option)
  }
  as.integer(n)
}
