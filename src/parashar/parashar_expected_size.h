// What a Parashar design's figures are made of besides the exported
// calculators, formed once for every computation that reports a design:
// the searches and Dparashar_oc.
#ifndef TARNWICK_PARASHAR_EXPECTED_SIZE_H
#define TARNWICK_PARASHAR_EXPECTED_SIZE_H

namespace tarnwick {

// PET, the chance under p0 that the trial ends after stage 1: subgroup 1 is
// decided at once (X11 >= r1), or it stops for futility (X11 <= r11 - 1, of
// chance s1) and subgroup 2 is decided at once either way (X21 >= r2s or
// X21 <= r21 - 1). From the distribution function F under p0:
//   below_r1 = F(r1 - 1; n11),    s1 = F(r11 - 1; n11),
//   below_r2s = F(r2s - 1; n21),  below_r21 = F(r21 - 1; n21),
// always in the same order of operations, so that every report of a design
// gives the same double.
double parashar_pet(double below_r1, double s1, double below_r2s, double below_r21);

}  // namespace tarnwick

#endif
