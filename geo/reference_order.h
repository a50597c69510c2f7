// The order in which the calibration's conversions consult the three reference points:
// by their distance from the point being converted, in whole units (metres on the ground,
// or pixels in the picture).
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>

#include "geo/int_conversion.h"

namespace vm {

// The first reference point (index 0..2) closer than one whole unit, or -1 when none is.
inline int FirstWithinOneUnit(const double distance[3]) {
  for (int i = 0; i < 3; ++i) {
    if (TruncateToInt32(distance[i]) == 0) return i;
  }
  return -1;
}

// Indices 0..2 nearest first by whole units; equal whole distances keep the point order. An
// insertion sort of the three indices in place: an index moves before another only when it is
// strictly nearer, so ties stay in order, and nothing is allocated.
inline std::array<int, 3> NearestFirst(const double distance[3]) {
  int64_t whole[3];
  for (int i = 0; i < 3; ++i) whole[i] = std::abs(int64_t{TruncateToInt32(distance[i])});
  std::array<int, 3> order{0, 1, 2};
  for (int i = 1; i < 3; ++i) {
    const int index = order[i];
    int at = i;
    for (; at > 0 && whole[index] < whole[order[at - 1]]; --at) order[at] = order[at - 1];
    order[at] = index;
  }
  return order;
}

}  // namespace vm
