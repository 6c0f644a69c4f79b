# The R session that tools/valgrind.sh runs under memcheck: both searches,
# on one thread and on several, the fast and the literal one, both ways a
# search can fail, and the figures of the designs found. Small settings:
# memcheck runs code some fifty times slower.
library(tarnwick)

ok <- function(what, cond) {
  cat(sprintf("valgrind session: %-55s %s\n", what, if (isTRUE(cond)) "ok" else "WRONG"))
  if (!isTRUE(cond)) quit(status = 1)
}

# The fast searches, through the user functions.
for (threads in c(1, 4)) {
  j <- jones_design(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                    prop2 = 0.5, nmax = 60, r11 = 2, r21 = 2, n11 = 15,
                    n21 = 15, nthreads = threads)
  ok(sprintf("Jones search, %d thread(s), found", threads), j$found)
  p <- parashar_design(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                       nmax = 40, nthreads = threads)
  if (threads == 1) first <- p
  ok(sprintf("Parashar search, %d thread(s), found", threads), p$found)
  ok("Jones figures agree with jones_oc()",
     isTRUE(all.equal(jones_oc(j)$EN, j$EN)))
  ok("Parashar figures agree with parashar_oc()",
     isTRUE(all.equal(parashar_oc(p)$EN, p$EN)))
  invisible(capture.output(print(j), print(summary(p))))
}

# The literal searches: a rate that is not a number takes them.
j <- .C("Djones", 0.1, 0.2, 0.1, 0.3, NaN, 0.5, 30L, 1L, 1L, 8L, 8L,
        n2both = -1L, -1L, -1L, -1L, -1L, 0, 0, 0, EN = 0, 2L, NAOK = TRUE,
        PACKAGE = "tarnwick")
ok("literal Jones search with p2 = NaN returns", is.list(j))
p <- .C("Dparashar", 0.1, 0.2, NaN, 0.3, 0.3, 8L, r11 = -1L, -1L, -1L, -1L,
        -1L, -1L, -1L, -1L, -1L, -1L, 0, 0, 0, EN = 0, 2L, NAOK = TRUE,
        PACKAGE = "tarnwick")
ok("literal Parashar search with p0 = NaN returns", is.list(p))

# Both error paths: a rate outside [0, 1] found before the search starts
# (the Jones stage quantities) and inside it, on several threads.
fails <- function(expr) {
  printed <- capture.output(
    err <- tryCatch({ expr; "returned" }, error = conditionMessage))
  length(printed) == 1 && grepl("^SCYTHE_INVALID ARGUMENT", printed) &&
    identical(err, "Aborting Scythe C++ execution")
}
ok("Jones p0 = 1.5 fails before the search, one report",
   fails(tarnwick:::djones_raw(0.1, 0.2, 1.5, 0.3, 0.3, 0.5, 40, 1, 1, 8, 8,
                               nthreads = 4L)))
ok("Jones p1 = 1.5 fails inside the search, one report",
   fails(tarnwick:::djones_raw(0.1, 0.2, 0.1, 1.5, 0.3, 0.5, 40, 1, 1, 8, 8,
                               nthreads = 4L)))
ok("Parashar p1 = 1.5 fails inside the search, one report",
   fails(tarnwick:::dparashar_raw(0.1, 0.2, 0.1, 1.5, 0.3, 20, nthreads = 4L)))
ok("Parashar p2 = 1.5 fails inside the search, one thread",
   fails(tarnwick:::dparashar_raw(0.1, 0.2, 0.1, 0.3, 1.5, 20, nthreads = 1L)))
ok("a bad argument is refused in R",
   inherits(tryCatch(parashar_design(0.1, 0.2, 0.1, 0.3, 1.5, 20),
                     error = identity), "tarnwick_bad_argument"))

# The session goes on: the same search gives the same design again.
again <- parashar_design(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3,
                         p2 = 0.3, nmax = 40, nthreads = 1)
ok("the search after the failures repeats its result", identical(again, first))
cat("valgrind session: done\n")
