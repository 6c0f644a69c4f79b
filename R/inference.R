# Exact inference for each subgroup once a trial has ended: the design
# fixes the path each subgroup's observations follow, and the native code
# gives the p-value, the estimates and the interval of an outcome of that
# path under the stage-wise ordering.
#
# Subgroup 2's path depends on x11 alone, whose law does not involve
# subgroup 2's rate, so subgroup 2 is analysed given the branch x11 chose.
# The report is in inference-print.R; a trial run with other sizes than
# planned is analysed in adapted.R.

#' Exact p-values, estimates and confidence intervals after a trial
#'
#' Once a trial has ended, reports for each subgroup the one-sided p-value
#' against `p0`, three estimates of its response rate and a two-sided
#' confidence interval, all exact and all taking the design's early stops
#' into account. Called without counts, it gives the same figures for every
#' outcome the design can produce: the table a statistical analysis plan
#' can attach.
#'
#' @section The path of each subgroup:
#' The design fixes how each subgroup's observations unfold. Subgroup 1
#' follows a two-stage path: stage 1 of `n11` patients; `x11` below `r11`
#' stops it (not active); in a Parashar design `x11 >= r1` stops it as
#' active; otherwise it goes on to `n12` more patients and is active when
#' `x11 + x12 >= r1`. Which branch subgroup 2 is in depends on `x11` alone,
#' whose law does not involve subgroup 2's rate, so subgroup 2 is analysed
#' given its branch (the column `branch`):
#' \describe{
#'   \item{`"both go on"`}{(`x11 >= r11`, and `x11 < r1` for Parashar) one
#'     stage of `N2 = n21 + n22` patients, active at `r2` responses.}
#'   \item{`"subgroup 1 stopped"`}{(`x11 < r11`) two stages: `n21`
#'     patients, going on alone when `x21` is at least `r21` (and, for
#'     Parashar, below `r2s`, at which it is active at once), then `n22s`
#'     more, active at `r2s` responses in all. When it stops after stage 1
#'     its figures are those of one stage of `n21` patients.}
#'   \item{`"subgroup 1 active at stage 1"`}{(Parashar, `x11 >= r1`) the
#'     trial stops: one stage of `n21` patients with no claim for subgroup 2
#'     (`active` is `FALSE`).}
#' }
#' Subgroup 1's rows carry the branch its own `x11` chose.
#'
#' @section The figures:
#' An outcome of a path is the stage its observations ended at and its
#' responses `t` over the stages observed. Outcomes are ordered stage-wise:
#' every stop below the continue region is less extreme than every stage-2
#' outcome, every stop above it more extreme, and within a stage a larger
#' `t` is more extreme. With this ordering:
#' \itemize{
#'   \item `p_value` is the probability under `p0` of an outcome at least as
#'     extreme as the one observed (one-sided, against larger rates);
#'   \item `level` is the level of the path: the probability under `p0` of
#'     being declared active on it. The subgroup is active exactly when
#'     `p_value` is at most `level`, so a p-value is read against it, not
#'     against `alpha`: on a Parashar design's branch where both go on,
#'     subgroup 2 is judged once on `N2` patients at a level that can
#'     exceed `alpha` (the design's type I error holds only because that
#'     branch is rare with subgroup 1 at `p0`). It is 0 on the branch
#'     with no claim;
#'   \item `conf_low` solves P(at least as extreme) = (1 - `conf.level`) / 2
#'     and `conf_high` solves P(at most as extreme) = (1 - `conf.level`) / 2
#'     (0 and 1 at the least and most extreme outcomes), to within 1e-12;
#'   \item `median_unbiased` is the midpoint of the two one-sided 50 %
#'     limits: of the rate at which P(at least as extreme) is 1/2 (0 at the
#'     least extreme outcome) and the rate at which P(at most as extreme) is
#'     1/2 (1 at the most extreme), the definition for discrete outcomes of
#'     Hirji, Tsiatis and Mehta (1989), Median unbiased estimation for binary
#'     data, The American Statistician 43, 7-11. The first root alone is
#'     biased low: the probability that it lies at or above the true rate
#'     falls to 0 just below each attainable estimate;
#'   \item `umvue` is the uniformly minimum-variance unbiased estimate:
#'     `x11 / n11` after a stop at stage 1, and after stage 2 with total `t`
#'     the ratio of the sums over the continue region of
#'     `choose(a - 1, x - 1) * choose(b, t - x)` and
#'     `choose(a, x) * choose(b, t - x)` (`a`, `b` the stage sizes);
#'   \item `mle` is `t / patients`, the naive estimate.
#' }
#' A one-stage path gives the usual binomial figures: p-value
#' P(X >= t), the Clopper-Pearson interval, and UMVUE = MLE = `t / n`.
#'
#' @section A changed stage 2:
#' When a subgroup's stage 2 was run with `m'` patients instead of the
#' planned `m` (given as `n12`, `n22` or `n22s`; chosen after stage 1 for
#' any reason, but not after seeing stage-2 data), its figures follow the
#' conditional error principle on the planned path. For its stage-1 count
#' `x1` and a rate `theta`, the planned stage-wise ordering gives at each
#' level `u` a test whose conditional error is
#' CE_u(`x1`; `theta`) = P(the planned stage 2 of `m` patients brings the
#' outcome to a stage-wise p-value of at most `u`). The stage-2 result `x2`
#' of `m'` has the conditional p-value q(`theta`) = P(Y' >= `x2`),
#' Y' ~ Binomial(`m'`, `theta`). Then
#' \itemize{
#'   \item `p_value` is the smallest attainable `u` with
#'     q(`p0`) <= CE_u(`x1`; `p0`), and `active` is whether it is at most
#'     the planned p-value of the least extreme outcome the design declares
#'     active: the same decision as the new boundary of
#'     [parashar_interim()];
#'   \item `conf_low` is the smallest `theta` at which the same p-value,
#'     taken at `theta`, exceeds (1 - `conf.level`) / 2, and `conf_high` the
#'     largest at which its mirror against smaller rates (lower tails, the
#'     ordering reversed) does; each is located on a grid of 1/64 and then
#'     bisected to within 1e-12;
#'   \item `median_unbiased` is the midpoint of the same two limits at 1/2;
#'   \item `umvue` is `NA`: no unbiased estimate is known without the rule
#'     that chose `m'`; `mle` is `t / patients` with the patients treated.
#' }
#' The p-value is valid under `p0` and the interval covers at its level
#' whatever rule chose `m'` from stage 1. With `m' = m` every figure is the
#' planned one. A stage 1 run with other sizes than planned (`n11`, `n21`
#' given beside a design) is re-planned instead, as [parashar_interim()]
#' re-plans it: the family's search runs again with the actual stage-1 sizes
#' fixed (never the responses), keeping the planned `alpha`, `beta`, rates
#' and criterion, and the trial is analysed under the re-planned design; the
#' result's `stage1` holds the planned and the actual sizes and the
#' re-planned design (`stage1$design`), and the print says so.
#'
#' The p-values are per subgroup and not adjusted for there being two. The
#' decisions (`active`) are the design's own, and it is their rules that
#' hold the design's type I error; `print()` reports that error at `p0`,
#' the design's strong familywise error (the largest probability of a
#' false claim over every pair of true rates, see [parashar_design()]) and
#' which of the two the design's search controlled (its `error`), when the
#' design records it.
#'
#' @param design A design from [parashar_design()] (or a row of a frontier,
#'   `f[[i]]`), a data frame of one row holding the design integers (such as
#'   a row of `as.data.frame()` of a frontier or of a design), or `NULL` to
#'   give `p0` and the design integers as arguments.
#' @param x11,x21 Responses among the stage-1 patients of subgroup 1 and
#'   subgroup 2. Leave every count `NULL` for the table of every outcome.
#' @param x12,x22 Stage-2 responses of subgroup 1 and subgroup 2 when both
#'   went on; `NULL` when they did not.
#' @param x22s Stage-2 responses of subgroup 2 when it went on alone; `NULL`
#'   otherwise. A stage-2 count whose stage has no patients may be left
#'   `NULL`.
#' @param n12,n22,n22s The stage-2 sizes actually treated, when they differ
#'   from the plan: `n12` and `n22` of subgroup 1 and subgroup 2 when both
#'   went on, `n22s` of subgroup 2 when it went on alone; `NULL` (the
#'   default) for the planned ones. Only the sizes of the branch stage 1
#'   chose may be given, with the counts; whole numbers from 0 to 1000, and
#'   each stage-2 count at most its size. For a Jones design given by its
#'   integers (`design = NULL`) they are the planned sizes instead, design
#'   integers as [jones_oc()] takes them; give such a design as a data frame
#'   of one row to change them. See "A changed stage 2".
#' @param conf.level Confidence level of the two-sided intervals, in (0, 1).
#' @param p0 Response rate under the null hypothesis, in \[0, 1\]. By
#'   default that of the design's search, or the column `p0` of a data frame
#'   that has one.
#' @param r11,r21,n11,n21,r2s,N2s,r1,r2,N1,N2 The design integers, as
#'   [parashar_oc()] takes them, when `design` is `NULL`. Beside a design,
#'   `n11` and `n21` are the stage-1 sizes actually treated, when they differ
#'   from the plan (see Details).
#' @return An object of classes `tarnwick_parashar_inference` (or
#'   `tarnwick_jones_inference`) and `tarnwick_inference`, a list with
#'   `family`, `design` (the integers, as planned), `sizes` (with counts:
#'   a data frame of the stage sizes `n11`, `n21`, `n12`, `n22`, `n22s`,
#'   `planned` and `run`, `NA` for a stage the trial did not run), `adapted`
#'   (per subgroup, whether its stage 2 ran with another size than planned),
#'   `p0`, `conf.level`, `observed`
#'   (whether counts were given), `counts`, `stages` (per subgroup the
#'   patients and responses of each stage observed), `typeI_error` (of the
#'   design at `p0`), `fwer_strong` and `fwer_strong_at` (its strong
#'   familywise error and subgroup 1's rate where it is reached), `error`
#'   (`"global"` or `"strong"`, the error its search controlled; `NA` when
#'   the design given does not record it), `alpha` (of its search, `NA`
#'   when not recorded) and `table`. `as.data.frame()` gives the table: with
#'   counts one row per subgroup, without them one row per subgroup, branch
#'   and outcome; the columns are `subgroup` (1 or 2), `branch`, `stage` (1
#'   or 2: the trial stage where its observations ended), `patients`,
#'   `responses` (`t`), `active`, `p_value`, `level`, `mle`, `umvue`,
#'   `median_unbiased`, `conf_low` and `conf_high`. `print()` writes a short
#'   report; `format()` returns its lines.
#' @seealso [jones_inference()], [parashar_oc()].
#' @examples
#' d <- parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6,
#'                      p2 = 0.6, nmax = 16)
#' d
#' # Both subgroups went on to stage 2 (subgroup 2 has no stage-2
#' # patients in this design, n22 = 0, so x22 may be left out):
#' parashar_inference(d, x11 = 3, x21 = 2, x12 = 4)
#'
#' # Subgroup 1 could only treat 6 of its 8 planned stage-2 patients:
#' parashar_inference(d, x11 = 3, x21 = 2, x12 = 4, n12 = 6)
#'
#' # Every outcome, for the analysis plan:
#' head(as.data.frame(parashar_inference(d)))
#'
#' # The design of a paper, from its integers:
#' parashar_inference(x11 = 1, x21 = 2, x22s = 3, p0 = 0.2, r11 = 2,
#'                    r21 = 1, n11 = 4, n21 = 3, r2s = 3, N2s = 7, r1 = 5,
#'                    r2 = 2, N1 = 12, N2 = 3)
#' @order 1
#' @export
parashar_inference <- function(design = NULL, x11 = NULL, x21 = NULL,
                               x12 = NULL, x22 = NULL, x22s = NULL,
                               n12 = NULL, n22 = NULL, n22s = NULL,
                               conf.level = 0.95, p0, r11, r21, n11, n21,
                               r2s, N2s, r1, r2, N1, N2) {
  inference_of("parashar_inference", "Parashar", design, environment(),
               sys.call())
}

