# The interim decision once stage 1 is complete: the branch the design
# prescribes, and for each subgroup that goes on how likely it is to reach
# its final boundary, under p0, its planned alternative, its observed rate
# and a Beta prior; with a changed stage-2 size, the boundary that keeps its
# conditional error at most the planned one.
#
# Each subgroup's stage 2 is binomial with no further decision inside it,
# so every figure here is one binomial or beta-binomial upper tail.

#' The interim decision after stage 1, and a changed stage 2
#'
#' Once stage 1 of a trial is complete, reports the branch the design
#' prescribes and what stage 1 decides for each subgroup (active, goes on,
#' stops, or no claim), and for each subgroup that goes on its stage-2 size,
#' its final boundary, the responses it still needs and the probability of
#' reaching that boundary: under `p0` (its conditional error), at its
#' planned alternative rate (`p1` for subgroup 1, `p2` for subgroup 2), at
#' its observed stage-1 rate, and averaged over the posterior of a Beta
#' prior (its predictive probability). When stage 2 cannot be run as
#' planned, it also gives, for a new stage-2 size, the final boundary that
#' keeps the design's type I error (the conditional error principle).
#'
#' @section The figures:
#' A subgroup that goes on with `x1` responses among its `n1` stage-1
#' patients, `m` stage-2 patients and a final boundary `s` over both stages
#' needs `k = max(s - x1, 0)` responses among the `m`; with `Y` its stage-2
#' responses,
#' \itemize{
#'   \item `conditional_error` is P(Y >= k) for Y ~ Binomial(m, `p0`);
#'   \item `conditional_power` is the same at its planned alternative rate,
#'     `p1` or `p2`;
#'   \item `conditional_power_observed` is the same at `x1 / n1`; with no
#'     stage-1 patients (`n1` = 0) there is no observed rate, and it is `NA`
#'     while responses are still needed (`k > 0`) and 1 once none are
#'     (`k = 0`, reached at any rate);
#'   \item `predictive_probability` is P(Y >= k) when the rate has the
#'     posterior Beta(a + x1, b + n1 - x1) of the prior Beta(a, b) given by
#'     `prior = c(a, b)`: a beta-binomial tail.
#' }
#' A subgroup that has already reached its boundary needs no more responses
#' and all four are 1. A subgroup that stage 1 declared active has them all
#' 1, and one that stopped, or that gets no claim because subgroup 1 ended
#' the trial as active, has them all 0.
#'
#' @section A changed stage-2 size:
#' Give `n12`, `n22` or `n22s` (those of the subgroups that go on in the
#' observed branch) to change a planned stage-2 size `m` to `m'`. The new
#' final boundary `s'` is the smallest with P(Y' >= s' - x1) <= CE,
#' Y' ~ Binomial(m', `p0`), where CE is the planned conditional error;
#' with `m' = m` that is `s`. (Where several boundaries give the new stage
#' the same conditional error as that smallest one, as when the subgroup has
#' already reached `s`, or `s` stays out of reach of `m'` patients, `s`
#' itself is kept.) The result gives `s'`, its conditional error (at most
#' CE) and its conditional and predictive probabilities.
#'
#' Such a change cannot raise the design's type I error. That error, the
#' probability under `p0` of declaring some subgroup active, is a sum over
#' the stage-1 outcomes of their probability times the conditional
#' probability of a claim given them: 1 after a stop for efficacy, 0 after
#' a stop, the conditional error CE of the subgroup that goes on alone, and
#' `1 - (1 - CE1) * (1 - CE2)` when both go on (their stage 2s are
#' independent). Each term rises with each conditional error, so a stage 2
#' whose conditional error is at most the planned one, for the stage-1
#' outcome observed, leaves every term, and so the type I error, at most
#' what the design planned; this holds whatever the reason for the change
#' and whichever stage-1 outcome led to it, even a new size chosen because
#' of the stage-1 results.
#'
#' What it does not cover: a change chosen after looking at stage-2 data
#' (for instance stopping accrual once enough responses are in, or adding
#' patients after a poor start of stage 2). The stage-2 responses are then
#' no longer Binomial(m', `p0`) given stage 1, and the conditional error
#' above no longer bounds the probability of a false claim. Nor does it
#' cover a stage 1 other than the design's (more or fewer stage-1 patients
#' than planned), whose outcomes have other probabilities than the sum
#' above weighs them with: that is re-planned instead (see "A changed stage
#' 1").
#'
#' @section A changed stage 1:
#' Give `n11` or `n21` beside a design to say that stage 1 treated other
#' numbers of patients than planned (decided before any response was
#' seen). The planned design then no longer applies. By default
#' (`replan = TRUE`) the family's search runs again with those stage-1
#' sizes fixed (through its `limits`; for a Jones design as its setting),
#' keeping the planned `alpha`, `beta`, rates, `nmax`, `EN` and other
#' limits: the re-planning uses the sizes only, never the responses. The
#' report says so, its figures are those of the re-planned design, and the
#' result's `stage1$design` is that design, the one to analyse the trial
#' with ([parashar_inference()]). This needs a design from a search; when
#' no design meets the error rates with those sizes it is an error of class
#' `tarnwick_no_design`. `replan = FALSE` keeps the planned boundaries and
#' stage-2 sizes with the actual stage 1, and warns that the planned type I
#' error and power then no longer hold exactly. And it keeps the type I error, not the power:
#' the conditional power of the new stage 2 shows what the change costs or
#' gains.
#'
#' @param design A design from [parashar_design()] (or a row of a
#'   frontier, `f[[i]]`), a data frame of one row holding the design
#'   integers and the rates (such as `as.data.frame()` of a design, or a
#'   row of `as.data.frame()` of a frontier), or
#'   `NULL` to give the rates and the design integers as arguments, as
#'   [parashar_oc()] takes them.
#' @param x11,x21 Responses among the stage-1 patients of subgroup 1 and
#'   subgroup 2.
#' @param n12,n22,n22s New stage-2 sizes, `NULL` (the default) to keep the
#'   planned ones: `n12` and `n22` of subgroup 1 and subgroup 2 when both go
#'   on, `n22s` of subgroup 2 when it goes on alone. Only the sizes of the
#'   branch stage 1 chose may be given; whole numbers from 0 to 1000. For
#'   a Jones design given by its integers (`design = NULL`) they are the
#'   planned sizes instead (see Details).
#' @param prior The Beta(a, b) prior of each subgroup's response rate for
#'   the predictive probability, `c(a, b)`, two positive numbers; by default
#'   Jeffreys' prior c(0.5, 0.5).
#' @param p0,p1,p2 Response rates under the null hypothesis (both
#'   subgroups) and under the alternative (subgroup 1, subgroup 2), in
#'   \[0, 1\]. With a `design`, by default those of its search (or the
#'   columns `p0`, `p1`, `p2` of a data frame that has them).
#' @param r11,r21,n11,n21,r2s,N2s,r1,r2,N1,N2 The design integers when
#'   `design` is `NULL`: for `parashar_interim()` as [parashar_oc()] takes
#'   them, for `jones_interim()` as [jones_oc()] takes them (`n11`, `n21`,
#'   `r11`, `r21`, `r1`, `r2`, `r2s`, with `n12`, `n22` and `n22s`). Beside
#'   a design, `n11` and `n21` are the stage-1 sizes actually treated,
#'   whole numbers from 1 to 1000 (see "A changed stage 1").
#' @param replan With a changed stage 1, `TRUE` (the default) to re-plan
#'   the design with the actual stage-1 sizes, `FALSE` to keep the planned
#'   boundaries (with a warning).
#' @return An object of classes `tarnwick_parashar_interim` (or
#'   `tarnwick_jones_interim`) and `tarnwick_interim`, a list with `family`,
#'   `design` (the integers, with the stage-2 sizes `n12`, `n22`, `n22s`),
#'   `p0`, `p1`, `p2`, `prior`, `counts` (`x11`, `x21`), `branch`, `course`
#'   (why stage 1 chose it), `new_sizes` (the sizes given, a named list),
#'   `replanned` (whether any was given), `typeI_error` (of the design as
#'   planned, both subgroups at `p0`), `table`, and with a changed stage 1
#'   `stage1`: a list of the `planned` and `actual` sizes `n11`, `n21`,
#'   `replanned` (whether the design was re-planned) and `design` (the
#'   re-planned design, or `NULL`). `as.data.frame()` gives
#'   the table, one row per subgroup, with the columns `subgroup`, `branch`,
#'   `decision` (`"active"`, `"goes on"`, `"stops"` or `"no claim"`),
#'   `goes_on`, `stage1_patients`, `stage1_responses`, `stage2_size` (as
#'   planned; 0 for a subgroup that does not go on), `final_boundary`,
#'   `responses_needed` (both `NA` for a subgroup that does not go on),
#'   `conditional_error`, `alternative` (`p1` or `p2`), `conditional_power`,
#'   `observed_rate`, `conditional_power_observed` and
#'   `predictive_probability`; with a changed size also `new_size`,
#'   `new_boundary`, `new_responses_needed`, `new_conditional_error`,
#'   `new_conditional_power`, `new_conditional_power_observed` and
#'   `new_predictive_probability` (the planned figures for a subgroup that
#'   goes on with its size unchanged, `NA` for one that does not go on).
#'   `print()` writes a short report; `format()` returns its lines.
#' @seealso [jones_interim()], [parashar_inference()] for the analysis
#'   once the trial has ended, [parashar_oc()].
#' @examples
#' d <- parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6,
#'                      p2 = 0.6, nmax = 16)
#' d
#' # Stage 1 saw 2 responses in each subgroup: both go on.
#' parashar_interim(d, x11 = 2, x21 = 2)
#'
#' # Subgroup 1 can have only 6 of its 8 stage-2 patients:
#' parashar_interim(d, x11 = 2, x21 = 2, n12 = 6)
#'
#' # Stage 1 of subgroup 1 treated 5 patients instead of 4: re-planned.
#' parashar_interim(d, x11 = 2, x21 = 2, n11 = 5)
#'
#' # A design of a paper, from its integers:
#' parashar_interim(x11 = 1, x21 = 2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
#'                  r11 = 2, r21 = 1, n11 = 4, n21 = 3, r2s = 3, N2s = 7,
#'                  r1 = 5, r2 = 2, N1 = 12, N2 = 3)
#' @export
parashar_interim <- function(design = NULL, x11, x21, n12 = NULL, n22 = NULL,
                             n22s = NULL, prior = c(0.5, 0.5), p0, p1, p2,
                             r11, r21, n11, n21, r2s, N2s, r1, r2, N1, N2,
                             replan = TRUE) {
  call <- sys.call()
  env <- environment()
  replanned <- stage1_replanned(design, "Parashar", env, replan, call)
  if (!is.null(replanned$design)) {
    return(replanned_interim(parashar_interim, replanned, env))
  }
  names <- family_of("Parashar")$given
  d <- design_input(design, "Parashar", env, call)
  d <- run_stage1(d, "Parashar", replanned$sizes)
  stage1_note(interim_result("Parashar", "parashar_design()", d, names,
                             design, env, list(n12 = n12, n22 = n22,
                                               n22s = n22s), prior, call),
              replanned)
}

