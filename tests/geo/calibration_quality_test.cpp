// The figures of a calibration on synthetic maps of known scale and rotation (GeographicLib's
// transverse Mercator, scaled and turned): scale, rotation, span, the error factor and its
// warnings, and the residual of a fourth point.
#include "geo/calibration_quality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "geo/calibration.h"
#include "tests/geo/geo_reference.h"

namespace vm {
namespace {

using test::SyntheticMap;

// Picture scale and rotation of the maps below, as the projection draws them. The affine fit
// is exact on a conformal map up to its scale change over the triangle (under 1e-5 here), the
// float positions (about 0.1 m) and the float bearings: 0.2 % of the scale and 0.05 degree
// of rotation are far beyond all of that and far below a wrong axis or a wrong sign.
constexpr double SCALE_TOLERANCE = 0.002;    // relative
constexpr double ROTATION_TOLERANCE = 0.05;  // degrees

const SyntheticMap QUALITY_MAPS[] = {
    {"north_up_5m", 47.3, 8.5, 5.0, 0.0, 2000, 1600},
    {"turned_15", -33.9, 151.2, 5.0, 15.0, 1800, 1500},
    {"turned_minus_30", 60.2, 24.9, 4.0, -30.0, 1600, 1600},
    {"upside_down_12m", -0.2, -78.5, 12.0, 180.0, 1300, 900},
    {"across_180", -16.8, 179.95, 14.0, 120.0, 1100, 1000},
};

std::string MapName(const testing::TestParamInfo<SyntheticMap>& info) { return info.param.name; }

class QualityOnSyntheticMap : public testing::TestWithParam<SyntheticMap> {};

// Degrees between two rotations, 0..180.
double RotationDifference(double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); }

TEST_P(QualityOnSyntheticMap, ScaleAndRotationAreThoseOfTheProjection) {
  const SyntheticMap& map = GetParam();
  const CalibrationQuality q =
      AssessCalibration(map.WellShapedCalibration(), map.width, map.height);
  ASSERT_TRUE(q.usable);
  EXPECT_NEAR(q.metresPerPixelAcross, map.metresPerPixel, map.metresPerPixel * SCALE_TOLERANCE);
  EXPECT_NEAR(q.metresPerPixelDown, map.metresPerPixel, map.metresPerPixel * SCALE_TOLERANCE);
  EXPECT_LT(RotationDifference(q.rotation, map.rotation), ROTATION_TOLERANCE) << q.rotation;
  EXPECT_GT(q.rotation, -180.0);
  EXPECT_LE(q.rotation, 180.0);
  EXPECT_LT(std::fabs(q.skew), 0.05);
  EXPECT_EQ(q.warning, CalibrationWarning::None);
}

// The triangle's share of the picture: a right triangle on two edges covers half of it; the
// well-shaped triangle (0.1, 0.125), (0.9, 0.25), (0.4, 0.9) of the sides covers
// (0.8 x 0.775 - 0.125 x 0.3) / 2 = 0.29125; half a box of 200 x 160 pixels in a corner 0.5 %.
TEST(CalibrationQuality, SpanIsTheTrianglesShareOfThePicture) {
  const SyntheticMap map = QUALITY_MAPS[0];  // 2000 x 1600
  struct Case {
    int32_t px[3], py[3];
    double share;
  } const cases[] = {
      {{0, 2000, 0}, {0, 0, 1600}, 0.5},
      {{200, 1800, 800}, {200, 400, 1440}, 0.29125},
      {{1800, 2000, 2000}, {1440, 1440, 1600}, 0.005},
  };
  for (const Case& k : cases) {
    const CalibrationQuality q =
        AssessCalibration(map.Calibrate(k.px, k.py), map.width, map.height);
    EXPECT_NEAR(q.spanShare, k.share, 1e-12) << k.px[0] << "," << k.py[0];
  }
  const CalibrationQuality well = AssessCalibration(map.WellShapedCalibration(), 2000, 1600);
  EXPECT_NEAR(well.spanShare, 0.29125, 1e-12);
}

// The error factor means what it says: moving one reference pixel by 10 pixels moves a
// position at a picture corner by no more than factor x 10 pixels (plus the trilateration's
// own rounding), and for the worst corner and point by close to that.
TEST_P(QualityOnSyntheticMap, ErrorFactorBoundsWhatAMovedReferencePixelDoesAtTheCorners) {
  const SyntheticMap& map = GetParam();
  const MapCalibration good = map.WellShapedCalibration();
  const CalibrationQuality q = AssessCalibration(good, map.width, map.height);
  ASSERT_TRUE(std::isfinite(q.errorFactor));
  EXPECT_GE(q.errorFactor, 1.0);
  EXPECT_LT(q.errorFactor, 3.0) << "a triangle spread over the picture";
  constexpr int SHIFT = 10;
  const double corners[4][2] = {{0, 0},
                                {double(map.width), 0},
                                {0, double(map.height)},
                                {double(map.width), double(map.height)}};
  double worst = 0.0;
  for (const auto& corner : corners) {
    double lat, lon;
    map.PositionOf(corner[0], corner[1], lat, lon);
    int32_t x0 = 0, y0 = 0;
    PositionToPixelUncached(good, float(lon), float(lat), x0, y0);
    for (int i = 0; i < 3; ++i) {
      for (const auto& d : {std::pair{SHIFT, 0}, std::pair{0, SHIFT}}) {
        MapCalibration moved = good;
        moved.pixelX[i] += d.first;
        moved.pixelY[i] += d.second;
        int32_t x = 0, y = 0;
        PositionToPixelUncached(moved, float(lon), float(lat), x, y);
        const double shift = std::hypot(x - x0, y - y0);
        EXPECT_LE(shift, q.errorFactor * SHIFT * 1.25 + 3.0) << "point " << i + 1;
        worst = std::max(worst, shift);
      }
    }
  }
  EXPECT_GT(worst, q.errorFactor * SHIFT * 0.5);
}

INSTANTIATE_TEST_SUITE_P(Maps, QualityOnSyntheticMap, testing::ValuesIn(QUALITY_MAPS), MapName);

// ---- bad triangles ----

struct BadTriangle {
  const char* what;
  int32_t px[3], py[3];
  CalibrationWarning warning;
  double minimumFactor;
};

// On a 2000 x 1600 picture.
const BadTriangle BAD_TRIANGLES[] = {
    {"three points on the diagonal, one a pixel off",
     {100, 1000, 1900},
     {80, 801, 1520},
     CalibrationWarning::NearlyInALine,
     100.0},
    {"a long thin triangle along the top",
     {50, 1950, 1000},
     {100, 100, 180},
     CalibrationWarning::NearlyInALine,
     10.0},
    {"three points in one corner",
     {100, 160, 120},
     {100, 110, 170},
     CalibrationWarning::CloseTogether,
     20.0},
    {"a small triangle in the middle",
     {950, 1050, 1000},
     {750, 750, 840},
     CalibrationWarning::CloseTogether,
     10.0},
};

class BadTriangleTest : public testing::TestWithParam<BadTriangle> {};

TEST_P(BadTriangleTest, GivesTheWarningAndALargeFactor) {
  const BadTriangle& t = GetParam();
  const SyntheticMap map = QUALITY_MAPS[0];
  const CalibrationQuality q = AssessCalibration(map.Calibrate(t.px, t.py), map.width, map.height);
  ASSERT_TRUE(q.usable);
  EXPECT_EQ(q.warning, t.warning);
  EXPECT_GT(q.errorFactor, t.minimumFactor);
  // The scale is still that of the map: the positions are right, only their placing is bad.
  EXPECT_NEAR(q.metresPerPixelAcross, map.metresPerPixel, map.metresPerPixel * 0.05);
}

// The factor is what a moved reference pixel really does at the worst corner: for a small
// triangle the trilateration multiplies a 2-pixel error many times.
TEST(BadTriangle, ClusteredPointsMultiplyAMovedPixelAtTheFarCorner) {
  const SyntheticMap map = QUALITY_MAPS[0];
  const int32_t px[3] = {100, 160, 120}, py[3] = {100, 110, 170};
  const MapCalibration c = map.Calibrate(px, py);
  const CalibrationQuality q = AssessCalibration(c, map.width, map.height);
  double lat, lon;
  map.PositionOf(map.width, map.height, lat, lon);
  int32_t x0 = 0, y0 = 0;
  PositionToPixelUncached(c, float(lon), float(lat), x0, y0);
  double worst = 0.0;
  for (int i = 0; i < 3; ++i) {
    MapCalibration moved = c;
    moved.pixelX[i] += 2;
    int32_t x = 0, y = 0;
    PositionToPixelUncached(moved, float(lon), float(lat), x, y);
    worst = std::max(worst, std::hypot(x - x0, y - y0));
  }
  EXPECT_GT(worst, 2.0 * 10.0) << "a 2-pixel error grows beyond 20 pixels";
  EXPECT_LE(worst, 2.0 * q.errorFactor * 1.25 + 3.0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, BadTriangleTest, testing::ValuesIn(BAD_TRIANGLES),
                         [](const testing::TestParamInfo<BadTriangle>& info) {
                           return test::CaseName(info.param.what);
                         });

TEST(CalibrationQuality, PointsExactlyOnOneLineHaveNoBoundOnTheError) {
  const SyntheticMap map = QUALITY_MAPS[0];
  const int32_t px[3] = {100, 1000, 1900}, py[3] = {80, 800, 1520};
  const CalibrationQuality q = AssessCalibration(map.Calibrate(px, py), map.width, map.height);
  ASSERT_TRUE(q.usable);
  EXPECT_EQ(q.warning, CalibrationWarning::NearlyInALine);
  EXPECT_FALSE(std::isfinite(q.errorFactor));
  EXPECT_EQ(q.spanShare, 0.0);
  EXPECT_NEAR(q.metresPerPixelAcross, map.metresPerPixel, map.metresPerPixel * 0.01);
}

// Positions typed wrong: a mirrored picture (two longitudes swapped) and one typed a
// kilometre off make the scales disagree with a turned, scaled picture.
TEST(CalibrationQuality, PositionsThatDoNotFitThePictureAreCalledDistorted) {
  const SyntheticMap map = QUALITY_MAPS[0];
  const MapCalibration good = map.WellShapedCalibration();
  MapCalibration mirrored = good;
  std::swap(mirrored.longitude[0], mirrored.longitude[1]);
  MapCalibration oneOff = good;
  oneOff.latitude[2] += 0.009f;  // about 1 km north
  for (const MapCalibration& c : {mirrored, oneOff}) {
    const CalibrationQuality q = AssessCalibration(c, map.width, map.height);
    ASSERT_TRUE(q.usable);
    EXPECT_EQ(q.warning, CalibrationWarning::Distorted);
  }
  const CalibrationQuality m = AssessCalibration(mirrored, map.width, map.height);
  EXPECT_GT(std::fabs(m.skew), 90.0) << "a mirror turns one axis the other way";
}

TEST(CalibrationQuality, CoincidentPointsGiveNoFigures) {
  for (const test::CoincidentCase& k : test::CoincidentCases()) {
    SCOPED_TRACE(k.what);
    const CalibrationQuality q = AssessCalibration(k.calibration, 1400, 1100);
    EXPECT_FALSE(q.usable);
    EXPECT_EQ(q.coincident[0], k.involved[0] + 1);
    EXPECT_EQ(q.coincident[1], k.involved[1] + 1);
    EXPECT_EQ(q.errorFactor, 0.0);
  }
}

// Without a picture size the rectangle of the reference pixels stands for the picture.
TEST(CalibrationQuality, WithoutAPictureSizeThePointsRectangleIsThePicture) {
  const SyntheticMap map = QUALITY_MAPS[1];
  const int32_t px[3] = {200, 1200, 200}, py[3] = {300, 300, 1100};
  const CalibrationQuality q = AssessCalibration(map.Calibrate(px, py), 0, 0);
  ASSERT_TRUE(q.usable);
  EXPECT_NEAR(q.spanShare, 0.5, 1e-12);
  EXPECT_NEAR(q.errorFactor, 1.0, 1e-9) << "the corners of a right triangle's rectangle";
}

// ---- a fourth point ----

TEST(CheckPoint, AtItsTruePositionTheResidualIsUnderAPixel) {
  for (const SyntheticMap& map : QUALITY_MAPS) {
    SCOPED_TRACE(map.name);
    const MapCalibration c = map.WellShapedCalibration();
    const int32_t x = map.width * 3 / 5, y = map.height / 2 + 37;
    double lat, lon;
    map.PositionOf(x, y, lat, lon);
    const CheckPointResidual r = MeasureCheckPoint(c, x, y, float(lon), float(lat));
    EXPECT_LT(r.pixels, 1.5);  // the pixel is whole: up to 1 pixel, plus float positions
    EXPECT_LT(r.metres, 1.5 * map.metresPerPixel);
  }
}

// A fourth point tapped 10 pixels away from where its position is shown: 10 pixels and 10
// times the map's metres per pixel.
TEST(CheckPoint, TappedTenPixelsOffGivesTenPixelsAndTheirMetres) {
  for (const SyntheticMap& map : QUALITY_MAPS) {
    SCOPED_TRACE(map.name);
    const MapCalibration c = map.WellShapedCalibration();
    const int32_t x = map.width / 3, y = map.height * 2 / 3;
    double lat, lon;
    map.PositionOf(x, y, lat, lon);
    for (const auto& d : {std::pair{10, 0}, std::pair{0, -10}, std::pair{6, 8}}) {
      const CheckPointResidual r =
          MeasureCheckPoint(c, x + d.first, y + d.second, float(lon), float(lat));
      EXPECT_NEAR(r.pixels, 10.0, 1.5);
      const double expected = 10.0 * map.metresPerPixel;
      EXPECT_NEAR(r.metres, expected, 1.5 * map.metresPerPixel);
    }
  }
}

}  // namespace
}  // namespace vm
