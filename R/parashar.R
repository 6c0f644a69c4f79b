#' Optimal Parashar design for two subgroups
#'
#' Finds the Parashar two-stage design with the smallest expected sample size
#' under the null hypothesis, searching all ten integers of the design.
#'
#' A Parashar trial treats `n11` patients of subgroup 1 and `n21` of subgroup
#' 2 in stage 1; let `x11` and `x21` be their responses.
#' \itemize{
#'   \item `x11 >= r1`: subgroup 1 is declared active and the trial stops.
#'   \item `r11 <= x11 < r1`: both subgroups go on, subgroup 1 to `N1`
#'     patients in all (final boundary `r1`), subgroup 2 to `N2` (final
#'     boundary `r2`).
#'   \item `x11 < r11`: subgroup 1 stops. Subgroup 2 is declared active at
#'     once if `x21 >= r2s`, stops if `x21 < r21`, and otherwise goes on alone
#'     to `N2s` patients in all (final boundary `r2s`).
#' }
#' A final boundary counts the responses over both stages.
#'
#' Which subgroup is subgroup 1 matters: a stage-1 success of subgroup 1
#' ends the trial with subgroup 1 declared active and no claim about
#' subgroup 2, while a subgroup 1 that stops leaves subgroup 2 to go on
#' alone. Make subgroup 1 the subgroup in which activity is less expected
#' and whose activity would settle the question for the trial (say the
#' biomarker-negative patients), and subgroup 2 the one expected to respond
#' (the biomarker-positive), which the design follows alone when subgroup 1
#' fails. The print gives the probability that subgroup 2 is declared
#' active when both respond at their planned rates.
#'
#' The search keeps the designs whose type I error (under `p0` in both
#' subgroups) is at most `alpha` and whose power is at least `1 - beta`, and
#' reports the one with the smallest expected total sample size `EN` under
#' `p0`. The power is the smaller of the probability of subgroup 1 declared
#' active, subgroup 1 at `p1`, and that of subgroup 2 declared active and
#' subgroup 1 not, subgroup 2 at `p2` and subgroup 1 at `p0`. `nmax` bounds
#' both possible totals, `N1 + N2` and
#' `n11 + n21 + n22s`. All probabilities are exact binomial sums.
#'
#' A generous `nmax` costs little: a search of `nmax` above 150 first
#' searches `nmax = 150` (doubling it while that finds no design; a search
#' for one design takes its small trials first, `N1` up to 60, then 90 and
#' 135, and stops at the first that has a design) and rules out, before
#' searching them, the larger trials that cannot beat what it found. In the
#' package's benchmarks, one thread, a search at `nmax = 500` or `1000`
#' took at most 2.7 times as long as at `nmax = 150` (a seventh of a second
#' where that takes a twentieth, and for most settings less than twice as
#' long); only where no small design meets the limits does the time follow
#' the larger sizes searched.
#'
#' Where no design of 150 patients or fewer exists, the next search first
#' takes sparse samples of its own trials (every 4096th, 256th, then 16th
#' in its order), and the best design they hold bounds the rest; the result
#' is the full search's. On one thread at `nmax = 300`, answers of 220 to
#' 300 patients took 5.8 to 9.5 s for the optimal design (`.05/.1/.6/.75/.75`,
#' 224 patients: 5.8 s; `.05/.2/.2/.3/.3`, 294: 8.0 s; `.05/.1/.3/.42/.42`,
#' 300: 9.5 s) and 16 to 64 s for the frontier. Still slow: frontiers of
#' answers near 300 patients (41 to 64 s), and searches at `nmax = 500` or
#' more whose answers are near 300 patients or above (more than 100 s for
#' `.05/.1/.3/.42/.42`).
#'
#' @inheritParams jones_design
#' @param error The error a design must keep within `alpha`: `"global"` (the
#'   default) its type I error, the probability of any claim with both
#'   subgroups at `p0`; `"strong"` also its strong familywise error, the
#'   largest probability of declaring active a subgroup whose rate is at most
#'   `p0`, whatever the other subgroup's rate (the design's `fwer_strong`).
#'   The search is as exact under either.
#' @param limits Optional constraints on the integers the search varies:
#'   `NULL` (the default) for none, or a named list whose entries are a
#'   whole number, which fixes that integer, or a pair `c(lo, hi)`, which
#'   bounds it (both ends included), from 0 to 1000. A Parashar search takes
#'   its ten integers `r11`, `r21`, `n11`, `n21`, `r2s`, `N2s`, `r1`, `r2`,
#'   `N1`, `N2`, the stage-2 sizes `n12 = N1 - n11`, `n22 = N2 - n21` and
#'   `n22s = N2s - n21`, and `Nmax`, the larger of `N1 + N2` and
#'   `n11 + n21 + n22s`. The search then tries only the designs within every
#'   limit and reports exactly what it would report if it met no others,
#'   with the same rule among designs of equal `EN`; limits shorten its
#'   loops, so it is never slower than the search without them. For example
#'   `list(n21 = c(0, 15), N2s = c(0, 40))` for a rare subgroup 2, or
#'   `list(n11 = 12, n21 = 9)` to plan the rest of a trial whose stage 1
#'   reached 12 and 9 patients. A name the search does not vary, a value
#'   outside 0 to 1000 or not whole, or `lo > hi` is an error that names
#'   `limits` and the entry. A frontier search ([parashar_designs()]) under
#'   limits gives the frontier of the designs within them.
#' @param nmax Largest total number of patients of a design, a whole number
#'   from 0 to 1000 (the largest the search serves; a search near it runs for
#'   minutes, with a progress bar, and can be stopped).
#'
#' @return An object of classes `tarnwick_parashar` and `tarnwick_design`: a
#'   list with
#'   \describe{
#'     \item{`family`, `found`}{`"Parashar"`, and whether a design was found.}
#'     \item{`r11`, `r21`, `n11`, `n21`, `r2s`, `N2s`, `r1`, `r2`, `N1`, `N2`}{
#'       The ten integers of the design (`NA` when none was found).}
#'     \item{`n12`, `n22`, `n22s`}{The stage-2 sizes: `N1 - n11`, `N2 - n21`
#'       and `N2s - n21`.}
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
#'       was given).}
#'   }
#'   A search that finds nothing returns such an object with `found = FALSE`;
#'   printing it says what to change.
#' @seealso [parashar_oc()] for the operating characteristics of a given
#'   design, [plot.tarnwick_design()], [jones_design()].
#' @examples
#' d <- parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
#'                      nmax = 16)
#' d
#' summary(d)
#'
#' # A bound on EN below what any design reaches: nothing is found.
#' parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
#'                 nmax = 16, EN = 5)
#' @export
parashar_design <- function(alpha, beta, p0, p1, p2, nmax, EN = NULL,
                            nthreads = tarnwick_threads(),
                            progress = interactive(), parts = 1,
                            limits = NULL,
                            error = c("global", "strong"), labels = NULL) {
  run <- parashar_search(environment(), per_size = FALSE, sys.call())
  with_labels(design_of_row(family_of("Parashar"), run$kept, 1L, run$inputs),
              labels)
}

