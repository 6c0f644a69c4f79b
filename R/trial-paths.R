# The paths a trial can take after stage 1, written once: the names of the
# branches, the stage-1 counts that lead to each, and for an observed
# (x11, x21) the branch, what stage 1 decided for each subgroup and the
# stage 2 each then has. The decision rules (decisions.R), the interim
# (interim.R) and the analysis (inference.R) all read them from here.

# The three branches stage 1 can choose, by the name results carry.
branch_names <- c(early = "subgroup 1 active at stage 1",
                  both = "both go on",
                  stopped = "subgroup 1 stopped")

# The stage-1 counts of each branch as ranges c(lo, hi) (possibly empty,
# lo > hi, or reaching past the stage size), NULL where the family has no
# such branch: `x11` by branch; `x21`, when subgroup 1 stopped, by what
# subgroup 2's own stage 1 decides (active at once, going on alone,
# stopping).
stage1_ranges <- function(family, d) {
  # Whether stage 1 can declare a subgroup active (x11 >= r1, x21 >= r2s).
  early <- family_of(family)$decides_at_stage1
  list(
    x11 = list(early = if (early) c(d$r1, d$n11),
               both = c(d$r11, if (early) d$r1 - 1L else d$n11),
               stopped = c(0L, d$r11 - 1L)),
    x21 = list(active = if (early) c(d$r2s, d$n21),
               alone = c(d$r21, if (early) d$r2s - 1L else d$n21),
               stops = c(0L, d$r21 - 1L)))
}

in_range <- function(x, range) !is.null(range) && x >= range[1L] && x <= range[2L]

# The course stage 1 set for counts x11 and x21 of a design `d` of
# `family` (a name): `branch`, `why` (the sentence), `stage2` (the names
# of the stage-2 counts it has), and per subgroup `decision` ("active",
# "goes on", "stops" or "no claim"), `size` and `boundary` (the names of
# the stage-2 size and final boundary of a subgroup that goes on, else NA).
trial_course <- function(family, d, x11, x21) {
  ranges <- stage1_ranges(family, d)
  early <- family_of(family)$decides_at_stage1
  settled <- function(first, second) {
    list(decision = c(first, second), size = c(NA, NA), boundary = c(NA, NA))
  }
  if (in_range(x11, ranges$x11$early)) {
    return(c(list(branch = branch_names[["early"]], stage2 = character(),
                  why = sprintf("x11 = %d reaches r1 = %d: the trial stopped after stage 1 with subgroup 1 active",
                                x11, d$r1)),
             settled("active", "no claim")))
  }
  if (x11 >= d$r11) {
    why <- if (early) {
      sprintf("r11 = %d <= x11 = %d < r1 = %d: both subgroups went on",
              d$r11, x11, d$r1)
    } else {
      sprintf("x11 = %d reaches r11 = %d: both subgroups went on", x11, d$r11)
    }
    return(list(branch = branch_names[["both"]], stage2 = c("x12", "x22"),
                why = why, decision = c("goes on", "goes on"),
                size = c("n12", "n22"), boundary = c("r1", "r2")))
  }
  stopped <- sprintf("x11 = %d < r11 = %d: subgroup 1 stopped after stage 1",
                     x11, d$r11)
  course <- function(why, stage2, decided) {
    c(list(branch = branch_names[["stopped"]], stage2 = stage2, why = why), decided)
  }
  if (in_range(x21, ranges$x21$alone)) {
    return(course(
      sprintf("%s and %s: subgroup 2 went on alone", stopped,
              if (early) sprintf("r21 = %d <= x21 = %d < r2s = %d", d$r21, x21, d$r2s)
              else sprintf("x21 = %d reaches r21 = %d", x21, d$r21)),
      "x22s", list(decision = c("stops", "goes on"), size = c(NA, "n22s"),
                   boundary = c(NA, "r2s"))))
  }
  if (in_range(x21, ranges$x21$active)) {
    return(course(
      sprintf("%s and x21 = %d reaches r2s = %d: subgroup 2 was declared active after stage 1",
              stopped, x21, d$r2s), character(), settled("stops", "active")))
  }
  course(sprintf("%s and x21 = %d < r21 = %d: the trial stopped after stage 1",
                 stopped, x21, d$r21), character(), settled("stops", "stops"))
}