#' @rdname parashar_interim
#' @details For a Jones design, `design` comes from [jones_design()] or
#'   [jones_designs()] and the integers are those of [jones_oc()]. Given
#'   with `design`, `n12`, `n22` and `n22s` are new stage-2 sizes; when
#'   `design` is `NULL` they are the planned sizes, integers of the design
#'   like the others. To change a stage-2 size of a Jones design known by
#'   its integers, give them as a data frame of one row (with the rates as
#'   its columns `p0`, `p1`, `p2` or as arguments) and the new size beside
#'   it, as the last example does.
#' @examples
#'
#' jd <- jones_design(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3,
#'                    p2 = 0.3, prop2 = 0.5, nmax = 60, r11 = 2, r21 = 2,
#'                    n11 = 15, n21 = 15)
#' # Both subgroups go on; subgroup 2 can only enrol 6 of its planned 9:
#' jones_interim(jd, x11 = 3, x21 = 2, n22 = 6)
#'
#' # The same from the design's integers:
#' plan <- data.frame(n11 = 15, n21 = 15, r11 = 2, r21 = 2, n12 = 10,
#'                    n22 = 9, r1 = 6, r2 = 5, n22s = 6, r2s = 5,
#'                    p0 = 0.1, p1 = 0.3, p2 = 0.3)
#' jones_interim(plan, x11 = 3, x21 = 2, n22 = 6)
#' @export
jones_interim <- function(design = NULL, x11, x21, n12 = NULL, n22 = NULL,
                          n22s = NULL, prior = c(0.5, 0.5), p0, p1, p2, n11,
                          n21, r11, r21, r1, r2, r2s, replan = TRUE) {
  call <- sys.call()
  env <- environment()
  replanned <- stage1_replanned(design, "Jones", env, replan, call)
  if (!is.null(replanned$design)) {
    return(replanned_interim(jones_interim, replanned, env))
  }
  names <- family_of("Jones")$given
  d <- design_input(design, "Jones", env, call)
  d <- run_stage1(d, "Jones", replanned$sizes)
  # Without a design the sizes are the design's own integers.
  sizes <- if (is.null(design)) list() else
    list(n12 = n12, n22 = n22, n22s = n22s)
  stage1_note(interim_result("Jones", "jones_design()", d, names, design, env,
                             sizes, prior, call), replanned)
}