#' @rdname parashar_inference
#' @details For a Jones design, `design` comes from [jones_design()] or
#'   [jones_designs()], and the integers are those of [jones_oc()]. Its
#'   subgroup 1 has no stop for efficacy: it is a Simon-type two-stage
#'   design, and its figures are the classical ones for such a design.
#' @examples
#'
#' jd <- jones_design(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3,
#'                    p2 = 0.3, prop2 = 0.5, nmax = 60, r11 = 2, r21 = 2,
#'                    n11 = 15, n21 = 15)
#' # Subgroup 1 failed stage 1 and subgroup 2 went on alone:
#' jones_inference(jd, x11 = 1, x21 = 4, x22s = 3)
#' @order 2
#' @export
jones_inference <- function(design = NULL, x11 = NULL, x21 = NULL,
                            x12 = NULL, x22 = NULL, x22s = NULL,
                            conf.level = 0.95, p0, n11, n21, r11, r21, n12,
                            n22, r1, r2, n22s, r2s) {
  inference_of("jones_inference", "Jones", design, environment(), sys.call())
}

# The analysis of a design of `family` by its exported function `fun`,
# whose frame `env` holds the arguments.
inference_of <- function(fun, family, design, env, call) {
  family <- family_of(family)
  replanned <- replanned_inference(fun, design, family, env, call)
  if (!is.null(replanned)) return(replanned)
  d <- design_input(design, family$name, env, call)
  conf.level <- get("conf.level", envir = env)
  check_probability(conf.level, "conf.level", call, open = TRUE)
  counts <- mget(c("x11", "x21", "x12", "x22", "x22s"), envir = env)
  inference_result(family, d, counts, sizes_given(family, design, env),
                   conf.level, call, design_error_rule(design))
}

