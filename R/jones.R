#' Optimal Jones design for two subgroups
#'
#' Finds the Jones two-stage design with the smallest expected sample size
#' under the null hypothesis: over every stage 1 (sizes `n11`, `n21` and
#' boundaries `r11`, `r21`) when you leave it out, or for the stage-1
#' integers you give.
#'
#' A Jones trial treats `n11` patients of subgroup 1 and `n21` of subgroup 2
#' in stage 1. If subgroup 1 has at least `r11` responses, both subgroups go
#' on: `n2both` more patients, `n12` of subgroup 1 and `n22` of subgroup 2 (in
#' the share `prop2` for subgroup 2). Otherwise, if subgroup 2 has at least
#' `r21` responses, subgroup 2 goes on alone with `n22s` more patients.
#' Otherwise the trial stops. A subgroup is declared active when its responses
#' over both stages reach its final boundary: `r1` for subgroup 1, `r2` for
#' subgroup 2 when both went on, `r2s` when it went on alone.
#'
#' The search tries every stage-2 size and final boundary within `nmax`,
#' and every value of each stage-1 integer left out (`n11` from 0, `n21`
#' from 0 to `nmax - n11`, `r11` from 0 to `n11 + 1` and `r21` from 0 to
#' `n21 + 1`, a boundary of `n + 1` being one no count reaches), keeps the designs whose type I error (under `p0` in both subgroups) is at
#' most `alpha` and whose power is at least `1 - beta`, and reports the one
#' with the smallest expected total sample size `EN` under `p0`. The power is
#' the smaller of the probability of subgroup 1 declared active, subgroup 1
#' at `p1`, and that of subgroup 2 declared active and subgroup 1 not,
#' subgroup 2 at `p2` and subgroup 1 at `p0`. All probabilities are exact
#' binomial sums.
#'
#' Every search can be stopped, on any thread count, within a fraction of a
#' second: Ctrl-C or an interrupt signal end it as R's interrupt condition,
#' and a time limit set by [setTimeLimit()] as R's own time-limit error
#' ("reached elapsed time limit" or "reached CPU time limit"), which [try()]
#' and `tryCatch(error = )` catch as they catch it for R code.
#'
#' @param alpha Largest type I error allowed, in (0, 1).
#' @param beta One minus the smallest power allowed, in (0, 1). An `alpha`
#'   or `beta` of 0.5 or more gets a warning that says what it means
#'   (`beta = 0.9` asks for a power of only 0.1).
#' @param p0 Response rate under the null hypothesis, both subgroups, in
#'   \[0, 1\].
#' @param p1,p2 Response rates under the alternative in subgroup 1 and
#'   subgroup 2, in \[0, 1\]; a rate that does not exceed `p0` gets a warning.
#' @param prop2 Share of subgroup 2 among the stage-2 patients when both
#'   subgroups go on, in \[0, 1\]: `n12 = round(n2both * (1 - prop2))`, halves
#'   rounded up, and `n22 = n2both - n12`.
#' @param nmax Largest total number of patients of a design, a whole number
#'   from 0 to 1000 (the largest the search serves).
#' @param n11,n21 Stage-1 patients of subgroup 1 and subgroup 2, whole numbers
#'   from 0 to 1000, or `NULL` (the default) to search them. When `n11 +
#'   n21` exceeds `nmax` no design fits and the result (not found) comes at
#'   once.
#' @param r11,r21 Stage-1 boundaries of subgroup 1 and subgroup 2: the
#'   responses needed to go on. Whole numbers from 0 to 1000, or `NULL` (the
#'   default) to search them. Given integers are fixed, and the design found
#'   is the one a search of every other integer reports, of equal `EN` the
#'   last in the order `n11`, `n21`, `r11`, `r21` (outermost first), then the
#'   stage 2. Until version 0.1 the stage 1 came in the order `r11`, `r21`,
#'   `n11`, `n21`: a call that gives it by position is still read in that
#'   order, with a message asking to name the arguments.
#' @param EN Optional bound on the expected sample size: `NULL` (the default)
#'   for none, or a number `> 0`; then only designs with `EN` at most this are
#'   reported.
#' @param nthreads Number of threads of the search, a whole number from 1 to
#'   4 times the logical CPUs of the machine ([parallel::detectCores()]), at
#'   most 1024; by default [tarnwick_threads()]. The design found does not
#'   depend on it: on any thread count the search reports the design one
#'   thread reports, including which of several designs with equal `EN` it
#'   is. In a process forked from the session that loaded the package (a
#'   [parallel::mclapply()] child, a worker of `future::plan(multicore)`)
#'   the search runs on one thread whatever `nthreads` says: the threads of
#'   the OpenMP runtime do not survive the fork.
#' @param progress `TRUE` or `FALSE`: show a progress bar with the share of
#'   the work done and the time left once the search has run for about a
#'   second. In a terminal or an IDE the bar is redrawn in place and removed
#'   at the end, for example
#'   `  |==================                      |  45%  about 12 s left`;
#'   in a log or a pipe it is a plain line about once a second. By default
#'   only in an interactive session.
#' @param parts Split the search into this many parts of about equal work,
#'   run as futures under the current [future::plan()] (each with
#'   `nthreads` threads, or what the worker has when `nthreads` is not
#'   given), and merge them: the result is exactly that of one search. A
#'   whole number from 1 to `nmax + 1` (the number of values of the
#'   outermost loop of a Jones search; more parts could not share out more
#'   work). Needs the future package when above 1. The default, 1, searches
#'   here. When a part fails, no other part starts and the search ends with
#'   an error of class `tarnwick_part_failed` that names the part. If its
#'   worker died (class `tarnwick_worker_died`), the parts still running are
#'   stopped by ending their workers where these run on this machine (future
#'   cannot cancel a future, and a plan's dead worker is not replaced until
#'   the plan is set again); after other failures they are waited for.
#' @param error The error a design must keep within `alpha`: `"global"` (the
#'   default) its type I error, the probability of any claim with both
#'   subgroups at `p0`; `"strong"` also its strong familywise error, the
#'   largest probability of declaring active a subgroup whose rate is at most
#'   `p0`, whatever the other subgroup's rate (the design's `fwer_strong`).
#'   The search is as exact under either.
#' @param labels `NULL`, or the names of subgroup 1 and subgroup 2, such as
#'   `c("biomarker-negative", "biomarker-positive")`: the design keeps them,
#'   and its prints, plots, protocol text, OC figures and report use them in
#'   place of "subgroup 1" and "subgroup 2".
#' @param limits Optional constraints on the integers the search varies:
#'   `NULL` (the default) for none, or a named list whose entries are a
#'   whole number, which fixes that integer, or a pair `c(lo, hi)`, which
#'   bounds it (both ends included), from 0 to 1000. A Jones search takes
#'   `n2both`, `r1`, `r2`, `n22s`, `r2s`, the stage-1 integers `n11`,
#'   `n21`, `r11` and `r21` it searches (not those given as arguments), the
#'   stage-2 sizes `n12` and `n22` of `n2both`, and `Nmax`, the larger of
#'   the design's two possible totals. The
#'   search then tries only the designs within every limit and reports
#'   exactly what it would report if it met no others, with the same rule
#'   among designs of equal `EN`; limits shorten its loops, so it is never
#'   slower than the search without them. For example `list(n22s = c(0,
#'   20), Nmax = c(40, 60))`. A name the search does not vary, a value
#'   outside 0 to 1000 or not whole, or `lo > hi` is an error that names
#'   `limits` and the entry. A frontier search ([jones_designs()]) under
#'   limits gives the frontier of the designs within them.
#'
#' @return An object of classes `tarnwick_jones` and `tarnwick_design`: a list
#'   with
#'   \describe{
#'     \item{`family`, `found`}{`"Jones"`, and whether a design was found.}
#'     \item{`n11`, `n21`, `r11`, `r21`}{The stage-1 sizes and boundaries,
#'       given or found (`NA` for one searched when none was found).}
#'     \item{`n2both`, `r1`, `r2`, `n22s`, `r2s`}{The stage-2 sizes and final
#'       boundaries found (`NA` when none was found).}
#'     \item{`n12`, `n22`}{The split of `n2both` between the subgroups.}
#'     \item{`typeI_error`, `power`, `PET`, `EN`}{The type I error and power
#'       of the design, and its probability of early termination and expected
#'       sample size under `p0`.}
#'     \item{`fwer_strong`, `fwer_strong_at`}{The strong familywise error:
#'       the largest probability of declaring active a subgroup whose true
#'       rate is at most `p0`, over every pair of true rates, and subgroup 1's
#'       rate where it is reached, subgroup 2 at `p0` (`p0` itself when the
#'       largest is the type I error). The type I error is that probability
#'       with both subgroups at `p0` only.}
#'     \item{`inputs`}{The arguments of the search (`EN` is `NA` when no bound
#'       was given, and a stage-1 integer `NA` when it was searched).}
#'   }
#'   A search that finds nothing returns such an object with `found = FALSE`;
#'   printing it says what to change.
#' @seealso [jones_oc()] for the operating characteristics of a given design,
#'   [plot.tarnwick_design()], [parashar_design()].
#' @examples
#' d <- jones_design(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
#'                   prop2 = 0.5, nmax = 60, n11 = 15, n21 = 15, r11 = 2,
#'                   r21 = 2)
#' d
#' as.data.frame(d)
#'
#' # The stage 1 searched too: the optimum over every Jones design.
#' jones_design(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
#'              prop2 = 0.5, nmax = 60)
#'
#' # Too few patients for this stage 1: nothing is found, and the print says
#' # what to change.
#' jones_design(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
#'              prop2 = 0.5, nmax = 25, n11 = 15, n21 = 15, r11 = 2, r21 = 2)
#' @export
jones_design <- function(alpha, beta, p0, p1, p2, prop2, nmax, n11 = NULL,
                         n21 = NULL, r11 = NULL, r21 = NULL, EN = NULL,
                         nthreads = tarnwick_threads(),
                         progress = interactive(), parts = 1, limits = NULL,
                         error = c("global", "strong"), labels = NULL) {
  run <- jones_search(environment(), per_size = FALSE, sys.call())
  with_labels(design_of_row(family_of("Jones"), run$kept, 1L, run$inputs),
              labels)
}

