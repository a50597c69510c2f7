// The calibration transform: picture distances, circle intersections, the mean scale, and
// positions placed on synthetic maps whose true pixels are known.
#include "geo/calibration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "geo/geodesic.h"
#include "geo/reference_order.h"
#include "tests/geo/geo_reference.h"

namespace vm {
namespace {

using test::CoincidentCase;
using test::CoincidentCases;
using test::SyntheticMap;
using test::TEST_MAPS;

constexpr int32_t INT_MAX32 = std::numeric_limits<int32_t>::max();
constexpr int32_t INT_MIN32 = std::numeric_limits<int32_t>::min();

PixelPair Convert(const MapCalibration& c, float lon, float lat) {
  PixelPair p;
  PositionToPixel(c, lon, lat, p.x, p.y);
  return p;
}

// The position at a pixel of a synthetic map, as floats (longitude, latitude).
struct Position {
  float lon, lat;
};
Position PositionAt(const SyntheticMap& map, double x, double y) {
  double lat, lon;
  map.PositionOf(x, y, lat, lon);
  return {static_cast<float>(lon), static_cast<float>(lat)};
}

double PixelError(const SyntheticMap& map, const Position& pos, const PixelPair& got) {
  double x, y;
  map.PixelOf(pos.lat, pos.lon, x, y);
  return std::hypot(got.x - x, got.y - y);
}

std::string MapName(const testing::TestParamInfo<SyntheticMap>& info) { return info.param.name; }

// ---- order of the reference points ----

// Every pattern of ties and orderings among three distances, each value also given with a
// fraction (only whole units count), negative (the magnitude counts), beyond the int32 range
// and as NaN (counts as 0): nearest first, ties in point order, as a stable sort gives them.
// Known orders, written out: nearest first by whole units (truncated toward zero, the sign
// dropped, NaN as 0), ties in point order.
TEST(NearestFirst, KnownOrders) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double distance[3];
    std::array<int, 3> order;
  } cases[] = {
      {{3.0, 1.0, 2.0}, {1, 2, 0}},
      {{1.0, 2.0, 3.0}, {0, 1, 2}},
      {{9.0, 5.0, 0.5}, {2, 1, 0}},
      {{1.9, 1.0, 0.2}, {2, 0, 1}},    // 1.9 and 1.0 are both 1: in point order
      {{2.0, 2.9, 2.5}, {0, 1, 2}},    // all 2
      {{-3.2, 2.0, -1.5}, {2, 1, 0}},  // by size, whatever the sign
      {{5.0, nan, 4.0}, {1, 2, 0}},    // NaN counts as 0
      {{1e12, -1e12, 7.0}, {2, 0, 1}}, // both saturate at the int32 limits
      {{0.0, 0.4, 0.9}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NearestFirst(c.distance), c.order)
        << c.distance[0] << " " << c.distance[1] << " " << c.distance[2];
  }
}

TEST(NearestFirst, OrdersByWholeUnitsAndKeepsTiesInPointOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double values[] = {0.0, 0.4, 1.0, 1.9, 2.0, -1.5, -3.2, 3.0, 1e12, -1e12, nan};
  int checked = 0;
  for (double a : values)
    for (double b : values)
      for (double c : values) {
        const double distance[3] = {a, b, c};
        int64_t whole[3];
        for (int i = 0; i < 3; ++i)
          whole[i] = std::isnan(distance[i])
                         ? 0
                         : std::abs(static_cast<int64_t>(
                               std::clamp(std::trunc(distance[i]), -2147483648.0, 2147483647.0)));
        std::array<int, 3> expected{0, 1, 2};
        std::stable_sort(expected.begin(), expected.end(),
                         [&](int i, int j) { return whole[i] < whole[j]; });
        ASSERT_EQ(NearestFirst(distance), expected) << a << " " << b << " " << c;
        ++checked;
      }
  EXPECT_EQ(checked, 11 * 11 * 11);
}

// ---- picture distances ----

TEST(PixelDistance, SquaresAndSumsInSinglePrecision) {
  EXPECT_EQ(PixelDistance(0.0f, 0.0f, 3.0f, 4.0f), 5.0);
  EXPECT_EQ(PixelDistance(1.5f, 2.5f, -1.5f, -1.5f), 5.0);
  // 4097^2 = 16785409 is not a float; single precision holds 16785408.
  EXPECT_EQ(PixelDistance(0.0f, 0.0f, 4097.0f, 0.0f), std::sqrt(16785408.0));
}

struct RoundedCase {
  int32_t xa, ya, xb, yb, expected;
};

