// The order in which the calibration's conversions consult the three reference points:
// by their distance from the point being converted, in whole units (metres on the ground,
// or pixels in the picture).
#pragma once

#include <algorithm>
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

// Indices 0..2 nearest first by whole units; equal whole distances keep the point order.
inline std::array<int, 3> NearestFirst(const double distance[3]) {
  int64_t whole[3];
  for (int i = 0; i < 3; ++i) whole[i] = std::abs(int64_t{TruncateToInt32(distance[i])});
  std::array<int, 3> order{0, 1, 2};
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return whole[a] < whole[b]; });
  return order;
}

}  // namespace vm