# Stage 1 run with other sizes than planned (`n11`, `n21` given beside a
# design): the planned design's ordering and error no longer apply. With
# `replan` the family's search runs again with those sizes fixed through
# its limits, keeping the planned alpha, beta, rates, nmax, criterion and
# any other limits, so the design that decides is one of the actual
# stage 1; it sees the sizes only, never the responses. Returns `sizes`
# (the actual stage-1 sizes that differ, NULL for none), `design` (the
# re-planned design, NULL without one) and the planned design.
stage1_replanned <- function(design, family, env, replan, call) {
  none <- list(sizes = NULL, design = NULL)
  # Without a design, or with one that found nothing (refused later), there
  # is no plan to change.
  if (is.null(design) || (inherits(design, "tarnwick_design") && !isTRUE(design$found))) {
    return(none)
  }
  if (inherits(design, "tarnwick_design")) {
    check_design_record(design, family_of(family)$maker, call)
  }
  given <- function(n) !eval(call("missing", as.name(n)), env)
  names <- c("n11", "n21")
  actual <- list()
  for (n in names[vapply(names, given, NA)]) {
    actual[[n]] <- check_served(get(n, envir = env), n, call, lower = 1)
  }
  if (!(isTRUE(replan) || isFALSE(replan))) {
    bad_argument("replan", "TRUE (re-plan with the actual stage-1 sizes) or FALSE (keep the planned boundaries)",
                 replan, call)
  }
  planned <- if (inherits(design, "tarnwick_design")) design[names] else
    if (is.data.frame(design)) lapply(design[intersect(names, names(design))],
                                      function(v) if (is.list(v)) v[[1L]] else v)
  changed <- Filter(function(n) !identical(as.integer(planned[[n]]), actual[[n]]),
                    names(actual))
  if (!length(changed)) return(none)
  sizes <- actual[changed]
  if (!replan) return(list(sizes = sizes, design = NULL, planned = planned))
  if (!inherits(design, "tarnwick_design")) {
    bad_argument(changed[1L], sprintf(
      "the planned size (%s) with a design that is not a search's result: re-planning needs the alpha, beta and rates of a design from %s, or give replan = FALSE",
      paste(sprintf("%s = %s", names(planned), unlist(planned)), collapse = ", "),
      family_of(family)$maker), sizes[[1L]], call)
  }
  list(sizes = sizes, planned = planned,
       design = replan_design(family, design, utils::modifyList(design[names], sizes), call))
}

