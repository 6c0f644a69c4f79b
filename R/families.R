# The design families, one entry each: what the searches, the scans, the
# design methods, *_oc(), *_inference() and the app need to know of a
# family, so that none of them branches on its name. The kinds of the
# settings (setting_kinds, below) follow from these entries. What else a
# third family takes is listed in the README ("How it is built").
#
# Each entry holds
#   name, prefix     the family's name, and the prefix of its functions and
#                    classes ("tarnwick_<prefix>_design" and so on)
#   run, oc, scenarios  the .C entry points of its search (rows with the
#                    stage-2 sizes and Nmax), of its figures and of its
#                    figures under scenarios of true rates
#   setting          the arguments of its search, in their order, that are
#                    settings (rates, sizes, boundaries; not EN, nthreads,
#                    progress, parts); `rates` those that go to the native
#                    search as doubles, `stage1` those that are also design
#                    integers fixed by the user (then passed as the native
#                    search's stage-1 integers, in this order)
#   integers         the design integers of the native rows, in their order
#   derived          the stage-2 sizes a design object adds to its integers
#   fields           the integer fields of a design object, in order
#   given            the design integers *_oc() and *_inference() take
#   stage2_sizes     n12, n22 and n22s of given integers (a named list)
#   with_totals      given integers with the totals that follow from their
#                    sizes, for a stage 1 run with other sizes (none for a
#                    family whose integers hold no totals)
#   replan           the search again of a design's checked `inputs` with the
#                    stage-1 sizes `stage1` (n11, n21) fixed, as interim()
#                    re-plans (with its progress shown when `progress`)
#   floors           for given integers: a total or final boundary that may
#                    not be below another (name = the one below which it may
#                    not be)
#   decides_at_stage1  whether a stage-1 outcome can declare a subgroup
#                    active (x11 >= r1, x21 >= r2s)
#   least_total      the smallest largest total any design of checked
#                    inputs can have: a search with a smaller nmax finds
#                    nothing, at once
#   pilots           the small searches that give a search in parts its
#                    starting bound, tried in turn (a function of nmax: a
#                    list of an nmax and limits on the integers each; empty
#                    for a family whose parts find their own bound)
#   decisions        the decision rules of a found design, as sentences
#                    (see decision_lines() in R/decisions.R)
#   no_design_advice what else to try when a search finds nothing (a
#                    function of the inputs), and
#   too_small        the lines that say why nothing fits, or NULL
#   optimal_scope    NULL, or what the minimax and optimal designs of a
#                    frontier are best among (a function of the inputs)
#   totals_line      the line of totals that print shows for given integers
#   highlights       the design columns of a frontier's print: one field, or
#                    two shown as "size/boundary"
#   app_columns      the design columns of the app's table
#   design, designs, oc_function, maker   its exported functions' names
families <- list(
  Parashar = list(
    name = "Parashar", prefix = "parashar",
    run = "Dparashar_run", oc = "Dparashar_oc",
    scenarios = "Dparashar_scenarios",
    setting = c("alpha", "beta", "p0", "p1", "p2", "nmax"),
    rates = c("alpha", "beta", "p0", "p1", "p2"),
    stage1 = character(),
    integers = c("r11", "r21", "n11", "n21", "r2s", "N2s", "r1", "r2", "N1",
                 "N2"),
    derived = c("n12", "n22", "n22s"),
    fields = c("r11", "r21", "n11", "n21", "r2s", "N2s", "r1", "r2", "N1",
               "N2", "n12", "n22", "n22s"),
    given = c("r11", "r21", "n11", "n21", "r2s", "N2s", "r1", "r2", "N1",
              "N2"),
    stage2_sizes = function(d) {
      list(n12 = d$N1 - d$n11, n22 = d$N2 - d$n21, n22s = d$N2s - d$n21)
    },
    with_totals = function(d) {
      d$N1 <- d$n11 + d$n12
      d$N2 <- d$n21 + d$n22
      d$N2s <- d$n21 + d$n22s
      d
    },
    replan = function(inputs, stage1, progress = FALSE) {
      # Limits that are not a list are left for the search to refuse.
      limits <- inputs$limits
      if (is.null(limits) || is.list(limits)) {
        limits <- utils::modifyList(as.list(limits), lapply(stage1, as.integer))
      }
      parashar_design(inputs$alpha, inputs$beta, inputs$p0, inputs$p1,
                      inputs$p2, inputs$nmax, EN = search_bound(inputs),
                      nthreads = inputs$nthreads, progress = progress,
                      limits = limits)
    },
    # A total is at least its stage-1 size, and a final boundary at least
    # its stage-1 boundary: x11 >= r1 stops the trial with subgroup 1
    # active and x11 < r11 stops subgroup 1, so r1 < r11 would count some
    # outcomes in both (and r2s < r21 likewise for subgroup 2), giving
    # probabilities above 1.
    floors = list(N1 = "n11", N2 = "n21", N2s = "n21", r1 = "r11",
                  r2s = "r21"),
    decides_at_stage1 = TRUE,
    least_total = function(inputs) 0L,
    # None: each part of a Parashar search runs its own share of the
    # search's smaller searches and takes its bound from the designs of that
    # share, which costs it a k-th of what a pilot in front of every part
    # costs (.05/.1/.2/.35/.35 at nmax 300, whose smaller nmax 150 has no
    # design, took 1.6 s of pilot for nothing before 6.5 s of the longer
    # of 2 parts; without it the parts take 4.1 s).
    pilots = function(nmax) list(),
    decisions = function(d) parashar_decisions(d),
    no_design_advice = function(inputs) character(),
    too_small = function(inputs) NULL,
    totals_line = list(label = "totals: ",
                       names = c("N1", "r1", "N2", "r2", "N2s", "r2s")),
    highlights = list(`n11/r11` = c("n11", "r11"), `n21/r21` = c("n21", "r21"),
                      `N1/r1` = c("N1", "r1"), `N2/r2` = c("N2", "r2"),
                      `N2s/r2s` = c("N2s", "r2s")),
    app_columns = c("n11", "r11", "n21", "r21", "N1", "r1", "N2", "r2", "N2s",
                    "r2s"),
    design = "parashar_design", designs = "parashar_designs",
    oc_function = "parashar_oc", maker = "parashar_design()"
  ),
  Jones = list(
    name = "Jones", prefix = "jones",
    run = "Djones_run", oc = "Djones_oc",
    scenarios = "Djones_scenarios",
    setting = c("alpha", "beta", "p0", "p1", "p2", "prop2", "nmax", "r11",
                "r21", "n11", "n21"),
    rates = c("alpha", "beta", "p0", "p1", "p2", "prop2"),
    stage1 = c("r11", "r21", "n11", "n21"),
    integers = c("n2both", "r1", "r2", "n22s", "r2s", "n11", "n21", "r11",
                 "r21"),
    derived = c("n12", "n22"),
    fields = c("n11", "n21", "r11", "r21", "n2both", "r1", "r2", "n22s",
               "r2s", "n12", "n22"),
    given = c("n11", "n21", "r11", "r21", "n12", "n22", "r1", "r2", "n22s",
              "r2s"),
    stage2_sizes = function(d) d[c("n12", "n22", "n22s")],
    with_totals = function(d) d,
    # A Jones search takes its stage 1 as its setting, not as limits.
    replan = function(inputs, stage1, progress = FALSE) {
      jones_design(inputs$alpha, inputs$beta, inputs$p0, inputs$p1, inputs$p2,
                   inputs$prop2, inputs$nmax, n11 = stage1$n11, n21 = stage1$n21,
                   r11 = inputs$r11, r21 = inputs$r21, EN = search_bound(inputs),
                   nthreads = inputs$nthreads, progress = progress,
                   limits = inputs$limits)
    },
    floors = list(),
    decides_at_stage1 = FALSE,
    least_total = function(inputs) {
      sum(c(inputs$n11, inputs$n21), na.rm = TRUE)
    },
    # A quarter of nmax first, which costs little; half when that has no
    # design.
    pilots = function(nmax) {
      lapply(unique(c(nmax %/% 4L, nmax %/% 2L)),
             function(m) list(nmax = m, limits = list()))
    },
    decisions = function(d) jones_decisions(d),
    no_design_advice = function(inputs) {
      c(if (inputs$prop2 %in% c(0, 1)) {
          sprintf("a prop2 between 0 and 1 (with prop2 = %s subgroup %d gets no stage-2 patients when both go on)",
                  format(inputs$prop2), if (inputs$prop2 == 0) 2L else 1L)
        },
        if (!anyNA(jones_stage1_of(inputs))) {
          "other stage-1 sizes and boundaries (n11, n21, r11, r21)"
        } else if (!all(is.na(jones_stage1_of(inputs)))) {
          "leaving more of the stage 1 (n11, n21, r11, r21) to the search"
        })
    },
    too_small = function(inputs) {
      given <- function(name) !is.na(inputs[[name]])
      c(if (given("n11") && given("n21") && inputs$nmax < inputs$n11 + inputs$n21) {
          sprintf(
            "nmax = %d is below the stage-1 total n11 + n21 = %d, so no design fits: raise nmax or choose a smaller stage 1.",
            inputs$nmax, inputs$n11 + inputs$n21)
        },
        if (given("r11") && given("n11") && inputs$r11 > inputs$n11) {
          sprintf(
            "r11 = %d is above n11 = %d, a boundary no count can reach: subgroup 1 never goes on, so it is never declared active and no design has the power asked for.",
            inputs$r11, inputs$n11)
        },
        if (given("r21") && given("n21") && inputs$r21 > inputs$n21) {
          sprintf(
            "r21 = %d is above n21 = %d, a boundary no count can reach: subgroup 2 never goes on alone.",
            inputs$r21, inputs$n21)
        })
    },
    # Only when a stage-1 integer was given: over a searched stage 1 the
    # minimax and optimal designs are those of every stage 1.
    optimal_scope = function(inputs) {
      given <- jones_stage1_of(inputs)
      given <- given[!is.na(given)]
      if (!length(given)) return(NULL)
      sprintf("Minimax and optimal among the designs with the stage 1 given (%s); another stage 1 may do better: leave it out to search it.",
              paste(sprintf("%s = %d", names(given), given), collapse = ", "))
    },
    stage1_text = function(inputs) jones_stage1_text(inputs),
    totals_line = list(label = "stage 2:",
                       names = c("n12", "r1", "n22", "r2", "n22s", "r2s")),
    highlights = list(n2both = "n2both", r1 = "r1", r2 = "r2", n22s = "n22s",
                      r2s = "r2s"),
    app_columns = c("n11", "n21", "r11", "r21", "n2both", "r1", "r2", "n22s",
                    "r2s", "n12", "n22"),
    design = "jones_design", designs = "jones_designs",
    oc_function = "jones_oc", maker = "jones_design()"
  )
)