#' Operating characteristics of a Parashar design
#'
#' Computes the type I error, the power and its two parts, the probability of
#' early termination and the expected sample size of a Parashar design that
#' you give, either as a design object from [parashar_design()] or as its ten
#' integers, for instance from a paper. The figures are those the search
#' computes for a candidate, so for a design that [parashar_design()] reports
#' they agree with its figures. Given vectors of true rates (or
#' `grid = TRUE`), it computes the figures under every scenario of them
#' instead.
#'
#' @param design A design from [parashar_design()], a row `f[[i]]` of a
#'   frontier, or a data frame of one row with the design integers (see
#'   "The design" in [jones_oc()]); or leave it `NULL` and give the design
#'   integers.
#' @inheritParams jones_oc
#' @param r11,r21 Stage-1 boundaries: with fewer responses subgroup 1 stops
#'   (and subgroup 2, when subgroup 1 has stopped).
#' @param n11,n21 Stage-1 patients of subgroup 1 and subgroup 2.
#' @param N1,N2 Total patients of subgroup 1 and subgroup 2 when both go on
#'   (`N1 >= n11`, `N2 >= n21`).
#' @param r1,r2 Final boundaries of subgroup 1 (also its stop for efficacy
#'   after stage 1) and of subgroup 2 when both go on.
#' @param N2s,r2s Total patients and final boundary of subgroup 2 when it goes
#'   on alone (`N2s >= n21`); `r2s` is also its stop for efficacy after stage
#'   1.
#' @details All counts and boundaries are whole numbers from 0 to 1000, the
#'   largest the searches serve. The rules need `r1 >= r11` and
#'   `r2s >= r21`: otherwise some stage-1 outcomes would both stop a subgroup
#'   and declare it active, and the figures would be no probabilities.
#'
#'   The single call and the scenario grid are described in [jones_oc()].
#'   When subgroup 1 reaches `r1` at stage 1 it is declared active and the
#'   trial stops, subgroup 2 with no claim: so `power2`, subgroup 2 declared
#'   active and subgroup 1 not, stays below 1 even when subgroup 2 always
#'   responds.
#'
#' @return With single rates and `grid = FALSE`, an object of classes
#'   `tarnwick_parashar_oc` and `tarnwick_oc`, with the fields described in
#'   [jones_oc()]; its design integers are the ten above and the stage-2
#'   sizes `n12`, `n22`, `n22s`. With vectors of rates or `grid = TRUE`, a
#'   scenario grid of classes `tarnwick_parashar_scenarios` and
#'   `tarnwick_scenarios`, as described in [jones_oc()].
#' @seealso [parashar_design()], [jones_oc()], [plot.tarnwick_scenarios()].
#' @examples
#' parashar_oc(r11 = 2, r21 = 1, n11 = 4, n21 = 3, r2s = 3, N2s = 7, r1 = 5,
#'             r2 = 2, N1 = 12, N2 = 3, p0 = 0.2, p1 = 0.6, p2 = 0.6)
#'
#' d <- parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
#'                      nmax = 16)
#' parashar_oc(d)
#' # Subgroup 1 at its null rate, subgroup 2 at several true rates:
#' parashar_oc(d, p1 = 0.2, p2 = seq(0.2, 0.6, 0.1))
#' @export
parashar_oc <- function(design = NULL, p0, p1, p2, r11, r21, n11, n21, r2s,
                        N2s, r1, r2, N1, N2, grid = FALSE) {
  call <- sys.call()
  family <- family_of("Parashar")
  oc_call(family, design, environment(), grid, call)
}