# The family's search again with the stage-1 sizes `stage1` fixed (its
# progress shown when `progress`: the planner runs it in the background).
replan_design <- function(family, design, stage1, call, progress = FALSE) {
  inputs <- design$inputs
  new <- family_of(family)$replan(inputs, stage1, progress)
  if (!isTRUE(new$found)) {
    stop(errorCondition(sprintf(
      "No %s design with stage 1 of n11 = %d and n21 = %d meets alpha = %s and beta = %s within nmax = %d: give replan = FALSE to keep the planned boundaries (whose error and power then no longer hold exactly).",
      family, stage1$n11, stage1$n21, format(inputs$alpha), format(inputs$beta),
      inputs$nmax), class = "tarnwick_no_design", call = call))
  }
  new
}

# The interim of the re-planned design: the same call with the new design
# and without the stage-1 sizes, which it now has.
replanned_interim <- function(fun, replanned, env) {
  keep <- c("x11", "x21", "n12", "n22", "n22s", "prior", "p0", "p1", "p2")
  given <- keep[vapply(keep, function(n) !eval(call("missing", as.name(n)), env), NA)]
  args <- c(list(design = replanned$design), mget(given, envir = env))
  args <- args[!vapply(args, is.null, NA) | names(args) == "design"]
  res <- do.call(fun, args)
  res$stage1 <- stage1_record(replanned, TRUE)
  res
}