# The stage-1 arguments of jones_design() and jones_designs() as meant: up
# to version 0.1 they came in the order r11, r21, n11, n21, and a call that
# gives them by position is read in that order, with a message that asks for
# names. `values` are the arguments as the new order (n11, n21, r11, r21)
# received them.
jones_old_order <- function(call, values) {
  formals_new <- c("alpha", "beta", "p0", "p1", "p2", "prop2", "nmax", "n11",
                   "n21", "r11", "r21", "EN", "nthreads", "progress", "parts",
                   "limits")
  formals_old <- c(formals_new[1:7], "r11", "r21", "n11", "n21",
                   formals_new[12:16])
  given <- names(as.list(call)[-1L])
  if (is.null(given)) given <- rep("", length(call) - 1L)
  named <- given[nzchar(given)]
  # Named arguments, exactly or partially, as R matches them.
  taken <- formals_new[pmatch(named, formals_new, duplicates.ok = TRUE)]
  taken <- c(taken, formals_new[formals_new %in% named])
  positional <- sum(!nzchar(given))
  if (!positional) return(values)
  open_new <- setdiff(formals_new, taken)[seq_len(positional)]
  open_old <- setdiff(formals_old, taken)[seq_len(positional)]
  stage1 <- c("n11", "n21", "r11", "r21")
  by_position <- open_new[open_new %in% stage1]
  if (!length(by_position)) return(values)
  meant <- open_old[open_new %in% stage1]
  if (identical(by_position, meant)) return(values)
  message(sprintf(
    "%s() now takes the stage 1 as n11, n21, r11, r21; the %s given by position %s read in the old order r11, r21, n11, n21 (as %s). Name them: positional stage-1 arguments will be read in the new order in a later release.",
    deparse(call[[1L]]), if (length(by_position) > 1L) "values" else "value",
    if (length(by_position) > 1L) "are" else "is",
    paste(meant, collapse = ", ")))
  out <- values
  for (k in seq_along(by_position)) out[meant[k]] <- list(values[[by_position[k]]])
  out
}