# How each setting of a search is checked and kept (check_setting()), as
# the families' entries give it, so that a family with a setting of a new
# name needs no entry elsewhere: the risks `alpha` and `beta` in (0, 1) and
# a family's other `rates` in [0, 1], kept as given; its other settings,
# sizes and boundaries, whole numbers up to what the searches serve, kept as
# integers; the bound `EN` NULL or a number > 0, kept as NA (none) or a
# double.
setting_kinds <- local({
  setting <- unique(unlist(lapply(families, `[[`, "setting")))
  rates <- unique(unlist(lapply(families, `[[`, "rates")))
  kinds <- ifelse(setting %in% c("alpha", "beta"), "open",
                  ifelse(setting %in% rates, "rate", "served"))
  c(structure(kinds, names = setting), EN = "bound")
})

# The bound on EN of a design's checked inputs as a search takes it: NULL
# for none.
search_bound <- function(inputs) if (is.na(inputs$EN)) NULL else inputs$EN

# The entry of a family, by its name (NULL for no family's name).
family_of <- function(name) {
  if (is.character(name) && length(name) == 1L && !is.na(name)) families[[name]]
}

# The entry of the family whose class an object has (a design, a frontier,
# a scan: "tarnwick_<prefix>_..."), or NULL.
family_of_object <- function(x, what) {
  for (f in families) {
    if (inherits(x, paste0("tarnwick_", f$prefix, what))) return(f)
  }
  NULL
}

# The class of a family's objects of kind `what` ("design", "frontier",
# "scan", "oc", "inference"), before the kind's own class.
family_class <- function(family, what) {
  c(paste0("tarnwick_", family$prefix, if (what != "design") paste0("_", what)),
    paste0("tarnwick_", what))
}
