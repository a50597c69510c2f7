// Picture pixels back to positions, and the polar projection of positions off the picture,
// on synthetic maps whose true pixels are known.
#include "geo/pixel_position.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>

#include "geo/calibration.h"
#include "geo/geodesic.h"
#include "tests/geo/geo_reference.h"

namespace vm {
namespace {

using test::NorthUpMap;
using test::ReferenceDistance;
using test::SyntheticMap;
using test::TEST_MAPS;

struct Position {
  float lon, lat;
};

Position Locate(const MapCalibration& c, int32_t x, int32_t y) {
  Position p{-999.0f, -999.0f};
  PixelToPosition(c, p.lon, p.lat, x, y);
  return p;
}

PixelPair Project(const MapCalibration& c, float lon, float lat) {
  PixelPair p;
  ProjectOffPicture(c, lon, lat, p.x, p.y);
  return p;
}

PixelPair Convert(const MapCalibration& c, float lon, float lat) {
  PixelPair p;
  PositionToPixel(c, lon, lat, p.x, p.y);
  return p;
}

// Metres between a result and the position truly shown at pixel (x, y).
double MissedBy(const SyntheticMap& map, const Position& got, double x, double y) {
  double lat, lon;
  map.PositionOf(x, y, lat, lon);
  return ReferenceDistance(lat, lon, got.lat, got.lon);
}

double PixelError(const SyntheticMap& map, const PixelPair& got, float lon, float lat) {
  double x, y;
  map.PixelOf(lat, lon, x, y);
  return std::hypot(got.x - x, got.y - y);
}

class OnSyntheticMap : public testing::TestWithParam<SyntheticMap> {};

// Every 50th pixel: the position found lies within 2 pixels' worth of metres of the true one,
// its longitude folded into -180..180, and converting it back returns within 2 pixels.
TEST_P(OnSyntheticMap, PixelToPositionFindsTheTruePositionAndComesBack) {
  const SyntheticMap& map = GetParam();
  const MapCalibration c = map.WellShapedCalibration();
  for (int32_t y = 0; y <= map.height; y += 50) {
    for (int32_t x = 0; x <= map.width; x += 50) {
      const Position got = Locate(c, x, y);
      ASSERT_LE(MissedBy(map, got, x, y), 2.0 * map.metresPerPixel) << "(" << x << ", " << y << ")";
      double lat, lon;
      map.PositionOf(x, y, lat, lon);
      ASSERT_NEAR(got.lon, lon, 0.001) << "(" << x << ", " << y << ")";
      const PixelPair back = Convert(c, got.lon, got.lat);
      ASSERT_LE(std::hypot(back.x - x, back.y - y), 2.0) << "(" << x << ", " << y << ")";
    }
  }
}

TEST_P(OnSyntheticMap, AReferencePixelGivesExactlyItsPosition) {
  const MapCalibration c = GetParam().WellShapedCalibration();
  for (int i = 0; i < 3; ++i) {
    const Position got = Locate(c, c.pixelX[i], c.pixelY[i]);
    EXPECT_EQ(got.lon, c.longitude[i]);
    EXPECT_EQ(got.lat, c.latitude[i]);
  }
}

// Positions up to 40 km beyond the picture's edges land near their true pixels. The
// rotation is measured from a north point whose pixel is rounded, at as many pixels from the
// reference point as it lies below the top edge, so the direction can be off by about two
// pixels over that distance.
TEST_P(OnSyntheticMap, ProjectOffPictureLandsNearTheTruePixel) {
  const SyntheticMap& map = GetParam();
  const MapCalibration c = map.WellShapedCalibration();
  ASSERT_GT(c.pixelY[0], 10);  // the projection starts from point 1
  const double angularResolution = 2.0 / c.pixelY[0];
  for (const double reach : {100.0, 1000.0, 3000.0}) {
    const double edges[][2] = {{-reach, -reach},
                               {map.width / 2.0, -reach},
                               {map.width + reach, map.height / 3.0},
                               {map.width + reach, map.height + reach},
                               {map.width / 3.0, map.height + reach},
                               {-reach, map.height / 2.0}};
    for (const auto& e : edges) {
      double lat, lon;
      map.PositionOf(e[0], e[1], lat, lon);
      const float flon = static_cast<float>(lon), flat = static_cast<float>(lat);
      const double away = std::hypot(e[0] - c.pixelX[0], e[1] - c.pixelY[0]);
      const double error = PixelError(map, Project(c, flon, flat), flon, flat);
      EXPECT_LE(error, 2.0 + away * angularResolution) << "(" << e[0] << ", " << e[1] << ")";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Maps, OnSyntheticMap, testing::ValuesIn(TEST_MAPS),
                         [](const testing::TestParamInfo<SyntheticMap>& info) {
                           return info.param.name;
                         });

// Point 1 on the central meridian of a north-up map: north is exactly up there.
MapCalibration MeridianCalibration(const SyntheticMap& map) {
  const int32_t px[3] = {map.width / 2, map.width * 6 / 7, map.width / 5};
  const int32_t py[3] = {map.height / 3, map.height * 3 / 7, map.height * 4 / 5};
  return map.Calibrate(px, py);
}

TEST(PixelToPosition, StraightBelowANorthUpReferencePointIsDueSouth) {
  const SyntheticMap& map = NorthUpMap();
  const MapCalibration c = MeridianCalibration(map);
  const int32_t below = 200;
  const Position got = Locate(c, c.pixelX[0], c.pixelY[0] + below);
  EXPECT_EQ(got.lon, c.longitude[0]);
  EXPECT_LT(got.lat, c.latitude[0]);
  double distance;
  float bearing;
  GeodesicInverse(distance, bearing, c.latitude[0], c.longitude[0], got.lat, got.lon);
  EXPECT_EQ(bearing, 180.0f);
  EXPECT_NEAR(distance, below * map.metresPerPixel, 2.0 * map.metresPerPixel);
}

// On the map across the 180th meridian, pixels east of it are walked to from reference
// points west of it: the longitude comes back folded, negative.
TEST(PixelToPosition, WalkAcrossThe180thMeridianIsFolded) {
  const SyntheticMap& map = TEST_MAPS[4];
  ASSERT_GT(map.centreLon, 179.0);
  const MapCalibration c = map.WellShapedCalibration();
  int eastOf180 = 0;
  for (int32_t y = 0; y <= map.height; y += 100) {
    for (int32_t x = 0; x <= map.width; x += 100) {
      double lat, lon;
      map.PositionOf(x, y, lat, lon);
      const Position got = Locate(c, x, y);
      EXPECT_GE(got.lon, -180.0f);
      EXPECT_LE(got.lon, 180.0f);
      EXPECT_NEAR(got.lon, lon, 0.001) << "(" << x << ", " << y << ")";
      if (lon < 0.0) ++eastOf180;
    }
  }
  EXPECT_GT(eastOf180, 10);
}

// Points 1 and 2 share a pixel but not a position, so the pixel is equally far from both:
// the lower number is the nearest, and with no scale between the two its position is the
// result. Numbered the other way round, the other position comes back.
TEST(PixelToPosition, EqualWholePixelDistancesKeepThePointOrder) {
  const SyntheticMap& map = NorthUpMap();
  const int32_t px[3] = {1000, 1000, 300}, py[3] = {400, 400, 900};
  MapCalibration c = map.Calibrate(px, py);
  GeodesicDirect(c.latitude[1], c.longitude[1], 500.0f, c.latitude[0], c.longitude[0], 30.0f);
  const Position got = Locate(c, 1100, 450);
  EXPECT_EQ(got.lon, c.longitude[0]);
  EXPECT_EQ(got.lat, c.latitude[0]);

  MapCalibration swapped = c;
  std::swap(swapped.latitude[0], swapped.latitude[1]);
  std::swap(swapped.longitude[0], swapped.longitude[1]);
  const Position other = Locate(swapped, 1100, 450);
  EXPECT_EQ(other.lon, c.longitude[1]);
  EXPECT_EQ(other.lat, c.latitude[1]);
}

// On a north-up map a position due east of the reference point lands on its row, distance x
// scale pixels to its right. Which pixel is the arithmetic's own: the projection rounds its
// own product (the offset along the rotation it measures at the point) by adding 0.5 and
// truncating toward zero, which for the 20 km comes out one pixel short of distance x scale
// rounded and for the 45.678 km on it.
TEST(ProjectOffPicture, DueEastOnANorthUpMapLandsOnTheReferenceRow) {
  const SyntheticMap& map = NorthUpMap();
  const MapCalibration c = MeridianCalibration(map);
  const double k = CalibrationScale(c);
  const struct {
    float metres;
    int32_t shortOfRounded;
  } cases[] = {{20000.0f, 1}, {45678.0f, 0}};
  for (const auto& [metres, shortOfRounded] : cases) {
    float lat, lon;
    GeodesicDirect(lat, lon, metres, c.latitude[0], c.longitude[0], 90.0f);
    double distance;
    float bearing;
    GeodesicInverse(distance, bearing, c.latitude[0], c.longitude[0], lat, lon);
    const PixelPair got = Project(c, lon, lat);
    EXPECT_EQ(got.y, c.pixelY[0]);
    const int32_t rounded = static_cast<int32_t>(distance * k + 0.5);
    EXPECT_EQ(got.x, c.pixelX[0] + rounded - shortOfRounded) << metres << " m";
  }
}

// North points exactly right, down or left at the reference point.
TEST(ProjectOffPicture, NorthAlongAnAxisOfThePicture) {
  for (const double rotation : {90.0, 180.0, 270.0}) {
    SCOPED_TRACE(rotation);
    SyntheticMap map = NorthUpMap();
    map.rotation = rotation;
    // The picture's centre is on the central meridian.
    const int32_t px[3] = {map.width / 2, map.width / 7, map.width * 5 / 6};
    const int32_t py[3] = {map.height / 2, map.height / 6, map.height * 3 / 4};
    const MapCalibration c = map.Calibrate(px, py);
    for (const float bearing : {10.0f, 100.0f, 200.0f, 300.0f}) {
      float lat, lon;
      GeodesicDirect(lat, lon, 25000.0f, c.latitude[0], c.longitude[0], bearing);
      EXPECT_LE(PixelError(map, Project(c, lon, lat), lon, lat), 3.0) << "bearing " << bearing;
    }
  }
}

// The projection starts from the first reference point more than 10 pixels below the top
// edge, whose rotation can be measured; here point 2, on a picture turned by 90 degrees.
TEST(ProjectOffPicture, StartsFromTheFirstPointBelowTheTopTenRows) {
  SyntheticMap map = NorthUpMap();
  map.rotation = 90.0;
  const int32_t px[3] = {300, 800, 1200}, py[3] = {10, 700, 300};
  const MapCalibration c = map.Calibrate(px, py);
  for (const float bearing : {0.0f, 135.0f, 250.0f}) {
    float lat, lon;
    GeodesicDirect(lat, lon, 30000.0f, c.latitude[1], c.longitude[1], bearing);
    const double away = 30000.0 / map.metresPerPixel;
    EXPECT_LE(PixelError(map, Project(c, lon, lat), lon, lat), 2.0 + away * 2.0 / c.pixelY[1])
        << "bearing " << bearing;
  }
}

// With every reference point within 10 pixels of the top edge the rotation cannot be
// measured: point 1 is used, as if north were up, though this picture is turned by 90
// degrees.
TEST(ProjectOffPicture, ReferencePointsAlongTheTopEdgeUsePoint1WithoutRotation) {
  SyntheticMap map = NorthUpMap();
  map.rotation = 90.0;
  const int32_t px[3] = {300, 1100, 700}, py[3] = {10, 4, 0};
  const MapCalibration c = map.Calibrate(px, py);
  const double k = CalibrationScale(c);
  float lat, lon;
  GeodesicDirect(lat, lon, 30000.0f, c.latitude[0], c.longitude[0], 0.0f);
  const PixelPair got = Project(c, lon, lat);
  EXPECT_EQ(got.x, c.pixelX[0]);
  EXPECT_NEAR(got.y, c.pixelY[0] - 30000.0 * k, 1.5);
}

// ---- calibrations with coincident reference points ----

TEST(CoincidentReferencePoints, ConvertToTheNearestReferencePoint) {
  for (const test::CoincidentCase& cc : test::CoincidentCases()) {
    SCOPED_TRACE(cc.what);
    const MapCalibration& c = cc.calibration;
    const int first = cc.involved[0];
    // A pixel 30 px from the coinciding points: their position (the lower number's when
    // they are equally near).
    const Position got = Locate(c, c.pixelX[first] + 30, c.pixelY[first] + 10);
    EXPECT_EQ(got.lon, c.longitude[first]);
    EXPECT_EQ(got.lat, c.latitude[first]);
    // The projection starts from the first point below the top 10 rows and, without a
    // scale, stays on it.
    int r = 0;
    while (r < 2 && c.pixelY[r] <= 10) ++r;
    if (c.pixelY[r] <= 10) r = 0;
    EXPECT_EQ(Project(c, 0.5f, 40.0f), (PixelPair{c.pixelX[r], c.pixelY[r]}));
  }
}

}  // namespace
}  // namespace vm
