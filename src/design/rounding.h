// The one rounding by which both families form their boundary ranges.
#ifndef TARNWICK_ROUNDING_H
#define TARNWICK_ROUNDING_H

#include <cstdint>

namespace tarnwick {

// A double rounded to the nearest integer, halves away from zero. Values
// that are not numbers give 0 and values beyond +-2^62 are held there, so
// that range ends formed from them stay ordinary integers.
std::int64_t round_half_away(double x);

}  // namespace tarnwick

#endif