TEST(PixelDistanceRounded, AddsHalfAndTruncates) {
  const RoundedCase cases[] = {
      {0, 0, 3, 4, 5},
      {0, 0, 1, 1, 1},       // 1.414
      {0, 0, 2, 3, 4},       // 3.606
      {-7, -7, -7, -7, 0},
      {0, 0, 4097, 0, 4097},  // 16785409 rounds to 16785408 as a float: 4096.99988
      // The sum of squares is beyond int32 here: 5e9.
      {0, 0, 50000, 50000, 70711},
      {-40000, 30000, 40000, -30000, 100000},
      // Beyond the int32 range altogether: the result saturates.
      {INT_MIN32, INT_MIN32, INT_MAX32, INT_MAX32, INT_MAX32},
  };
  for (const RoundedCase& c : cases) {
    EXPECT_EQ(PixelDistanceRounded(c.xa, c.ya, c.xb, c.yb), c.expected)
        << "(" << c.xa << ", " << c.ya << ") to (" << c.xb << ", " << c.yb << ")";
  }
}

// ---- circle intersections ----

struct CircleCase {
  const char* what;
  int32_t x1, y1;
  float r1;
  int32_t x2, y2;
  float r2;
  PixelPair first, second;
};

const CircleCase CIRCLE_CASES[] = {
    // The first intersection is the one on the left of the direction from centre 1 to
    // centre 2 as the picture shows it (y downwards).
    // (Adding 0.5 and truncating toward zero takes -12 to -11.)
    {"centres in a row", 0, 0, 13.0f, 10, 0, 13.0f, {5, -11}, {5, 12}},
    {"centres one above the other", 0, 0, 13.0f, 0, 10, 13.0f, {12, 5}, {-11, 5}},
    // Direction (0.6, 0.8); foot of the chord 20 px from centre 1, half chord 15 px.
    {"centres on a slant", 100, 200, 25.0f, 130, 240, 33.54102f, {124, 207}, {100, 225}},
    // Circles that miss each other give the point on the line of the centres at r2 from
    // centre 2, twice.
    {"apart", 0, 0, 10.0f, 100, 0, 30.0f, {70, 0}, {70, 0}},
    {"just touching", 0, 0, 10.0f, 30, 0, 20.0f, {10, 0}, {10, 0}},
    {"first inside the second", 0, 0, 5.0f, 20, 0, 60.0f, {-39, 0}, {-39, 0}},  // x = -40
    {"second inside the first", 0, 0, 100.0f, 30, 0, 10.0f, {20, 0}, {20, 0}},
    {"second inside the first, reaching behind centre 1", 0, 0, 100.0f, 10, 0, 50.0f,
     {-39, 0}, {-39, 0}},  // x = -40
    // Intersections at x = +3.7 and -3.7: 3.7 + 0.5 truncates to 4, -3.7 + 0.5 to -3.
    {"negative coordinates truncate toward zero", 0, -10, 10.662551f, 0, 10, 10.662551f,
     {4, 0}, {-3, 0}},
    {"concentric", 5, 5, 10.0f, 5, 5, 20.0f, {5, 5}, {5, 5}},
    {"first radius not a number", 0, 0, std::numeric_limits<float>::quiet_NaN(), 100, 0, 30.0f,
     {70, 0}, {70, 0}},
};

void PrintTo(const CircleCase& c, std::ostream* os) { *os << c.what; }

class CircleIntersectionCases : public testing::TestWithParam<CircleCase> {};

TEST_P(CircleIntersectionCases, GiveTheirTwoPoints) {
  const CircleCase& c = GetParam();
  PixelPair first{-99, -99}, second{-99, -99};
  CircleIntersection(c.x1, c.y1, c.r1, c.x2, c.y2, c.r2, first, second);
  EXPECT_EQ(first, c.first) << "first (" << first.x << ", " << first.y << ")";
  EXPECT_EQ(second, c.second) << "second (" << second.x << ", " << second.y << ")";
}

INSTANTIATE_TEST_SUITE_P(Circles, CircleIntersectionCases, testing::ValuesIn(CIRCLE_CASES),
                         [](const testing::TestParamInfo<CircleCase>& info) {
                           return test::CaseName(info.param.what);
                         });

TEST(CircleIntersection, HugeRadiiSaturateInsteadOfOverflowing) {
  PixelPair first, second;
  CircleIntersection(0, 0, 3.0e9f, 1000, 0, 3.0e9f, first, second);
  EXPECT_EQ(first.x, 500);
  EXPECT_EQ(first.y, INT_MIN32);
  EXPECT_EQ(second.y, INT_MAX32);
}

// ---- the mean scale ----

class OnSyntheticMap : public testing::TestWithParam<SyntheticMap> {};

TEST_P(OnSyntheticMap, CalibrationScaleIsPixelsPerMetre) {
  const SyntheticMap& map = GetParam();
  const MapCalibration c = map.WellShapedCalibration();
  EXPECT_NEAR(CalibrationScale(c) * map.metresPerPixel, 1.0, 1e-4);
  EXPECT_FALSE(CalibrationHasCoincidentPoints(c));
}

