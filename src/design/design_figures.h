// One given design in the vocabulary both families' operating
// characteristics share, and its figures. The frame does not read them;
// they are in the design layer because both families use them and neither
// may include the other.
#ifndef TARNWICK_DESIGN_FIGURES_H
#define TARNWICK_DESIGN_FIGURES_H

#include <initializer_list>

namespace tarnwick {

// The stage-1 sizes and boundaries, the stage-2 sizes and final boundaries
// when both subgroups go on (n12, r1; n22, r2) and when subgroup 2 goes on
// alone (n22s, r2s).
struct StageDesign {
  int n11, n21, r11, r21;
  int n12, n22, r1, r2;
  int n22s, r2s;
};

// False when a count or boundary is negative: it would reach the
// calculators near 2^32 and sum for minutes, and it describes no design.
inline bool describes_design(const StageDesign& d) {
  for (int count : {d.n11, d.n21, d.r11, d.r21, d.n12, d.n22, d.r1, d.r2, d.n22s, d.r2s})
    if (count < 0) return false;
  return true;
}

// The type I error under p0, the power and its two parts (subgroup 1 under
// p1, subgroup 2 under p2), PET and EN under p0, and the probabilities under
// p0 that both subgroups, or subgroup 2 alone, go on to stage 2.
struct DesignFigures {
  double typeI_error;
  double power;
  double power1;
  double power2;
  double PET;
  double EN;
  double prob_both;
  double prob_alone;
};

}  // namespace tarnwick

#endif