# The error a design's search controlled and its alpha, as far as the
# design records them: a design object records both (its inputs name the
# error only under "strong"); a data frame row has alpha and, when it has
# the column, the error; design integers record neither (NA).
design_error_rule <- function(design) {
  if (inherits(design, "tarnwick_design")) {
    return(list(error = if (identical(design$inputs$error, "strong")) "strong"
                        else "global",
                alpha = design$inputs$alpha))
  }
  column <- function(name, type) {
    if (is.data.frame(design) && name %in% names(design)) {
      v <- design[[name]][1L]
      if (is.atomic(v) && length(v) == 1L && !is.na(v)) return(v)
    }
    type
  }
  error <- as.character(column("error", NA_character_))
  if (!error %in% c("global", "strong")) error <- NA_character_
  list(error = error, alpha = as.double(column("alpha", NA_real_)))
}

# The level of a path (a, lo, hi, b, s as the native code takes it): the
# probability under p0 of being declared active on it, X1 above hi at
# stage 1 or X1 in [lo, hi] and X1 + X2 >= s. The path's decision is its
# p-value at most this level. The bounds are clamped as the native code
# clamps them; a one-stage path {n, s, s - 1, 0, s} gives P(X >= s).
path_level <- function(path, p0) {
  a <- path[1L]
  hi <- min(max(path[3L], -1L), a)
  lo <- min(max(path[2L], 0L), hi + 1L)
  b <- path[4L]
  s <- path[5L]
  above <- if (hi < a) stats::pbinom(hi, a, p0, lower.tail = FALSE) else 0
  x1 <- seq_len(max(hi - lo + 1L, 0L)) + lo - 1L
  above + sum(stats::dbinom(x1, a, p0) *
                stats::pbinom(s - x1 - 1L, b, p0, lower.tail = FALSE))
}