# The checked arguments of a Jones search, in the order of its arguments:
# `setting` holds alpha to nmax and EN, `stage1` the stage-1 integers as
# meant (see jones_old_order()). A stage-1 integer left out (NULL) is
# searched and kept as NA; one given is not varied, so `limits` may not name
# it.
jones_inputs <- function(setting, stage1, nthreads, progress, parts, call,
                         limits = NULL) {
  given <- names(stage1)[!vapply(stage1, is.null, NA)]
  values <- c(setting[setdiff(names(setting), "EN")], stage1[given],
              setting["EN"])
  inputs <- search_inputs("Jones", values, nthreads, progress, parts, call,
                          limits, fixed = given)
  for (name in names(stage1)) {
    if (is.null(inputs[[name]])) inputs[name] <- list(NA_integer_)
  }
  order <- family_of("Jones")$setting
  inputs[c(order, setdiff(names(inputs), order))]
}

# The given stage-1 integers of checked inputs (NA for the searched), in the
# order n11, n21, r11, r21.
jones_stage1_of <- function(inputs) {
  vapply(c(n11 = "n11", n21 = "n21", r11 = "r11", r21 = "r21"),
         function(n) as.integer(inputs[[n]]), NA_integer_)
}

# How the print says where a Jones design's stage 1 came from.
jones_stage1_text <- function(inputs) {
  given <- jones_stage1_of(inputs)
  shown <- sprintf("%s = %d", names(given), given)[!is.na(given)]
  if (!anyNA(given)) {
    sprintf("stage 1 given (%s)", paste(shown, collapse = ", "))
  } else if (all(is.na(given))) {
    "stage 1 searched"
  } else {
    sprintf("stage 1 searched, with %s given", paste(shown, collapse = ", "))
  }
}