# Stage 1 of the actual sizes with the planned boundaries and stage-2
# sizes (replan = FALSE): the totals follow.
run_stage1 <- function(d, family, sizes) {
  if (is.null(sizes)) return(d)
  d[names(sizes)] <- sizes
  family_of(family)$with_totals(d)
}

# What the result says of a stage 1 run with other sizes.
stage1_record <- function(replanned, replan) {
  list(planned = lapply(replanned$planned, as.integer),
       actual = utils::modifyList(lapply(replanned$planned, as.integer), replanned$sizes),
       replanned = replan,
       design = replanned$design)
}

stage1_note <- function(result, replanned) {
  if (is.null(replanned$sizes)) return(result)
  warning(warningCondition(sprintf(
    "Stage 1 ran with %s: the planned boundaries are kept (replan = FALSE), so the planned type I error and power no longer hold exactly.",
    paste(sprintf("%s = %d (planned %s)", names(replanned$sizes),
                  unlist(replanned$sizes),
                  unlist(replanned$planned[names(replanned$sizes)])),
          collapse = ", ")), class = "tarnwick_stage1_changed"))
  result$stage1 <- stage1_record(replanned, FALSE)
  result
}

# The alternative rates p1 and p2: given, else those of the design's search
# or the columns of a data frame.
interim_alternatives <- function(design, maker, env, call) {
  rates <- c("p1", "p2")
  given <- function(name) !eval(call("missing", as.name(name)), env)
  value <- function(r) {
    if (given(r)) return(get(r, envir = env))
    if (inherits(design, "tarnwick_design")) return(design$inputs[[r]])
    if (is.data.frame(design) && r %in% names(design)) {
      v <- design[[r]]
      return(if (is.list(v)) v[[1L]] else v)
    }
    NULL
  }
  values <- lapply(stats::setNames(rates, rates), value)
  absent <- rates[vapply(values, is.null, NA)]
  if (length(absent)) {
    shown <- paste0("`", absent, "`", collapse = ", ")
    stop(errorCondition(if (is.data.frame(design)) {
      sprintf("%s missing: the data frame `design` has no column %s, so give %s.",
              shown, paste(absent, collapse = " or "),
              if (length(absent) > 1L) "them" else "it")
    } else {
      sprintf("%s missing: give `design` (from %s, or a row of a frontier) or the alternative rates p1 and p2 with p0 and the design integers.",
              shown, maker)
    }, class = "tarnwick_bad_argument", call = call))
  }
  for (r in rates) check_probability(values[[r]], r, call)
  lapply(values, as.double)
}

# Two positive finite numbers c(a, b).
check_prior <- function(prior, call) {
  ok <- is.numeric(prior) && !is.factor(prior) && length(prior) == 2L &&
    all(is.finite(prior)) && all(prior > 0)
  if (!ok) {
    shown <- if (is.numeric(prior) && !is.factor(prior) && length(prior) == 2L) {
      sprintf("c(%s)", paste(vapply(prior, describe_value, ""), collapse = ", "))
    } else {
      describe_value(prior)
    }
    stop(errorCondition(sprintf(
      "`prior` must be two positive finite numbers c(a, b), the Beta(a, b) prior of a response rate; got %s.",
      shown), class = "tarnwick_bad_argument", call = call))
  }
  as.double(prior)
}

# P(Y >= k) for Y ~ Binomial(m, p): 1 for k <= 0 at any rate (even the
# NA rate of a stage 1 without patients), 0 for k > m.
binomial_tail <- function(k, m, p) {
  if (k <= 0) 1 else stats::pbinom(k - 1, m, p, lower.tail = FALSE)
}

# P(Y >= k) for Y beta-binomial with m trials and Beta(a, b) rate. The
# terms are formed in logs: choose() and beta() of a few hundred patients
# overflow and underflow where their ratio does not.
beta_binomial_tail <- function(k, m, a, b) {
  if (k <= 0) return(1)
  if (k > m) return(0)
  y <- k:m
  min(1, sum(exp(lchoose(m, y) + lbeta(a + y, b + m - y) - lbeta(a, b))))
}

# P(Y <= j) for Y ~ Binomial(m, p), exactly 0 below 0 and 1 from m on.
binomial_lower <- function(j, m, p) {
  if (j < 0) 0 else if (j >= m) 1 else stats::pbinom(j, m, p)
}

