// Conversions from floating point to 32-bit integers that are defined for every input.
//
// The geodesy and the calibration compare values at a fixed resolution by truncating them
// (degrees x 100000, radians x 10000000, pixels x 1000) and round pixels by adding 0.5 and
// truncating toward zero. A plain static_cast is undefined for NaN and for values outside the
// int32 range, which a far-away position or a broken calibration can produce, so every such
// conversion goes through these helpers: they saturate at the int32 limits and map NaN to 0.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace vm {

// Truncation toward zero; NaN gives 0, values beyond the int32 range give its nearest limit.
inline int32_t TruncateToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// The same into 64 bits: NaN gives 0, values beyond the int64 range give its nearest limit
// (2^63 itself is beyond it: the double nearest INT64_MAX is 2^63).
inline int64_t TruncateToInt64(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

// The pixel rounding of the calibration: value + 0.5, truncated toward zero (so -3.7 gives -3).
inline int32_t AddHalfAndTruncate(double value) { return TruncateToInt32(value + 0.5); }

// A wide integer brought into the int32 range.
inline int32_t ClampToInt32(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace vm