# The stage sizes of the counts, and what they are.
count_sizes <- function(d) {
  list(x11 = list(n = d$n11, what = "n11, the stage-1 patients of subgroup 1"),
       x21 = list(n = d$n21, what = "n21, the stage-1 patients of subgroup 2"),
       x12 = list(n = d$n12, what = "n12, the stage-2 patients of subgroup 1"),
       x22 = list(n = d$n22, what = "n22, the stage-2 patients of subgroup 2 when both go on"),
       x22s = list(n = d$n22s, what = "n22s, the stage-2 patients of subgroup 2 alone"))
}

check_count <- function(x, name, size, call) {
  ok <- is_single_number(x) && is.finite(x) && x == trunc(x) && x >= 0 &&
    x <= size$n
  if (!ok) {
    bad_argument(name, sprintf("a whole number from 0 to %d (%s)", size$n,
                               size$what), x, call)
  }
  as.integer(x)
}

# The counts, checked against the course they describe and the stage-2
# sizes actually run (`run`, the sizes given: those of the stages the
# course has, checked by interim_new_sizes()); NULL when none was given.
inference_counts <- function(family, d, counts, run, call) {
  given <- !vapply(counts, is.null, NA)
  run <- run[!vapply(run, is.null, NA)]
  if (!any(given)) {
    if (length(run)) {
      bad_argument(names(run)[1L], "NULL without counts: a size actually treated changes the analysis of an observed trial, not the table of every outcome",
                   run[[1L]], call)
    }
    return(NULL)
  }
  sizes <- count_sizes(d)
  for (name in c("x11", "x21")) {
    if (!given[[name]]) {
      bad_argument(name, "given with the other counts: every analysis needs the stage-1 responses x11 and x21",
                   NULL, call)
    }
    counts[[name]] <- check_count(counts[[name]], name, sizes[[name]], call)
  }
  course <- trial_course(family$name, d, counts$x11, counts$x21)
  run <- interim_new_sizes(run, course, call)
  d[names(run)] <- run
  sizes <- count_sizes(d)
  for (name in c("x12", "x22", "x22s")) {
    has_stage <- name %in% course$stage2
    if (!has_stage && given[[name]]) {
      bad_argument(name, paste0("NULL, since ", course$why), counts[[name]], call)
    }
    if (has_stage && !given[[name]]) {
      if (sizes[[name]]$n > 0L) {
        bad_argument(name, sprintf("given, since %s (%s = %d)", course$why,
                                   sub(",.*", "", sizes[[name]]$what),
                                   sizes[[name]]$n), NULL, call)
      }
      counts[name] <- list(0L)
    }
    if (has_stage) counts[[name]] <- check_count(counts[[name]], name, sizes[[name]], call)
  }
  c(counts, list(course = course, run = run))
}

