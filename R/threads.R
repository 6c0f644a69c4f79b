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
#' A search takes at most 4 times the logical CPUs of the machine
#' ([parallel::detectCores()]), and at most 1024: an explicit `nthreads`
#' above that is refused, and the default is held to it. The limit does not
#' depend on options or on a worker's share of the cores, so a count that
#' works in the session works in a worker on the same machine too.
#'
#' In a process forked from the session after the package was loaded (a
#' child of [parallel::mclapply()], a worker of `future::plan(multicore)`),
#' every search runs on one thread, whatever `nthreads` says: the threads of
#' the OpenMP runtime do not survive the fork, and a search on more would
#' wait for them forever. The design is the same, and it records (as a
#' scan's `nthreads` column does) the one thread its search ran on.
#'
#' A search on any number of threads can be stopped: Ctrl-C or an interrupt
#' signal end it as R's interrupt condition, a time limit set by
#' [setTimeLimit()] as R's own time-limit error, which [try()] catches. It
#' reports the same design on every thread count: the one a one-thread
#' search reports, including which of several designs with the same
#' expected sample size.
#'
#' @return A whole number from 1 to the limit above, as an integer.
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
  as.integer(min(n, most_threads()))
}

# The threads a search asked to run on (`n`) that it runs on in this
# process: one in a process forked after the package was loaded, where the
# library holds every search to one thread (see tarnwick_threads()), and `n`
# elsewhere. What a design and a scan record is what ran.
threads_that_run <- function(n) {
  if (in_forked_child()) 1L else as.integer(n)
}

# Whether this process was forked from the one that loaded the package: its
# process id is no longer the loader's, or parallel made it (mclapply(), a
# multicore future). A worker that loads the package afresh is no child.
in_forked_child <- function() {
  !identical(Sys.getpid(), loaded$pid) || parallelly::isForkedChild()
}
loaded <- new.env(parent = emptyenv())

.onLoad <- function(libname, pkgname) {
  loaded$pid <- Sys.getpid()
}
