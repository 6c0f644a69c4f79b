// The vocabulary of a design that the frame and both families share: a
// design's integers and figures as a search keeps them, a range of
// boundaries or sizes (each end formed by round_half_away()), and the
// bounds a caller puts on a design's integers.
#ifndef TARNWICK_DESIGN_RECORD_H
#define TARNWICK_DESIGN_RECORD_H

#include <algorithm>
#include <cstdint>

#include "rounding.h"

namespace tarnwick {

// One design as a search keeps it: its integers, laid out by its family,
// the stage-2 sizes and largest total that follow from them, and its
// figures. Plain ints and doubles without padding, so that two records
// compare byte for byte.
struct DesignRecord {
  int ints[10];
  // The stage-2 sizes: subgroup 1 and subgroup 2 when both go on, and
  // subgroup 2 when it goes on alone.
  int n12;
  int n22;
  int n22s;
  // The larger of the design's two possible totals (the frontier's size).
  int Nmax;
  double typeI_error;
  double power;
  double PET;
  double EN;
};

// An inclusive range of boundaries (or sizes) a search tries; empty when
// first > last.
struct BoundaryRange {
  std::int64_t first;
  std::int64_t last;
  bool empty() const { return first > last; }
};

// The bounds a caller puts on the integers of the designs a search may
// keep, one pair lo .. hi per place of a DesignRecord: ints[0 .. 9], then
// n12, n22, n22s and Nmax. A search visits only the candidates within
// every bound, in its usual order, and keeps what it would keep if it met
// no others; every place is open unless set.
struct DesignLimits {
  static constexpr int kPlaces = 14;
  static constexpr int n12_place = 10, n22_place = 11, n22s_place = 12, Nmax_place = 13;
  // The former name of Nmax_place, for code not yet moved to it.
  static constexpr int nmax_place = Nmax_place;
  static constexpr std::int64_t kOpenLow = -(std::int64_t{1} << 62);
  static constexpr std::int64_t kOpenHigh = std::int64_t{1} << 62;
  std::int64_t lo[kPlaces];
  std::int64_t hi[kPlaces];

  DesignLimits() {
    for (int k = 0; k < kPlaces; ++k) {
      lo[k] = kOpenLow;
      hi[k] = kOpenHigh;
    }
  }
  bool holds(int place, std::int64_t value) const {
    return value >= lo[place] && value <= hi[place];
  }
  // `range` cut to the bounds of `place`.
  BoundaryRange clamp(int place, BoundaryRange range) const {
    return {std::max(range.first, lo[place]), std::min(range.last, hi[place])};
  }
  // The same for a place whose value is `offset` plus the loop's value
  // (N1 = n11 + n12 bounds n12 by lo - n11 .. hi - n11).
  BoundaryRange clamp(int place, BoundaryRange range, std::int64_t offset) const {
    return {std::max(range.first, lo[place] - offset),
            std::min(range.last, hi[place] - offset)};
  }
  // Whether every integer of `d` and its Nmax lies within its bounds.
  bool admits(const DesignRecord& d) const {
    const std::int64_t values[kPlaces] = {d.ints[0], d.ints[1], d.ints[2], d.ints[3],
                                          d.ints[4], d.ints[5], d.ints[6], d.ints[7],
                                          d.ints[8], d.ints[9], d.n12,     d.n22,
                                          d.n22s,    d.Nmax};
    for (int k = 0; k < kPlaces; ++k)
      if (!holds(k, values[k])) return false;
    return true;
  }
};

}  // namespace tarnwick

#endif
