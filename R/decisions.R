# The decision rules of a found design as complete sentences, one item per
# branch, with the design's numbers: the text a protocol's decision section
# can take as it is. Each family's entry of the family table points to its
# function here; the counts of each branch come from stage1_ranges()
# (trial-paths.R), as the interim's and the analysis's branches do.
#
# What the sentences claim follows the figures of the design: a subgroup is
# declared active on its own responses only (subgroup 1's decision never
# looks at subgroup 2's counts, and subgroup 2's when both go on looks only
# at its own total), so a claim names one subgroup and no other. When
# subgroup 1 is declared active after stage 1 (Parashar), subgroup 2's
# stage-1 responses decide nothing and it is not declared active.

# "x11 >= 2", "x11 <= 1", "2 <= x11 <= 4", "x11 = 2" for the counts lo..hi
# of `x` out of `n`; NULL when no count lies in the range.
count_range <- function(x, lo, hi, n) {
  lo <- max(lo, 0L)
  hi <- min(hi, n)
  if (lo > hi) return(NULL)
  if (lo == hi) return(sprintf("%s = %d", x, lo))
  if (hi == n && lo == 0L) return(sprintf("whatever %s", x))
  if (hi == n) return(sprintf("%s >= %d", x, lo))
  if (lo == 0L) return(sprintf("%s <= %d", x, hi))
  sprintf("%d <= %s <= %d", lo, x, hi)
}

# "If <condition> (<rule>), <text>" when some count meets the condition;
# otherwise what says that the branch cannot happen (`never`, or nothing).
branch <- function(condition, rule, text, never = NULL) {
  if (is.null(condition)) return(never)
  if (startsWith(condition, "whatever ")) {
    return(sprintf("Whatever %s (%s always holds), %s",
                   sub("^whatever ", "", condition), rule, text))
  }
  sprintf("If %s (%s), %s", condition, rule, text)
}

both_judged <- function(r1, r2) {
  sprintf(paste(
    "Subgroup 1 is declared active if its responses over both stages reach",
    "r1 = %d, and subgroup 2 if its responses over both stages reach r2 = %d;",
    "each is judged on its own responses, so both, either or neither may be",
    "declared active."), r1, r2)
}

# "1 patient", "4 patients".
patients <- function(n) sprintf("%d patient%s", n, if (n == 1L) "" else "s")

# The opening sentence of both families' rules.
stage1_sentence <- function(d) {
  sprintf(
    "Stage 1 treats n11 = %s of subgroup 1 and n21 = %d of subgroup 2; x11 and x21 are their responses.",
    patients(d$n11), d$n21)
}

neither <- "the trial stops and neither subgroup is declared active."
stops1 <- "subgroup 1 stops and is not declared active, and subgroup 2 is judged on its own:"

# The counts of a branch (a range of stage1_ranges()) as count_range()
# writes them.
range_text <- function(x, range, n) count_range(x, range[1L], range[2L], n)

parashar_decisions <- function(d) {
  stage1 <- stage1_sentence(d)
  ranges <- stage1_ranges("Parashar", d)
  early1 <- branch(
    range_text("x11", ranges$x11$early, d$n11), "x11 >= r1",
    "the trial stops and subgroup 1 is declared active. Nothing is concluded about subgroup 2: its responses are not judged, and it is not declared active.",
    never = sprintf("Subgroup 1 cannot be declared active after stage 1: r1 = %d is above its n11 = %s.",
                    d$r1, patients(d$n11)))
  both <- branch(
    range_text("x11", ranges$x11$both, d$n11), "r11 <= x11 < r1",
    sprintf("both subgroups go on, whatever x21: stage 2 treats n12 = %d more of subgroup 1 and n22 = %d more of subgroup 2 (N1 = %d and N2 = %d in all). %s",
            d$n12, d$n22, d$N1, d$N2, both_judged(d$r1, d$r2)))
  fails1 <- range_text("x11", ranges$x11$stopped, d$n11)
  alone <- if (!is.null(fails1)) {
    c(branch(fails1, "x11 < r11", stops1),
      branch(range_text("x21", ranges$x21$active, d$n21), "x21 >= r2s",
             "the trial stops and subgroup 2 is declared active."),
      branch(range_text("x21", ranges$x21$alone, d$n21), "r21 <= x21 < r2s",
             sprintf("subgroup 2 goes on alone: stage 2 treats n22s = %d more of its patients (N2s = %d in all), and it is declared active if its responses over both stages reach r2s = %d.",
                     d$n22s, d$N2s, d$r2s)),
      branch(range_text("x21", ranges$x21$stops, d$n21), "x21 < r21", neither))
  }
  list(stage1 = stage1, branches = c(early1, both), sub = alone)
}