// ---- positions to pixels ----

// Every 20th pixel of the picture: its position, converted back, lands within 2 pixels of
// the pixel that position truly has, and within 1 pixel nearly everywhere.
TEST_P(OnSyntheticMap, PositionToPixelFindsTheTruePixel) {
  const SyntheticMap& map = GetParam();
  const MapCalibration c = map.WellShapedCalibration();
  int count = 0, withinOne = 0;
  double worst = 0.0;
  for (int32_t y = 0; y <= map.height; y += 20) {
    for (int32_t x = 0; x <= map.width; x += 20) {
      const Position pos = PositionAt(map, x + 0.3, y + 0.6);
      const double error = PixelError(map, pos, Convert(c, pos.lon, pos.lat));
      ++count;
      if (error <= 1.0) ++withinOne;
      worst = std::max(worst, error);
      ASSERT_LE(error, 2.0) << "pixel (" << x << ", " << y << ")";
    }
  }
  EXPECT_GE(withinOne, count * 995 / 1000) << "worst " << worst;
}

// Beyond the picture the trilateration keeps going: negative coordinates included.
TEST_P(OnSyntheticMap, PositionsOffThePictureGetPixelsBeyondItsEdges) {
  const SyntheticMap& map = GetParam();
  const MapCalibration c = map.WellShapedCalibration();
  const double far[][2] = {{-300, -200}, {map.width + 400.0, 100}, {200, map.height + 350.0},
                           {-250, map.height + 250.0}};
  for (const auto& f : far) {
    const Position pos = PositionAt(map, f[0], f[1]);
    const PixelPair got = Convert(c, pos.lon, pos.lat);
    EXPECT_LE(PixelError(map, pos, got), 3.0) << "pixel (" << f[0] << ", " << f[1] << ")";
  }
}

TEST_P(OnSyntheticMap, PositionWithin1MetreOfAReferencePointGivesItsPixel) {
  const SyntheticMap& map = GetParam();
  const MapCalibration c = map.WellShapedCalibration();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Convert(c, c.longitude[i], c.latitude[i]), (PixelPair{c.pixelX[i], c.pixelY[i]}));
    float lat, lon;
    GeodesicDirect(lat, lon, 0.7f, c.latitude[i], c.longitude[i], 60.0f);
    EXPECT_EQ(Convert(c, lon, lat), (PixelPair{c.pixelX[i], c.pixelY[i]}));
  }
}

