// The strong familywise error of a two-subgroup design: the largest
// probability, over every pair of true rates (theta1, theta2) in [0, 1]^2,
// of declaring active a subgroup whose rate is at most p0. Both families
// reduce to the same arithmetic on subgroup 1's paths, which lives here
// below both families: it is binomial arithmetic on one subgroup's paths.
//
// The reduction. Each subgroup's claims are monotone in its own responses,
// so in each region of true and false nulls the largest error lies at that
// region's null rates = p0. Subgroup 2's claim is A(theta2) = P(X21 + X22 >=
// r2) when both go on and B(theta2) (its own two-stage path) when it goes on
// alone; at theta2 = p0 they are the constants A0 and B0. Subgroup 1's path
// at rate a decides which applies, so what remains is one maximum in a:
//   a >= p0 (only H02 true):  g(a) = P(both go on | a) A0 + P(alone | a) B0,
//   a <= p0 (both true):      h(a) = P(1 active | a)
//                                    + P(both go on, 1 not active | a) A0
//                                    + P(alone | a) B0,
// and the region where only H01 holds gives P(1 active | a <= p0), which
// never exceeds h(p0).
#ifndef TARNWICK_STRONG_ERROR_H
#define TARNWICK_STRONG_ERROR_H

namespace tarnwick {

// Subgroup 1's rules in both families: X11 <= r11 - 1 sends subgroup 2 on
// alone; X11 >= stop declares subgroup 1 active at stage 1 and ends the
// trial (Parashar: stop = r1; Jones has no such stop, stop = n11 + 1);
// otherwise both go on and subgroup 1 is declared active when X11 + X12 >=
// r1.
struct Subgroup1Rules {
  unsigned int n11, n12, r11, r1, stop;
};

// The strong familywise error and subgroup 1's rate where it is reached
// (subgroup 2 at p0 there).
struct StrongError {
  double value;
  double at;
};

// `claim_both` and `claim_alone` are A0 and B0, formed as the family's
// calculators form them; h(p0) is then summed as the calculators sum the
// type I error, to the same double, and is the value reported (at p0) when
// nothing beats it. Exact to about 1e-13. May throw the dependency's
// exceptions.
StrongError strong_error(const Subgroup1Rules& rules, double claim_both,
                         double claim_alone, double p0);

}  // namespace tarnwick

#endif