jones_decisions <- function(d) {
  stage1 <- stage1_sentence(d)
  ranges <- stage1_ranges("Jones", d)
  both <- branch(
    range_text("x11", ranges$x11$both, d$n11), "x11 >= r11",
    sprintf("both subgroups go on, whatever x21: stage 2 treats n12 = %d more of subgroup 1 and n22 = %d more of subgroup 2. %s",
            d$n12, d$n22, both_judged(d$r1, d$r2)),
    never = sprintf("Both subgroups never go on: r11 = %d is above subgroup 1's n11 = %s, so subgroup 1 cannot be declared active.",
                    d$r11, patients(d$n11)))
  fails1 <- range_text("x11", ranges$x11$stopped, d$n11)
  alone <- if (!is.null(fails1)) {
    c(branch(fails1, "x11 < r11", stops1),
      branch(range_text("x21", ranges$x21$alone, d$n21), "x21 >= r21",
             sprintf("subgroup 2 goes on alone: stage 2 treats n22s = %d more of its patients, and it is declared active if its responses over both stages reach r2s = %d.",
                     d$n22s, d$r2s)),
      branch(range_text("x21", ranges$x21$stops, d$n21), "x21 < r21", neither))
  }
  list(stage1 = stage1, branches = both, sub = alone)
}

# The lines of the decision rules of design `x`, wrapped to `width`:
# the stage-1 sentence, then one item per branch ("- "), the cases of
# subgroup 2 after subgroup 1 stops indented below their item, and a last
# sentence on what a claim covers.
decision_lines <- function(x, width = 72L, indent = 0L,
                           labels = subgroup_labels(x)) {
  # The subgroups by their names, before the text is wrapped.
  parts <- lapply(family_of(x$family)$decisions(x), relabel, labels = labels)
  pad <- strrep(" ", indent)
  # "r2s = 3" and "x11 >= 2" stay on one line: their blanks are held by a
  # character that is no blank (the text has no "~") while it is wrapped.
  hold <- "~"
  wrap <- function(text, ...) {
    text <- gsub("([[:alnum:])]) (=|>=|<=|<) ([[:alnum:](])",
                 paste0("\\1", hold, "\\2", hold, "\\3"), text)
    text <- gsub("([[:alnum:])]) (=|>=|<=|<) ([[:alnum:](])",
                 paste0("\\1", hold, "\\2", hold, "\\3"), text)
    gsub(hold, " ", strwrap(text, width = width - indent, ...), fixed = TRUE)
  }
  item <- function(text, level) {
    lead <- strrep("  ", level)
    wrap(text, initial = paste0(lead, "- "), exdent = 2L * level + 2L)
  }
  lines <- c(
    wrap(parts$stage1),
    unlist(lapply(parts$branches, item, level = 0L)),
    if (length(parts$sub)) c(item(parts$sub[1L], 0L),
                             unlist(lapply(parts$sub[-1L], item, level = 1L))),
    wrap(paste(
      "A claim is about the subgroup it names alone and rests on that",
      "subgroup's responses only.")))
  paste0(pad, lines)
}
