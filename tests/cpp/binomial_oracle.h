// Reference probabilities for the tests, computed by full enumeration of
// trial outcomes with a binomial mass of the tests' own (exact coefficients,
// long double), so that no expected value comes from the library or from
// Scythe. Meant for small counts only.
#ifndef TARNWICK_TESTS_BINOMIAL_ORACLE_H
#define TARNWICK_TESTS_BINOMIAL_ORACLE_H

#include <algorithm>
#include <cmath>

namespace oracle {

using real = long double;

// P(X = x) for X ~ Binomial(n, p).
inline real mass(long long x, long long n, real p) {
  if (x < 0 || x > n) return 0;
  const long long k = std::min(x, n - x);
  real coefficient = 1;  // C(n, k), exact while it fits the 64-bit mantissa
  for (long long j = 1; j <= k; ++j) coefficient = coefficient * (n - k + j) / j;
  return coefficient * std::pow(p, static_cast<real>(x)) *
         std::pow(1 - p, static_cast<real>(n - x));
}

// P(event(x)) for X ~ Binomial(n, p).
template <class Event>
real prob(long long n, real p, Event event) {
  real sum = 0;
  for (long long x = 0; x <= n; ++x)
    if (event(x)) sum += mass(x, n, p);
  return sum;
}

// P(event(a, b)) for independent A ~ Binomial(na, p), B ~ Binomial(nb, p).
template <class Event>
real prob2(long long na, long long nb, real p, Event event) {
  real sum = 0;
  for (long long a = 0; a <= na; ++a)
    for (long long b = 0; b <= nb; ++b)
      if (event(a, b)) sum += mass(a, na, p) * mass(b, nb, p);
  return sum;
}

inline real at_most(long long x, long long n, real p) {
  return prob(n, p, [=](long long k) { return k <= x; });
}
inline real at_least(long long t, long long n, real p) {
  return prob(n, p, [=](long long k) { return k >= t; });
}

// Both stages of one subgroup in a Jones design: stage 1 reaches ra and the
// total reaches s; stage 1 alone never ends the subgroup.
inline real jones_pass(long long na, long long nb, long long ra, long long s,
                       real p) {
  return prob2(na, nb, p,
               [=](long long a, long long b) { return a >= ra && a + b >= s; });
}

// The same in a Parashar design, where s responses at stage 1 already pass.
inline real parashar_pass(long long na, long long nb, long long ra, long long s,
                          real p) {
  return prob2(na, nb, p, [=](long long a, long long b) {
    return a >= s || (a >= ra && a + b >= s);
  });
}

// Subgroup 1 passes stage 1 and ends below r1 after stage 2.
inline real passes_then_below(long long n11, long long n12, long long r11,
                              long long r1, real p) {
  return prob2(n11, n12, p, [=](long long a, long long b) {
    return a >= r11 && a + b <= r1 - 1;
  });
}

// Operating characteristics of one design, recomputed from its integers.
struct DesignFigures {
  real typeI_error;
  real power;
  real EN;
  real PET;
};

// A Jones design: stage-1 choice plus the searched integers.
inline DesignFigures jones_design(real p0, real p1, real p2, long long n11,
                                  long long n21, long long r11, long long r21,
                                  long long n12, long long n22, long long r1,
                                  long long r2, long long n22s, long long r2s) {
  const long long S = n11 + n21;
  const real sub1_fails = at_most(r11 - 1, n11, p0);
  const real PET = sub1_fails * at_most(r21 - 1, n21, p0);
  const real EN1 = at_least(r11, n11, p0);
  const real EN2 = sub1_fails * at_least(r21, n21, p0);
  const real A = passes_then_below(n11, n12, r11, r1, p0);
  auto both_sub2 = [&](real p) {
    return prob2(n21, n22, p, [=](long long a, long long b) { return a + b >= r2; });
  };
  auto R3 = [&](real p) { return sub1_fails * jones_pass(n21, n22s, r21, r2s, p); };
  DesignFigures f;
  f.typeI_error = jones_pass(n11, n12, r11, r1, p0) + A * both_sub2(p0) + R3(p0);
  f.power = std::min(jones_pass(n11, n12, r11, r1, p1), A * both_sub2(p2) + R3(p2));
  f.EN = S * PET + (S + n12 + n22) * EN1 + (S + n22s) * EN2;
  f.PET = PET;
  return f;
}

// A Parashar design from its ten integers, given as the totals of Dparashar.
inline DesignFigures parashar_design(real p0, real p1, real p2, long long r11,
                                     long long r21, long long n11,
                                     long long n21, long long r2s,
                                     long long N2s, long long r1, long long r2,
                                     long long N1, long long N2) {
  const long long n12 = N1 - n11, n22 = N2 - n21, n22s = N2s - n21;
  const real s1 = at_most(r11 - 1, n11, p0);
  const real A = passes_then_below(n11, n12, r11, r1, p0);
  auto R2 = [&](real p) { return A * at_least(r2, N2, p); };
  auto R3 = [&](real p) { return s1 * parashar_pass(n21, n22s, r21, r2s, p); };
  const real EN1 = prob(n11, p0, [=](long long x) { return x >= r11 && x < r1; });
  const real EN2 = prob(n21, p0, [=](long long x) { return x >= r21 && x < r2s; });
  DesignFigures f;
  f.typeI_error = parashar_pass(n11, n12, r11, r1, p0) + R2(p0) + R3(p0);
  f.power = std::min(parashar_pass(n11, n12, r11, r1, p1), R2(p2) + R3(p2));
  f.EN = (n11 + n21) + (n12 + n22) * EN1 + s1 * n22s * EN2;
  f.PET = at_least(r1, n11, p0) +
          s1 * (at_least(r2s, n21, p0) + at_most(r21 - 1, n21, p0));
  return f;
}

}  // namespace oracle

#endif
