// Points of a day's track, one a second, for the tests and benchmarks of long tracks: point
// `second` of 3 January, its time of day from the second, at the place and speed given.
#pragma once

#include <cstdint>

#include "core/records.h"

namespace vm::test {

inline TrackPoint DayTrackPoint(int32_t second, float latitude, float longitude, float speed,
                                uint16_t year) {
  TrackPoint p;
  p.latitude = latitude;
  p.longitude = longitude;
  p.day = 3;
  p.month = 1;
  p.year = year;
  p.hour = static_cast<uint8_t>(second / 3600 % 24);
  p.minute = static_cast<uint8_t>(second / 60 % 60);
  p.second = static_cast<uint8_t>(second % 60);
  p.speed = speed;
  return p;
}

}  // namespace vm::test
