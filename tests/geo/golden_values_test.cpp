// Golden values: fixed inputs and the exact results of the program's own arithmetic, worked
// out once and pinned bit for bit (doubles and floats as hexadecimal literals). The tests
// beside these compare with GeographicLib within a metre or two pixels, which a changed
// constant (pi to ten digits or in full, 1/0.54 or 1.852), a scale averaged over two pairs
// instead of three, or a rounding that is symmetric about zero instead of adding 0.5 would
// all pass; these rows do not.
#include <gtest/gtest.h>

#include <cstdint>

#include "geo/calibration.h"
#include "geo/geodesic.h"
#include "geo/pixel_position.h"

namespace vm {
namespace {

// One row of inverse input and its pinned result. Distance is a double and bearing a float, as
// GeodesicInverse returns them, so the bearing literals need the f suffix: 0x1.adec3cp+5f is about
// 53.74 degrees, 0x1.26346417c893dp+14 about 18.8 km.
struct InverseCase {
  const char* legend;
  float lat1, lon1, lat2, lon2;
  double distance;
  float bearing;
};

// Pins the inverse on short, long, nearly antipodal and meridian lines. A deliberate change to the
// arithmetic has to come with newly worked out rows.
TEST(GoldenValues, GeodesicInverse) {
  const InverseCase cases[] = {
      {"20 km north-east", 47.0f, 8.0f, 47.1f, 8.2f, 0x1.26346417c893dp+14, 0x1.adec3cp+5f},
      {"along a parallel", 50.0f, 14.0f, 50.0f, 14.5f, 0x1.180f7b51ced66p+15, 0x1.673be4p+6f},
      {"Sydney to London", -33.9f, 151.2f, 51.5f, -0.1f, 0x1.033f83b1152f9p+24, 0x1.3f36b6p+8f},
      {"800 m in town", 48.12345f, 11.71568f, 48.13f, 11.72f, 0x1.8e12052027954p+9,
       0x1.7d2e48p+4f},
      {"nearly antipodal", 0.5f, 0.5f, -0.5f, 179.5f, 0x1.300cae84df774p+24, 0x1.6801c6p+6f},
      {"due south on a meridian", 10.0f, 20.0f, -5.0f, 20.0f, 0x1.94f7448c4656ep+20, 180.0f},
  };
  for (const InverseCase& c : cases) {
    // The EXPECT checks carry on after a mismatch, so the trace is what ties each failure to its
    // row.
    SCOPED_TRACE(c.legend);
    // No row expects a negative distance or bearing, so an output left unwritten fails the
    // comparison.
    double distance = -1.0;
    float bearing = -1.0f;
    GeodesicInverse(distance, bearing, c.lat1, c.lon1, c.lat2, c.lon2);
    // EXPECT_EQ compares with plain ==, without the few-ulp allowance of EXPECT_DOUBLE_EQ.
    EXPECT_EQ(distance, c.distance);
    EXPECT_EQ(bearing, c.bearing);
    // The distance-only function must return the very same double as the full inverse.
    EXPECT_EQ(GeodesicDistance(c.lat1, c.lon1, c.lat2, c.lon2), c.distance);
  }
}

// The inputs stand in the order GeodesicDirect takes them, distance first; lat2 and lon2 are the
// expected destination in degrees.
struct DirectCase {
  const char* legend;
  float distance, lat1, lon1, bearing;
  float lat2, lon2;
};

// Even rounding residue is pinned: the equator row expects a latitude of about -4.5e-11 degrees,
// not 0.
TEST(GoldenValues, GeodesicDirect) {
  const DirectCase cases[] = {
      {"10 km north-east", 10000.0f, 47.0f, 8.0f, 45.0f, 0x1.78823p+5f, 0x1.02fa88p+3f},
      {"1000 km west-north-west", 1000000.0f, -33.9f, 151.2f, 290.0f, -0x1.e6c53ap+4f,
       0x1.1ad2b4p+7f},
      {"due east", 45678.0f, 50.0f, 14.0f, 90.0f, 0x1.8ffc6cp+5f, 0x1.d4631p+3f},
      {"along the equator", 19000000.0f, 0.0f, 0.0f, 90.0f, -0x1.886a26p-35f, 0x1.555c1cp+7f},
      {"a step and a half", 1.5f, 48.12345f, 11.71568f, 359.9f, 0x1.80fcdcp+5f, 0x1.76e6dap+3f},
  };
  for (const DirectCase& c : cases) {
    SCOPED_TRACE(c.legend);
    float lat = 0.0f, lon = 0.0f;
    GeodesicDirect(lat, lon, c.distance, c.lat1, c.lon1, c.bearing);
    EXPECT_EQ(lat, c.lat2);
    EXPECT_EQ(lon, c.lon2);
  }
}

// One position with the pixels two different projections give it. They agree only roughly, (799,
// 778) against (801, 776) in the first row, so each has its own expected pair.
struct PixelCase {
  float lon, lat;
  int32_t x, y;  // PositionToPixel
  int32_t offX, offY;  // ProjectOffPicture
};
// Longitude comes before latitude here, the reverse of the geodesic rows.
struct PositionCase {
  int32_t x, y;
  float lon, lat;  // PixelToPosition
};
// A calibration of three reference points, where index i of x, y, lon and lat describes the same
// point, with the results expected from it.
struct GoldenMap {
  const char* legend;
  int32_t x[3], y[3];
  float lon[3], lat[3];
  // Pixels per metre: 0x1.1df185d370e13p-3 is about 0.1396, or some 7.16 m a pixel.
  double scale;  // CalibrationScale
  PixelCase pixels[3];
  PositionCase positions[6];
};

// The pixel rows include places far outside the reference points, on both sides of them, because
// rounding by adding 0.5 and truncating treats negative values differently: -3.6 becomes -3, where
// symmetric rounding gives -4. On the sheared map the two projections part by hundreds of pixels.
const GoldenMap GOLDEN_MAPS[] = {
    {"north up, about 7 m a pixel",
     {50, 1550, 900},
     {50, 60, 1350},
     {14.005f, 14.155f, 14.09f},
     {49.996785f, 49.99614f, 49.91319f},
     0x1.1df185d370e13p-3,
     {{14.08f, 49.95f, 799, 778, 801, 776},
      {14.2f, 50.05f, 1999, -775, 2000, -779},
      {13.0f, 49.0f, -10253, 15444, -10218, 15460}},
     {{0, 0, 0x1.bffff8p+3f, 0x1.900004p+5f},
      {700, 700, 0x1.c23e9ap+3f, 0x1.8fa3eep+5f},
      {1550, 60, 0x1.c4f5c2p+3f, 0x1.8ff818p+5f},  // point 2 itself
      {-300, 2000, 0x1.bf0e3ap+3f, 0x1.8ef866p+5f},
      {2600, -50, 0x1.c8509p+3f, 0x1.90065cp+5f},
      {901, 1351, 0x1.c2e21ap+3f, 0x1.8f4e14p+5f}}},
    {"turned and sheared",
     {120, 2210, 640},
     {300, 150, 1720},
     {8.51234f, 8.64321f, 8.47011f},
     {47.40112f, 47.38975f, 47.30821f},
     0x1.4e5920b6b2165p-3,
     {{8.55f, 47.35f, 918, 691, 757, 1118},
      {8.9f, 47.6f, 5215, -5481, 4072, -4189},
      {8.0f, 47.0f, -447, 8551, -4686, 8671}},
     {{0, 0, 0x1.1037eap+3f, 0x1.7b5f5ap+5f},
      {700, 700, 0x1.11e178p+3f, 0x1.7af2ep+5f},
      {1550, 60, 0x1.1350b4p+3f, 0x1.7b3164p+5f},
      {-300, 2000, 0x1.0c4416p+3f, 0x1.7aa4bcp+5f},
      {2600, -50, 0x1.156ed6p+3f, 0x1.7b2894p+5f},
      {901, 1351, 0x1.0fe3acp+3f, 0x1.7aa5fcp+5f}}},
};

// Copies the three points in their given order, which must be kept because the conversions can
// depend on which point comes first.
MapCalibration CalibrationOf(const GoldenMap& m) {
  MapCalibration c;
  for (int i = 0; i < 3; ++i) {
    c.pixelX[i] = m.x[i];
    c.pixelY[i] = m.y[i];
    c.longitude[i] = m.lon[i];
    c.latitude[i] = m.lat[i];
  }
  return c;
}

TEST(GoldenValues, CalibrationScaleOverTheThreePairs) {
  for (const GoldenMap& m : GOLDEN_MAPS) {
    SCOPED_TRACE(m.legend);
    EXPECT_EQ(CalibrationScale(CalibrationOf(m)), m.scale);
  }
}

TEST(GoldenValues, PositionToPixelAndProjectOffPicture) {
  for (const GoldenMap& m : GOLDEN_MAPS) {
    SCOPED_TRACE(m.legend);
    const MapCalibration c = CalibrationOf(m);
    for (const PixelCase& p : m.pixels) {
      SCOPED_TRACE(::testing::Message() << p.lon << " " << p.lat);
      int32_t x = 0, y = 0;
      PositionToPixel(c, p.lon, p.lat, x, y);
      EXPECT_EQ(x, p.x);
      EXPECT_EQ(y, p.y);
      // The uncached conversion shares the expected pixel of PositionToPixel, so the two cannot
      // drift apart.
      PositionToPixelUncached(c, p.lon, p.lat, x, y);
      EXPECT_EQ(x, p.x);
      EXPECT_EQ(y, p.y);
      // Checked against its own pair, offX and offY.
      ProjectOffPicture(c, p.lon, p.lat, x, y);
      EXPECT_EQ(x, p.offX);
      EXPECT_EQ(y, p.offY);
    }
  }
}

TEST(GoldenValues, PixelToPosition) {
  for (const GoldenMap& m : GOLDEN_MAPS) {
    SCOPED_TRACE(m.legend);
    const MapCalibration c = CalibrationOf(m);
    for (const PositionCase& p : m.positions) {
      SCOPED_TRACE(::testing::Message() << p.x << " " << p.y);
      float lon = 0.0f, lat = 0.0f;
      // The outputs are longitude, then latitude, unlike GeodesicDirect; both are floats, so
      // swapping them would still compile.
      PixelToPosition(c, lon, lat, p.x, p.y);
      EXPECT_EQ(lon, p.lon);
      EXPECT_EQ(lat, p.lat);
    }
  }
}

}  // namespace
}  // namespace vm