#' Operating characteristics of a Jones design
#'
#' Computes the type I error, the power and its two parts, the probability of
#' early termination and the expected sample size of a Jones design that you
#' give, either as a design object from [jones_design()] or as its integers,
#' for instance from a paper. The figures are those the search computes for a
#' candidate, so for a design that [jones_design()] reports they agree with
#' its figures. Given vectors of true rates (or `grid = TRUE`), it computes
#' the figures under every scenario of them instead.
#'
#' @param design A design from [jones_design()]; or leave it `NULL` and give
#'   the design integers.
#' @param p0,p1,p2 Response rates under the null hypothesis (both subgroups)
#'   and under the alternative (subgroup 1, subgroup 2), in \[0, 1\]. With a
#'   `design`, by default those of its search. For the scenario grid, `p1`
#'   and `p2` are the true rates of subgroup 1 and of subgroup 2, one rate or
#'   a vector of rates each, and `p0` stays the one null rate.
#' @param n11,n21 Stage-1 patients of subgroup 1 and subgroup 2.
#' @param r11,r21 Stage-1 boundaries: the responses needed to go on.
#' @param n12,n22 Stage-2 patients of subgroup 1 and subgroup 2 when both go
#'   on.
#' @param r1,r2 Final boundaries of subgroup 1 and of subgroup 2 when both go
#'   on, over both stages.
#' @param n22s,r2s Stage-2 patients and final boundary of subgroup 2 when it
#'   goes on alone.
#' @param grid `FALSE`: with a vector `p1` or `p2`, the scenarios are
#'   `(p1[i], p2[i])`, the two recycled to one length (as in
#'   `data.frame(p1, p2)`). `TRUE`: every pair, `expand.grid(p1 = p1, p2 =
#'   p2)` (subgroup 1's rate varying fastest); also with single rates, which
#'   then give one scenario.
#' @details All counts and boundaries are whole numbers from 0 to 1000, the
#'   largest the searches serve.
#'
#'   With single rates and `grid = FALSE` the figures are those of the
#'   design's definition: `power2` is counted with subgroup 1 at `p0`, and
#'   only as subgroup 2 declared active and subgroup 1 not. A scenario grid
#'   takes both subgroups at their own true rates and gives, per scenario,
#'   the chances of each claim; at the scenarios (`p0`, `p0`), (`p1`, `p0`)
#'   and (`p0`, `p2`) its figures are exactly `typeI_error`, `power1`,
#'   `power2`, `PET` and `EN` of the single call. A scenario with a subgroup
#'   at or below `p0` is an ordinary scenario; the single call warns of such
#'   an alternative rate, whose `power1` or `power2` is then no power.
#'   A call computes at most 1,000,000 scenarios (200 MB); more are refused.
#'
#' @return With single rates and `grid = FALSE`, an object of classes
#'   `tarnwick_jones_oc` and `tarnwick_oc`: a list with the design integers,
#'   the rates, and
#'   \describe{
#'     \item{`typeI_error`}{Probability of declaring a subgroup active with
#'       both at `p0`.}
#'     \item{`fwer_strong`, `fwer_strong_at`}{The strong familywise error
#'       and subgroup 1's rate where it is reached, as for a design (see
#'       [jones_design()]).}
#'     \item{`power`}{The smaller of `power1` and `power2`.}
#'     \item{`power1`}{Probability of subgroup 1 declared active, subgroup 1
#'       at `p1`.}
#'     \item{`power2`}{Probability of subgroup 2 declared active and
#'       subgroup 1 not, subgroup 2 at `p2` and subgroup 1 at `p0`: the
#'       design's power part for subgroup 2. The probability of subgroup 2
#'       declared active (whatever subgroup 1's outcome) is the scenario
#'       grid's `prob_active2`.}
#'     \item{`PET`, `EN`}{Probability of stopping after stage 1 and expected
#'       total sample size, under `p0`.}
#'     \item{`prob_both`, `prob_alone`}{Probabilities under `p0` that both
#'       subgroups go on, and that subgroup 2 goes on alone
#'       (`PET + prob_both + prob_alone = 1`).}
#'   }
#'
#'   With vectors of rates or `grid = TRUE`, a scenario grid: an object of
#'   classes `tarnwick_jones_scenarios` and `tarnwick_scenarios`, a list with
#'   the design integers, `p0`, `planned` (the rates `p0`, `p1`, `p2` of the
#'   design's search, or `NULL` for integers given), `grid`, the figures with
#'   both subgroups at `p0`: `typeI_error` (a subgroup declared active),
#'   `typeI_error_subgroup1` (subgroup 1 declared active),
#'   `typeI_error_subgroup2` (subgroup 2 declared active), `PET` and `EN`;
#'   and `scenarios`, a data frame with one row per scenario:
#'   \describe{
#'     \item{`p1`, `p2`}{The true rates of subgroup 1 and subgroup 2.}
#'     \item{`prob_active1`}{Probability of subgroup 1 declared active.}
#'     \item{`prob_active2`}{Probability of subgroup 2 declared active.}
#'     \item{`prob_active2_not1`}{Probability of subgroup 2 declared active
#'       and subgroup 1 not (at (`p0`, `p2`) the design's `power2`).}
#'     \item{`prob_any_active`}{Probability of at least one subgroup declared
#'       active (at (`p0`, `p0`) the type I error). It is `prob_active1 +
#'       prob_active2_not1`, summed as the type I error is, so the last bit
#'       may differ from that sum.}
#'     \item{`PET`, `prob_both`, `prob_alone`}{The probabilities of the three
#'       branches: the trial ends after stage 1, both subgroups go on,
#'       subgroup 2 goes on alone.}
#'     \item{`EN`}{The expected total sample size.}
#'     \item{`fwer`}{Probability of a false claim: of declaring active a
#'       subgroup whose rate is at most `p0` (0 when neither is).}
#'   }
#'   `as.data.frame()` gives that data frame, `summary()` the range of each
#'   figure over the scenarios and the figures at the planned rates, and
#'   `plot()` draws the grid (see [plot.tarnwick_scenarios()]).
#' @seealso [jones_design()], [parashar_oc()], [plot.tarnwick_scenarios()].
#' @examples
#' jones_oc(n11 = 15, n21 = 15, r11 = 2, r21 = 2, n12 = 10, n22 = 9,
#'          r1 = 6, r2 = 5, n22s = 6, r2s = 5, p0 = 0.1, p1 = 0.3, p2 = 0.3)
#'
#' d <- jones_design(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
#'                   prop2 = 0.5, nmax = 60, r11 = 2, r21 = 2,
#'                   n11 = 15, n21 = 15)
#' jones_oc(d)
#' # The same design if the treatment is less active than hoped:
#' jones_oc(d, p1 = 0.25, p2 = 0.25)
#' # Subgroup 1 at several true rates, subgroup 2 at its null rate:
#' jones_oc(d, p1 = seq(0.1, 0.4, 0.1), p2 = 0.1)
#' # Every pair of true rates, drawn:
#' g <- jones_oc(d, p1 = seq(0, 0.5, 0.02), p2 = seq(0, 0.5, 0.02),
#'               grid = TRUE)
#' plot(g)
#' @export
jones_oc <- function(design = NULL, p0, p1, p2, n11, n21, r11, r21, n12, n22,
                     r1, r2, n22s, r2s, grid = FALSE) {
  call <- sys.call()
  family <- family_of("Jones")
  oc_call(family, design, environment(), grid, call)
}