# A path of the native code: stage 1 of a patients, continue region
# [lo, hi], stage 2 of b patients, final boundary s. `stage` maps the
# path's stage to the trial's: a one-stage path that spans both stages of
# the trial ends at stage 2.
two_stage_path <- function(a, lo, hi, b, s) {
  list(path = c(a, lo, hi, b, s), one_stage_at = NA_integer_)
}
one_stage_path <- function(n, s, stage) {
  list(path = c(n, s, s - 1L, 0L, s), one_stage_at = stage)
}

# Subgroup 1's path, and subgroup 2's in each branch that can occur.
subgroup_paths <- function(family, d) {
  # Whether stage 1 can declare a subgroup active (x11 >= r1, x21 >= r2s).
  early <- family$decides_at_stage1
  hi1 <- if (early) min(d$r1 - 1L, d$n11) else d$n11
  hi2 <- if (early) min(d$r2s - 1L, d$n21) else d$n21
  branches <- list(
    # x11 >= r1 happens only when r1 <= n11.
    early = if (early && d$r1 <= d$n11) {
      # No claim: a boundary beyond n21 is never reached.
      one_stage_path(d$n21, d$n21 + 1L, 1L)
    },
    both = if (d$r11 <= hi1) {
      one_stage_path(d$n21 + d$n22, d$r2, 2L)
    },
    stopped = if (d$r11 > 0L) {
      two_stage_path(d$n21, d$r21, hi2, d$n22s, d$r2s)
    }
  )
  names(branches) <- branch_names[names(branches)]
  list(subgroup1 = two_stage_path(d$n11, d$r11, hi1, d$n12, d$r1),
       subgroup2 = branches[!vapply(branches, is.null, NA)])
}

# The branch of each of subgroup 1's outcomes: its own x11 chose it.
subgroup1_branch <- function(family, d, stage, t) {
  ifelse(stage == 2L, branch_names[["both"]],
         ifelse(family$decides_at_stage1 & t >= d$r1,
                branch_names[["early"]], branch_names[["stopped"]]))
}

inference_columns <- c("subgroup", "branch", "stage", "patients", "responses",
                       "active", "p_value", "level", "mle", "umvue",
                       "median_unbiased", "conf_low", "conf_high")
# The figures the native code gives for each outcome.
figure_names <- c("p_value", "mle", "umvue", "median_unbiased", "conf_low",
                  "conf_high")

# The rows of one path with its level beside the p-value.
with_level <- function(rows, level) {
  rows$level <- rep(level, nrow(rows))
  rows[inference_columns]
}

# The rows of one path: every outcome, or the outcomes (stage, t) of the
# path given.
path_rows <- function(p, subgroup, branch, d, conf.level, stage = NULL,
                      t = NULL) {
  out <- inference_raw(p$path, d$p0, conf.level, stage, t)
  if (!is.na(p$one_stage_at)) out$stage <- rep(p$one_stage_at, nrow(out))
  with_level(data.frame(subgroup = rep(as.integer(subgroup), nrow(out)),
                        branch = rep(branch, length.out = nrow(out)),
                        stage = out$stage, patients = out$patients,
                        responses = out$t, active = out$active == 1L,
                        out[figure_names], stringsAsFactors = FALSE),
             path_level(p$path, d$p0))
}