# Whether P(Y' >= k_new) <= P(Y >= k) for Y' ~ Binomial(m_new, p) and
# Y ~ Binomial(m, p). An upper tail near 1 is 1 minus a lower tail that may
# be far below the rounding of 1 (1 - 9e-18 is stored as 1), so where both
# upper tails exceed 1/2 their lower tails, each held to full relative
# precision, are compared instead; below 1/2 the upper tails are the
# precise ones.
tail_at_most <- function(k_new, m_new, k, m, p) {
  upper_new <- binomial_tail(k_new, m_new, p)
  upper <- binomial_tail(k, m, p)
  if (upper_new > 0.5 && upper > 0.5) {
    binomial_lower(k_new - 1, m_new, p) >= binomial_lower(k - 1, m, p)
  } else {
    upper_new <= upper
  }
}

# The new final boundary for a stage 2 of new_m patients: x1 + k for the
# smallest k >= 0 whose conditional error P(Y' >= k) is at most the planned
# one. P(Y' >= k) falls with k and is 0 from new_m + 1 on, so such a k is
# at most new_m + 1. When the planned s gives the new stage the same
# conditional error as that k (both already reached, or both out of
# reach), s is kept. So new_m = m gives s: k0 = s - x1 passes the test,
# and a smaller k that passes has P(Y >= k) <= P(Y >= k0) <= P(Y >= k),
# the same conditional error. Every comparison goes through
# tail_at_most(), so a planned error within 1e-17 of 1 is not taken for 1.
conditional_error_boundary <- function(x1, s, m, new_m, p0) {
  k0 <- s - x1
  passes <- vapply(0:(new_m + 1L), function(k) {
    tail_at_most(k, new_m, k0, m, p0)
  }, NA)
  k <- which(passes)[1L] - 1L
  same <- tail_at_most(k0, new_m, k, new_m, p0) &&
    tail_at_most(k, new_m, k0, new_m, p0)
  if (same) s else x1 + k
}

# The figures of a subgroup that goes on, with m stage-2 patients and final
# boundary s.
stage2_figures <- function(x1, n1, m, s, p0, alternative, prior) {
  k <- max(s - x1, 0L)
  observed <- if (n1 > 0L) x1 / n1 else NA_real_
  list(responses_needed = as.integer(k),
       conditional_error = binomial_tail(k, m, p0),
       conditional_power = binomial_tail(k, m, alternative),
       conditional_power_observed = binomial_tail(k, m, observed),
       predictive_probability = beta_binomial_tail(
         k, m, prior[1L] + x1, prior[2L] + n1 - x1))
}

# The new stage-2 sizes given, checked against the branch stage 1 chose.
interim_new_sizes <- function(sizes, course, call) {
  what <- c(n12 = "subgroup 1 beside subgroup 2",
            n22 = "subgroup 2 beside subgroup 1",
            n22s = "subgroup 2 alone")
  sizes <- sizes[!vapply(sizes, is.null, NA)]
  for (name in names(sizes)) {
    if (!name %in% course$size) {
      bad_argument(name, sprintf("NULL, since %s, so there is no stage 2 of %s to change",
                                 course$why, what[[name]]), sizes[[name]], call)
    }
    sizes[[name]] <- check_served(sizes[[name]], name, call)
  }
  sizes
}

