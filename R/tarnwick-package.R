#' tarnwick: optimal two-stage phase II designs for two subgroups
#'
#' Plans single-arm, two-stage phase II trials in a population made of two
#' subgroups. Two design families are searched exactly, with binomial
#' probabilities throughout:
#'
#' * [jones_design()]: for stage-1 sizes and boundaries you choose, the stage-2
#'   sizes and final boundaries with the smallest expected sample size;
#' * [parashar_design()]: all ten integers of a design with an early stop for
#'   efficacy, with the smallest expected sample size.
#'
#' [jones_oc()] and [parashar_oc()] give the operating characteristics of a
#' design you supply, for instance one taken from a paper; `plot()` on a design
#' draws the probability of declaring each subgroup active against its true
#' response rate.
#'
#' @section Options:
#' \describe{
#'   \item{`tarnwick.threads`}{The largest number of threads a search uses when
#'     its `nthreads` argument is not given; see [tarnwick_threads()].}
#'   \item{`tarnwick.progress_style`}{How a search with `progress = TRUE`
#'     shows its progress: `"bar"`, a bar redrawn in place (the default in an
#'     interactive session or a terminal), or `"lines"`, a plain line about
#'     once a second (the default in a log, a pipe or a child process).}
#' }
#'
#' @keywords internal
#' @useDynLib tarnwick
"_PACKAGE"
