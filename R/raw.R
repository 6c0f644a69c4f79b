# Direct calls of the two .C entry points. Arguments are passed as given; the
# searches validate nothing. Each returns the entry point's vectors as a named
# list.

djones_raw <- function(alpha, beta, p0, p1, p2, prop2, nmax, r11, r21, n11,
                       n21, EN = 0, nthreads = 1L, NAOK = FALSE) {
  .C("Djones",
     alpha = as.double(alpha), beta = as.double(beta), p0 = as.double(p0),
     p1 = as.double(p1), p2 = as.double(p2), prop2 = as.double(prop2),
     nmax = as.integer(nmax), r11 = as.integer(r11), r21 = as.integer(r21),
     n11 = as.integer(n11), n21 = as.integer(n21),
     n2both = 0L, r1 = 0L, r2 = 0L, n22s = 0L, r2s = 0L,
     typeI_error = 0, power = 0, PET = 0, EN = as.double(EN),
     nthreads = as.integer(nthreads),
     NAOK = NAOK, PACKAGE = "tarnwick")
}

dparashar_raw <- function(alpha, beta, p0, p1, p2, nmax, EN = 0,
                          nthreads = 1L, NAOK = FALSE) {
  .C("Dparashar",
     alpha = as.double(alpha), beta = as.double(beta), p0 = as.double(p0),
     p1 = as.double(p1), p2 = as.double(p2), nmax = as.integer(nmax),
     r11 = 0L, r21 = 0L, n11 = 0L, n21 = 0L, r2s = 0L, N2s = 0L, r1 = 0L,
     r2 = 0L, N1 = 0L, N2 = 0L,
     typeI_error = 0, power = 0, PET = 0, EN = as.double(EN),
     nthreads = as.integer(nthreads),
     NAOK = NAOK, PACKAGE = "tarnwick")
}