interim_result <- function(family, maker, d, names, design, env, sizes, prior,
                           call) {
  counts <- list(
    x11 = if (!eval(quote(missing(x11)), env)) get("x11", envir = env),
    x21 = if (!eval(quote(missing(x21)), env)) get("x21", envir = env))
  count_size <- count_sizes(d)
  for (name in c("x11", "x21")) {
    counts[[name]] <- check_count(counts[[name]], name, count_size[[name]], call)
  }
  course <- trial_course(family, d, counts$x11, counts$x21)
  decided <- course
  new_sizes <- interim_new_sizes(sizes, course, call)
  prior <- check_prior(prior, call)
  alternatives <- interim_alternatives(design, maker, env, call)
  replanned <- length(new_sizes) > 0L

  rows <- lapply(1:2, function(k) {
    x1 <- counts[[k]]
    n1 <- if (k == 1L) d$n11 else d$n21
    alternative <- alternatives[[k]]
    decision <- decided$decision[k]
    goes_on <- decision == "goes on"
    settled <- if (decision == "active") 1 else 0
    row <- list(subgroup = k, branch = course$branch, decision = decision,
                goes_on = goes_on, stage1_patients = n1, stage1_responses = x1,
                stage2_size = 0L, final_boundary = NA_integer_,
                responses_needed = NA_integer_, conditional_error = settled,
                alternative = alternative, conditional_power = settled,
                observed_rate = if (n1 > 0L) x1 / n1 else NA_real_,
                conditional_power_observed = settled,
                predictive_probability = settled)
    new <- list(new_size = NA_integer_, new_boundary = NA_integer_,
                new_responses_needed = NA_integer_,
                new_conditional_error = NA_real_,
                new_conditional_power = NA_real_,
                new_conditional_power_observed = NA_real_,
                new_predictive_probability = NA_real_)
    if (goes_on) {
      m <- d[[decided$size[k]]]
      s <- d[[decided$boundary[k]]]
      row <- utils::modifyList(row, c(
        list(stage2_size = m, final_boundary = s),
        stage2_figures(x1, n1, m, s, d$p0, alternative, prior)))
      new_m <- new_sizes[[decided$size[k]]]
      if (is.null(new_m)) new_m <- m
      new_s <- conditional_error_boundary(x1, s, m, new_m, d$p0)
      figures <- stage2_figures(x1, n1, new_m, new_s, d$p0, alternative, prior)
      new <- c(list(new_size = new_m, new_boundary = as.integer(new_s)),
               stats::setNames(figures, paste0("new_", names(figures))))
    }
    c(row, if (replanned) new)
  })
  columns <- names(rows[[1L]])
  table <- list2DF(lapply(stats::setNames(columns, columns), function(n) {
    c(rows[[1L]][[n]], rows[[2L]][[n]])
  }))
  integer_columns <- c("subgroup", "stage1_patients", "stage1_responses",
                       "stage2_size", "final_boundary", "responses_needed",
                       if (replanned) c("new_size", "new_boundary",
                                        "new_responses_needed"))
  table[integer_columns] <- lapply(table[integer_columns], as.integer)

  oc <- native_oc(family, d$p0, d$p0, d$p0, d)
  structure(list(
    family = family,
    design = d[c(names, setdiff(interim_size_names, names))],
    p0 = d$p0, p1 = alternatives$p1, p2 = alternatives$p2, prior = prior,
    counts = counts[c("x11", "x21")], branch = course$branch,
    course = course$why, new_sizes = new_sizes, replanned = replanned,
    typeI_error = oc$typeI_error, table = table
  ), class = c(paste0("tarnwick_", tolower(family), "_interim"),
               "tarnwick_interim"))
}

