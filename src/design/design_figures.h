// One given design in the vocabulary both families' operating
// characteristics share, and its figures. The frame does not read them;
// they are in the design layer because both families use them and neither
// may include the other.
#ifndef TARNWICK_DESIGN_FIGURES_H
#define TARNWICK_DESIGN_FIGURES_H

#include <algorithm>
#include <cstdint>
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

// Counts and boundaries go to the calculators as unsigned 32-bit values,
// reduced modulo 2^32 as an int would be.
inline unsigned int u32(std::int64_t v) { return static_cast<unsigned int>(v); }

// The integers of a StageDesign as the calculators take them.
struct CalculatorCounts {
  unsigned int n11, n21, r11, r21;
  unsigned int n12, n22, r1, r2;
  unsigned int n22s, r2s;

  explicit CalculatorCounts(const StageDesign& d)
      : n11(u32(d.n11)), n21(u32(d.n21)), r11(u32(d.r11)), r21(u32(d.r21)),
        n12(u32(d.n12)), n22(u32(d.n22)), r1(u32(d.r1)), r2(u32(d.r2)),
        n22s(u32(d.n22s)), r2s(u32(d.r2s)) {}

  // Subgroup 2's total over both stages, wrapping as an unsigned 32-bit
  // sum as R2_calc_jones forms it (an R caller keeps it within an int).
  unsigned int N2() const { return n21 + n22; }
};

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

// Sets the type I error and the power of `f` from a design's three
// rejection probabilities, each a pair as the calculators return it
// ((0) under p0, (1) under the alternative).
template <class Pair>
void set_error_and_power(DesignFigures& f, const Pair& R1, const Pair& R2, const Pair& R3) {
  f.typeI_error = R1(0) + R2(0) + R3(0);
  f.power1 = R1(1);
  f.power2 = R2(1) + R3(1);
  f.power = std::min(R1(1), R2(1) + R3(1));
}

}  // namespace tarnwick

#endif
