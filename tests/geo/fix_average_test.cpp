// The mean of fixes and their 95 % spread, on fixes placed at known offsets.
#include "geo/fix_average.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geo/geodesic.h"

namespace vm {
namespace {

// Four fixes 100 m north, south, east and west of a point (by the direct formula): the mean is
// the point, and the squared offsets, 40,000 m^2, over 2 (n - 1) = 6 give
// R95 = 2.4477468 * sqrt(40000 / 6) = 199.856 m. Float degrees place each fix to some tenths
// of a metre.
TEST(FixAverageTest, FourFixesAroundAPoint) {
  struct Case {
    const char* legend;
    float latitude, longitude;
  };
  const Case cases[] = {{"mid-latitudes", 48.1173f, 11.5167f},
                        {"south and west", -33.9f, -70.6f},
                        {"on the 180th meridian", 10.0f, 180.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    FixAverager averager;
    for (const float bearing : {0.0f, 90.0f, 180.0f, 270.0f}) {
      float latitude = 0.0f;
      float longitude = 0.0f;
      GeodesicDirect(latitude, longitude, 100.0f, c.latitude, c.longitude, bearing);
      if (longitude > 180.0f) longitude -= 360.0f;
      averager.Add(latitude, longitude);
    }
    const FixAverage a = averager.Result();
    EXPECT_EQ(a.count, 4u);
    const float back =
        a.longitude < 0.0f && c.longitude > 0.0f ? a.longitude + 360.0f : a.longitude;
    EXPECT_NEAR(GeodesicDistance(a.latitude, back, c.latitude, c.longitude), 0.0, 0.5);
    EXPECT_NEAR(a.spread95, 199.856, 0.5);
  }
}

TEST(FixAverageTest, OneFixHasNoSpreadAndBadFixesAreLeftOut) {
  FixAverager averager;
  EXPECT_EQ(averager.Result().count, 0u);
  averager.Add(NAN, 11.0f);
  averager.Add(-400.0f, -400.0f);  // the parser's "no fix yet"
  averager.Add(48.0f, INFINITY);
  averager.Add(48.5f, 11.25f);
  const FixAverage a = averager.Result();
  EXPECT_EQ(a.count, 1u);
  EXPECT_EQ(a.latitude, 48.5f);
  EXPECT_EQ(a.longitude, 11.25f);
  EXPECT_EQ(a.spread95, 0.0);
}

}  // namespace
}  // namespace vm