inference_result <- function(family, d, counts, sizes, conf.level, call,
                             rule = list(error = NA_character_,
                                         alpha = NA_real_)) {
  names <- family$given
  counts <- inference_counts(family, d, counts, sizes, call)
  paths <- subgroup_paths(family, d)
  planned_sizes <- d[c("n12", "n22", "n22s")]
  adapted <- c(FALSE, FALSE)
  if (is.null(counts)) {
    first <- path_rows(paths$subgroup1, 1L, NA_character_, d, conf.level)
    first$branch <- subgroup1_branch(family, d, first$stage, first$responses)
    second <- lapply(names(paths$subgroup2), function(b) {
      path_rows(paths$subgroup2[[b]], 2L, b, d, conf.level)
    })
    table <- do.call(rbind, c(list(first), second))
    stages <- NULL
  } else {
    course <- counts$course
    went_on1 <- course$branch == branch_names[["both"]]
    t1 <- counts$x11 + if (went_on1) counts$x12 else 0L
    first <- path_rows(paths$subgroup1, 1L, course$branch, d, conf.level,
                       stage = if (went_on1) 2L else 1L, t = t1)
    p2 <- paths$subgroup2[[course$branch]]
    stage2_count <- if (went_on1) counts$x22 else if (length(course$stage2)) counts$x22s
    t2 <- counts$x21 + if (is.null(stage2_count)) 0L else stage2_count
    # A one-stage path ends at its stage 1; the alone path at stage 2 when
    # it went on.
    path_stage <- if (is.na(p2$one_stage_at) && !is.null(stage2_count)) 2L else 1L
    second <- path_rows(p2, 2L, course$branch, d, conf.level,
                        stage = path_stage, t = t2)
    # A stage 2 run with another size than planned: the conditional error
    # principle on the planned path. Subgroup 2's path when both go on is
    # one stage of n21 + n22 planned; with x21 seen before n22 changed it
    # is the same ordering as two stages whose continue region is every
    # x21.
    run <- counts$run
    changed <- function(name) !is.null(run[[name]]) && run[[name]] != d[[name]]
    if (went_on1 && changed("n12")) {
      first <- adapted_row(paths$subgroup1$path, counts$x11, run$n12,
                           counts$x12, 1L, course$branch, d, conf.level)
      adapted[1L] <- TRUE
    }
    if (went_on1 && changed("n22")) {
      second <- adapted_row(c(d$n21, 0L, d$n21, d$n22, d$r2), counts$x21,
                            run$n22, counts$x22, 2L, course$branch, d,
                            conf.level)
      adapted[2L] <- TRUE
    } else if (!went_on1 && changed("n22s") && !is.null(stage2_count)) {
      second <- adapted_row(p2$path, counts$x21, run$n22s, counts$x22s, 2L,
                            course$branch, d, conf.level)
      adapted[2L] <- TRUE
    }
    d[names(run)] <- run
    table <- rbind(first, second)
    stages <- data.frame(
      subgroup = 1:2,
      stage1_patients = c(d$n11, d$n21),
      stage1_responses = c(counts$x11, counts$x21),
      stage2_patients = c(if (went_on1) d$n12 else NA_integer_,
                          if (is.null(stage2_count)) NA_integer_
                          else if (went_on1) d$n22 else d$n22s),
      stage2_responses = c(if (went_on1) counts$x12 else NA_integer_,
                           if (is.null(stage2_count)) NA_integer_ else stage2_count))
  }
  rownames(table) <- NULL
  planned <- d
  if (!is.null(counts)) planned[names(counts$run)] <- planned_sizes[names(counts$run)]
  oc <- native_oc(family$name, d$p0, d$p0, d$p0, planned)
  strong <- strong_error(family$name, planned, d$p0)
  structure(list(
    family = family$name,
    design = planned[c(names, setdiff(c("n12", "n22", "n22s"), names))],
    sizes = run_sizes_table(planned, counts),
    adapted = adapted,
    p0 = d$p0, conf.level = conf.level, observed = !is.null(counts),
    counts = if (!is.null(counts)) counts[c("x11", "x21", "x12", "x22", "x22s")],
    course = if (!is.null(counts)) counts$course$why,
    stages = stages, typeI_error = oc$typeI_error,
    fwer_strong = strong$fwer_strong, fwer_strong_at = strong$fwer_strong_at,
    error = rule$error, alpha = rule$alpha, table = table
  ), class = family_class(family, "inference"))
}
