// Ways for the alarms' tests and benchmark: a winding way of chosen length, the same for the
// same seed.
#pragma once

#include <random>
#include <vector>

#include "alarms/way_index.h"
#include "geo/geodesic.h"

namespace vm::test {

// `count` vertices from (50 N, 14 E), each 20 to 200 m from the one before, the heading
// turning by up to 40 degrees a vertex.
inline std::vector<WayPoint> WindingWay(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> step(20.0f, 200.0f);
  std::uniform_real_distribution<float> turn(-40.0f, 40.0f);
  std::vector<WayPoint> way;
  way.reserve(count);
  WayPoint at{50.0f, 14.0f};
  float heading = 60.0f;
  for (size_t i = 0; i < count; ++i) {
    way.push_back(at);
    heading += turn(random);
    WayPoint next;
    GeodesicDirect(next.latitude, next.longitude, step(random), at.latitude, at.longitude, heading);
    at = next;
  }
  return way;
}

}  // namespace vm::test