// A position on the line through two reference points draws circles that only touch, or by
// rounding just miss each other: it still lands on that line.
TEST_P(OnSyntheticMap, PositionOnTheLineOfTwoReferencePointsLandsOnIt) {
  const SyntheticMap& map = GetParam();
  const MapCalibration c = map.WellShapedCalibration();
  for (const double f : {0.2, 0.5, 0.8}) {
    const double x = c.pixelX[0] + f * (c.pixelX[2] - c.pixelX[0]);
    const double y = c.pixelY[0] + f * (c.pixelY[2] - c.pixelY[0]);
    const Position pos = PositionAt(map, x, y);
    EXPECT_LE(PixelError(map, pos, Convert(c, pos.lon, pos.lat)), 2.0) << "at " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Maps, OnSyntheticMap, testing::ValuesIn(TEST_MAPS), MapName);

const SyntheticMap& NorthUpMap() { return test::NorthUpMap(); }

// Two reference points within 1 m of the position (0.75 m either side of it) though at
// different pixels: the lower-numbered one wins.
TEST(PositionToPixel, WithinAMetreOfTwoReferencePointsTheLowerNumberWins) {
  const SyntheticMap& map = NorthUpMap();
  MapCalibration c = map.WellShapedCalibration();
  const Position pos = PositionAt(map, 600, 600);
  GeodesicDirect(c.latitude[1], c.longitude[1], 0.75f, pos.lat, pos.lon, 90.0f);
  GeodesicDirect(c.latitude[2], c.longitude[2], 0.75f, pos.lat, pos.lon, 270.0f);
  for (const int i : {1, 2}) {
    double d;
    float bearing;
    GeodesicInverse(d, bearing, pos.lat, pos.lon, c.latitude[i], c.longitude[i]);
    ASSERT_GT(d, 0.5);
    ASSERT_LT(d, 1.0);
  }
  EXPECT_EQ(Convert(c, pos.lon, pos.lat), (PixelPair{c.pixelX[1], c.pixelY[1]}));
}

// All three reference points on the central meridian, which the north-up map shows as the
// column x = 700: the circles of both pairs meet at the true pixel and at its mirror image
// across that column, so the two candidates tie and the second intersection of the nearest
// pair is taken, whichever side of the line the position lies on.
TEST(PositionToPixel, CollinearReferencePointsTieToTheSecondIntersection) {
  const SyntheticMap& map = NorthUpMap();
  ASSERT_EQ(map.width / 2, 700);
  const int32_t px[3] = {700, 700, 700}, py[3] = {150, 500, 950};
  const MapCalibration c = map.Calibrate(px, py);
  const Position east = PositionAt(map, 910, 640);
  const float meridian = static_cast<float>(map.centreLon);
  const Position west{meridian - (east.lon - meridian), east.lat};  // mirrored
  // Nearest is point 2 and next point 3, straight below it; the second intersection lies
  // on the left of the direction from 2 to 3 as the picture shows it, at x = 490.
  EXPECT_EQ(Convert(c, west.lon, west.lat), (PixelPair{490, 640}));
  EXPECT_EQ(Convert(c, east.lon, east.lat), (PixelPair{490, 640}));
  // A third point off the line resolves the mirror image.
  const int32_t px2[3] = {700, 700, 1100};
  const MapCalibration resolved = map.Calibrate(px2, py);
  EXPECT_EQ(Convert(resolved, east.lon, east.lat), (PixelPair{910, 640}));
}

// Point 3's pixel is put 40 px off its position, so that the circles around it miss the
// true pixel. The position lies as far from point 2 as from point 3, in whole metres, and
// nearest to point 1: the tie puts point 2 second, and the result comes from the circles of
// points 1 and 2. Numbered the other way round, the faulty point would come second.
TEST(PositionToPixel, EqualWholeMetreDistancesKeepThePointOrder) {
  const SyntheticMap& map = NorthUpMap();
  const int32_t px[3] = {700, 1150, 700}, py[3] = {550, 550, 1000};
  MapCalibration c = map.Calibrate(px, py);
  c.pixelX[2] += 40;
  const Position pos = PositionAt(map, 805.0, 655.0);  // on the bisector of points 2 and 3
  double d2, d3;
  float bearing;
  GeodesicInverse(d2, bearing, pos.lat, pos.lon, c.latitude[1], c.longitude[1]);
  GeodesicInverse(d3, bearing, pos.lat, pos.lon, c.latitude[2], c.longitude[2]);
  ASSERT_EQ(static_cast<int64_t>(d2), static_cast<int64_t>(d3));

  EXPECT_LE(PixelError(map, pos, Convert(c, pos.lon, pos.lat)), 2.0);

  MapCalibration swapped = c;
  std::swap(swapped.pixelX[1], swapped.pixelX[2]);
  std::swap(swapped.pixelY[1], swapped.pixelY[2]);
  std::swap(swapped.latitude[1], swapped.latitude[2]);
  std::swap(swapped.longitude[1], swapped.longitude[2]);
  EXPECT_GT(PixelError(map, pos, Convert(swapped, pos.lon, pos.lat)), 5.0);
}

// On a map of 1 mm a pixel, a position 3000 km away is 3 x 10^9 pixels off: the pixel
// saturates at the int32 limits rather than overflowing.
TEST(PositionToPixel, FarOffPositionsOnADetailedMapSaturate) {
  const SyntheticMap detailed{"detailed", 46.5, 7.5, 0.001, 0.0, 100000, 80000};
  const MapCalibration c = detailed.WellShapedCalibration();
  EXPECT_EQ(Convert(c, 50.0f, 46.5f).x, INT_MAX32);
  EXPECT_EQ(Convert(c, 7.5f, 20.0f).y, INT_MAX32);
}

// ---- calibrations with coincident reference points ----

// Such a calibration cannot place a position whose nearest reference point is one of the
// coinciding ones: it gets that reference point's pixel, never a division by zero. (For
// points at one position, equally near, the lower number is the nearest.)
TEST(CoincidentReferencePoints, GiveNoScaleAndTheNearestReferencePixel) {
  for (const CoincidentCase& cc : CoincidentCases()) {
    SCOPED_TRACE(cc.what);
    const MapCalibration& c = cc.calibration;
    EXPECT_TRUE(CalibrationHasCoincidentPoints(c));
    EXPECT_EQ(CalibrationScale(c), 0.0);
    for (const int i : cc.involved) {
      for (const float bearing : {45.0f, 200.0f}) {
        float lat, lon;
        GeodesicDirect(lat, lon, 300.0f, c.latitude[i], c.longitude[i], bearing);
        const int first = cc.involved[0];
        EXPECT_EQ(Convert(c, lon, lat), (PixelPair{c.pixelX[first], c.pixelY[first]}))
            << "300 m from point " << i + 1;
      }
    }
  }
}

}  // namespace
}  // namespace vm