#' @rdname parashar_interim
#' @param x An object from [parashar_interim()] or [jones_interim()].
#' @param digits Decimal places of the probabilities, a whole number from 0
#'   to 15.
#' @param row.names,optional As for [as.data.frame()].
#' @param ... Passed on to `format()` by `print()`; otherwise unused.
#' @export
format.tarnwick_interim <- function(x, digits = 4, ...) {
  check_format_digits(digits, sys.call())
  f <- function(v) ifelse(is.na(v), "NA", formatC(v, digits = digits, format = "f"))
  d <- x$design
  ints <- function(names) paste(sprintf("%s = %d", names, unlist(d[names])),
                                collapse = ", ")
  line <- family_of(x$family)$totals_line
  design <- c(paste("  stage 1: ", ints(c("n11", "r11", "n21", "r21"))),
              paste0("  ", line$label, "  ", ints(line$names)))
  t <- x$table
  on <- t$goes_on
  rate <- function(name, v) sprintf("%s = %s", name, format(v))
  # A cell of a subgroup that goes on, or a dash.
  cell <- function(v) ifelse(on, v, "-")
  both <- t$branch == branch_names[["both"]]
  boundary_names <- ifelse(both, c("r1", "r2"), "r2s")
  size_names <- ifelse(both, c("n12", "n22"), "n22s")
  planned <- list(
    "decision at stage 1" = t$decision,
    "stage 1" = sprintf("%d/%d", t$stage1_responses, t$stage1_patients),
    "stage-2 patients" = cell(sprintf("%s = %d", size_names, t$stage2_size)),
    "final boundary" = cell(sprintf("%s = %d", boundary_names, t$final_boundary)),
    "responses still needed" = cell(as.character(t$responses_needed)),
    "conditional error, at p0" = cell(f(t$conditional_error)),
    "conditional power at p1/p2" = cell(sprintf(
      "%s (%s)", f(t$conditional_power), rate(c("p1", "p2"), t$alternative))),
    "  at the stage-1 rate" = cell(sprintf(
      "%s (x/n = %s)", f(t$conditional_power_observed), f(t$observed_rate))),
    "predictive probability" = cell(f(t$predictive_probability)))
  block <- function(rows) {
    labels <- format(c("", names(rows)))
    column <- function(k) format(c(sprintf("subgroup %d", k),
                                   vapply(rows, `[`, "", k)))
    sub(" +$", "", paste0("  ", labels, "  ", column(1L), "  ", column(2L)))
  }
  changed <- NULL
  if (x$replanned) {
    moved <- function(new, old) ifelse(new == old, as.character(new),
                                       sprintf("%d (planned %d)", new, old))
    heading <- sprintf(
      "With the changed stage 2 (%s), the final boundaries that keep each conditional error at most the planned one:",
      paste(sprintf("%s = %d", names(x$new_sizes), unlist(x$new_sizes)),
            collapse = ", "))
    changed <- c("", strwrap(heading, indent = 2, exdent = 2),
                 block(list(
                   "stage-2 patients" = cell(moved(t$new_size, t$stage2_size)),
                   "final boundary" = cell(moved(t$new_boundary, t$final_boundary)),
                   "responses still needed" = cell(as.character(t$new_responses_needed)),
                   "conditional error, at p0" = cell(f(t$new_conditional_error)),
                   "conditional power at p1/p2" = cell(f(t$new_conditional_power)),
                   "  at the stage-1 rate" = cell(f(t$new_conditional_power_observed)),
                   "predictive probability" = cell(f(t$new_predictive_probability)))))
  }
  notes <- c(
    sprintf("Conditional error: the probability of reaching the final boundary with the subgroup at p0 = %s; conditional power: the same at the planned alternative and at the stage-1 rate x1/n1; predictive probability: the same averaged over the posterior of a Beta(%s, %s) prior.",
            format(x$p0), format(x$prior[1L]), format(x$prior[2L])),
    if (x$replanned) {
      sprintf("A stage 2 whose conditional error is at most the planned one keeps the design's type I error at most %s (both subgroups at p0), provided the change was not chosen after seeing stage-2 data.",
              f(x$typeI_error))
    })
  c(sprintf("Interim analysis of a %s trial in two subgroups", x$family),
    stage1_lines(x$stage1),
    design,
    sprintf("  observed: x11 = %d, x21 = %d", x$counts$x11, x$counts$x21),
    strwrap(paste0(x$course, "."), indent = 2, exdent = 4),
    "", block(planned), changed, "",
    unlist(lapply(notes, strwrap, indent = 2, exdent = 2)))
}

# What the report says of a stage 1 run with other sizes than planned.
stage1_lines <- function(stage1) {
  if (is.null(stage1)) return(NULL)
  changed <- names(stage1$actual)[unlist(stage1$actual) != unlist(stage1$planned)]
  sizes <- paste(sprintf("%s = %d (planned %d)", changed,
                         unlist(stage1$actual[changed]),
                         unlist(stage1$planned[changed])), collapse = ", ")
  text <- if (stage1$replanned) {
    sprintf("Stage 1 ran with %s: the design was re-planned with these sizes fixed, keeping the planned alpha, beta, rates and criterion (the responses were not used), and the figures below are those of the re-planned design, `stage1$design` of this result, which is also the design to analyse the trial with.",
            sizes)
  } else {
    sprintf("Stage 1 ran with %s, with the planned boundaries and stage-2 sizes kept (replan = FALSE): the planned type I error and power no longer hold exactly.",
            sizes)
  }
  strwrap(text, indent = 2, exdent = 2)
}

#' @rdname parashar_interim
#' @export
print.tarnwick_interim <- function(x, ...) {
  cat(format(x, ...), sep = "\n")
  invisible(x)
}

#' @rdname parashar_interim
#' @export
as.data.frame.tarnwick_interim <- function(x, row.names = NULL,
                                           optional = FALSE, ...) {
  table <- x$table
  if (!is.null(row.names)) row.names(table) <- row.names
  table
}
