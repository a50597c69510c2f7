// Vincenty's inverse and direct formulae against GeographicLib, their special cases, and the
// inputs that are known to be hard for them.
#include "geo/geodesic.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

#include "tests/geo/geo_reference.h"

namespace vm {
namespace {

using test::BearingDifference;
using test::ReferenceDistance;
using test::ReferenceGeodesic;

// The iteration stops on a 1e-7 rad comparison of lambda (sigma for the direct formula) and
// keeps the terms of the pass before, which leaves up to about 0.6 m of distance error.
constexpr double DISTANCE_TOLERANCE_M = 1.0;
constexpr double BEARING_TOLERANCE_DEG = 1e-3;

struct Pair {
  float lat1, lon1, lat2, lon2;
};

int32_t Units(float degrees) { return static_cast<int32_t>(degrees * 100000.0f); }

double Degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

// How far rounding a position to floats can move it, metres: half the diagonal of the float
// grid cell there. A computed destination is held in floats, so comparisons of it allow this.
double FloatResolutionMetres(float lat, float lon) {
  const auto ulp = [](float v) {
    const float a = std::fabs(v);
    return static_cast<double>(std::nextafter(a, std::numeric_limits<float>::infinity()) - a);
  };
  const double metresPerDegree = 111320.0;
  return 0.5 * std::hypot(ulp(lat) * metresPerDegree,
                          ulp(lon) * metresPerDegree * std::cos(lat * std::numbers::pi / 180.0));
}

// Lines of 10 m to 100 km anywhere up to 89 degrees of latitude; every 40th one due north or
// due south, so that both points keep the same longitude.
std::vector<Pair> ShortPairs(int count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0), lon(-180.0, 180.0), azimuth(-180.0, 180.0),
      logDistance(1.0, 5.0);
  std::vector<Pair> pairs;
  for (int i = 0; i < count; ++i) {
    const float lat1 = static_cast<float>(unit(rng) * 89.0), lon1 = static_cast<float>(lon(rng));
    double az = azimuth(rng);
    if (i % 40 == 0) az = (i % 80 == 0) ? 0.0 : 180.0;
    double lat2, lon2;
    ReferenceGeodesic().Direct(lat1, lon1, az, std::pow(10.0, logDistance(rng)), lat2, lon2);
    pairs.push_back({lat1, lon1, static_cast<float>(lat2), static_cast<float>(lon2)});
  }
  return pairs;
}

// Pairs spread evenly over the globe, leaving out those within 2 degrees of antipodal (where
// Vincenty's iteration converges slowly or not at all).
std::vector<Pair> LongPairs(int count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0), lon(-180.0, 180.0);
  std::vector<Pair> pairs;
  while (static_cast<int>(pairs.size()) < count) {
    const Pair p{static_cast<float>(Degrees(std::asin(unit(rng)))), static_cast<float>(lon(rng)),
                 static_cast<float>(Degrees(std::asin(unit(rng)))), static_cast<float>(lon(rng))};
    double s12;
    const double arc = ReferenceGeodesic().Inverse(p.lat1, p.lon1, p.lat2, p.lon2, s12);
    if (arc <= 178.0) pairs.push_back(p);
  }
  return pairs;
}

testing::AssertionResult AgreesWithReference(const Pair& p) {
  double s12, azi1, azi2;
  ReferenceGeodesic().Inverse(p.lat1, p.lon1, p.lat2, p.lon2, s12, azi1, azi2);
  double distance;
  float bearing;
  GeodesicInverse(distance, bearing, p.lat1, p.lon1, p.lat2, p.lon2);
  auto failure = [&] {
    return testing::AssertionFailure()
           << "(" << p.lat1 << ", " << p.lon1 << ") to (" << p.lat2 << ", " << p.lon2
           << "): distance " << distance << " m against " << s12 << ", bearing " << bearing
           << " against " << azi1;
  };
  if (!(std::fabs(distance - s12) <= DISTANCE_TOLERANCE_M)) return failure();
  if (!(bearing >= 0.0f && bearing < 360.0f)) return failure();
  if (Units(p.lon1) == Units(p.lon2)) {
    // Same truncated longitude: due north or due south by definition.
    if (bearing != (Units(p.lat1) < Units(p.lat2) ? 0.0f : 180.0f)) return failure();
  } else if (!(BearingDifference(bearing, azi1) <= BEARING_TOLERANCE_DEG)) {
    return failure();
  }
  return testing::AssertionSuccess();
}

TEST(GeodesicInverse, AgreesWithGeographicLibOnLinesUnder100Km) {
  for (const Pair& p : ShortPairs(3000, 20240611)) ASSERT_TRUE(AgreesWithReference(p));
}

TEST(GeodesicInverse, AgreesWithGeographicLibAcrossTheGlobe) {
  for (const Pair& p : LongPairs(3000, 19750401)) ASSERT_TRUE(AgreesWithReference(p));
}

// Expected values: NaN stands for "as GeographicLib gives it"; a bearing of -1 for "any".
struct InverseCase {
  const char* what;
  Pair p;
  double distance;
  float bearing;
};

constexpr double REFERENCE = std::numeric_limits<double>::quiet_NaN();
constexpr float REFERENCE_BEARING = std::numeric_limits<float>::quiet_NaN();
constexpr float ANY_BEARING = -1.0f;

const InverseCase INVERSE_CASES[] = {
    {"identical positions", {47.3f, 8.5f, 47.3f, 8.5f}, 0.0, 0.0f},
    // Both truncate to (4500001, 700001) units of 0.00001 degree, though 0.6 m apart.
    {"same 0.00001-degree cell", {45.0000114f, 7.00001287f, 45.0000153f, 7.00001812f}, 0.0, 0.0f},
    // 0.84 m apart, on either side of a cell boundary once the product is rounded to float
    // (45.0000076 x 100000 = 4500000.76 becomes 4500001 in single precision).
    {"straddling a cell boundary", {45.0f, 7.0f, 45.0000076f, 7.0f}, REFERENCE, 0.0f},
    // 1.7 m apart east of 167.8 degrees: 179.500031 x 100000 is 17950003.05, which single
    // precision (steps of 2 there) holds as 17950004, the same unit as its neighbour's.
    {"neighbours east of 167.8 share a cell", {10.0f, 179.500031f, 10.0f, 179.500046f}, 0.0, 0.0f},
    {"due north on the meridian", {46.0f, 7.0f, 47.0f, 7.0f}, REFERENCE, 0.0f},
    {"due south on the meridian", {47.0f, 7.0f, 46.0f, 7.0f}, REFERENCE, 180.0f},
    {"to the north pole", {0.0f, 30.0f, 90.0f, 30.0f}, 10001965.7293, 0.0f},
    {"from the south pole", {-90.0f, 0.0f, -80.0f, 0.0f}, REFERENCE, 0.0f},
    {"over the pole", {89.0f, 0.0f, 89.0f, 180.0f}, REFERENCE, REFERENCE_BEARING},
    {"east along the equator", {0.0f, 10.0f, 0.0f, 11.0f}, REFERENCE, 90.0f},
    {"west along the equator", {0.0f, 11.0f, 0.0f, 10.0f}, REFERENCE, 270.0f},
    {"east along the equator across 180", {0.0f, 179.5f, 0.0f, -179.5f}, REFERENCE, 90.0f},
    {"west along the equator across 180", {0.0f, -179.5f, 0.0f, 179.5f}, REFERENCE, 270.0f},
    {"a westward bearing is 180..360", {10.0f, 10.0f, 10.0f, 9.0f}, REFERENCE, REFERENCE_BEARING},
    {"north-east across 180", {-16.0f, 179.9f, -15.9f, -179.9f}, REFERENCE, REFERENCE_BEARING},
    // A classic failure of the lambda test: sigma is a hair below 0 before the quadrant
    // correction, and points exactly opposite each other came out 0 m apart. The shortest
    // line runs over a pole: half a meridian.
    {"exactly antipodal", {10.0f, 20.0f, -10.0f, -160.0f}, 20003931.4586, ANY_BEARING},
    {"antipodal on the equator", {0.0f, 0.0f, 0.0f, 180.0f}, 20003931.4586, ANY_BEARING},
    {"pole to pole", {90.0f, 0.0f, -90.0f, 0.0f}, 20003931.4586, 180.0f},
};

void PrintTo(const InverseCase& c, std::ostream* os) { *os << c.what; }

class GeodesicInverseCases : public testing::TestWithParam<InverseCase> {};

TEST_P(GeodesicInverseCases, GiveTheirDistanceAndBearing) {
  const InverseCase& c = GetParam();
  const Pair& p = c.p;
  double s12, azi1, azi2;
  ReferenceGeodesic().Inverse(p.lat1, p.lon1, p.lat2, p.lon2, s12, azi1, azi2);
  double distance = -1.0;
  float bearing = -1.0f;
  GeodesicInverse(distance, bearing, p.lat1, p.lon1, p.lat2, p.lon2);

  if (std::isnan(c.distance)) {
    EXPECT_NEAR(distance, s12, DISTANCE_TOLERANCE_M);
    EXPECT_GT(distance, 0.0);
  } else if (c.distance == 0.0) {
    EXPECT_EQ(distance, 0.0);
  } else {
    EXPECT_NEAR(distance, c.distance, DISTANCE_TOLERANCE_M);
  }
  EXPECT_GE(bearing, 0.0f);
  EXPECT_LT(bearing, 360.0f);
  if (std::isnan(c.bearing)) {
    EXPECT_LE(BearingDifference(bearing, azi1), BEARING_TOLERANCE_DEG) << "reference " << azi1;
  } else if (c.bearing != ANY_BEARING) {
    EXPECT_EQ(bearing, c.bearing);
  }
}

INSTANTIATE_TEST_SUITE_P(SpecialCases, GeodesicInverseCases, testing::ValuesIn(INVERSE_CASES),
                         [](const testing::TestParamInfo<InverseCase>& info) {
                           return test::CaseName(info.param.what);
                         });

TEST(GeodesicInverse, BearingJustWestOfNorthIsNeverReportedAs360) {
  // The bearing here is about -2e-6 degree, which single precision rounds to 360.
  double distance;
  float bearing;
  GeodesicInverse(distance, bearing, 0.0f, 10.0f, 80.0f, 9.99999f);
  EXPECT_GE(bearing, 0.0f);
  EXPECT_LT(bearing, 360.0f);
  EXPECT_LE(BearingDifference(bearing, 0.0), 1e-4);
}

// Vincenty's iteration does not settle for these; it must still stop, with finite values of
// the right size, after its pass limit.
TEST(GeodesicInverse, NearlyAntipodalPairsReturnFiniteValuesAtOnce) {
  std::mt19937 rng(4242);
  std::uniform_real_distribution<double> unit(-1.0, 1.0), lon(-180.0, 180.0);
  for (int i = 0; i < 200; ++i) {
    const float lat1 = static_cast<float>(unit(rng) * (i % 2 ? 3.0 : 80.0));
    const float lon1 = static_cast<float>(lon(rng));
    const float lat2 = static_cast<float>(-lat1 + unit(rng) * 0.8);
    const float lon2 = static_cast<float>(std::remainder(lon1 + 180.0 + unit(rng) * 0.8, 360.0));
    double distance;
    float bearing;
    GeodesicInverse(distance, bearing, lat1, lon1, lat2, lon2);
    ASSERT_TRUE(std::isfinite(distance)) << lat1 << " " << lon1 << " " << lat2 << " " << lon2;
    ASSERT_GT(distance, 19.5e6) << lat1 << " " << lon1 << " " << lat2 << " " << lon2;
    ASSERT_LT(distance, 20.1e6) << lat1 << " " << lon1 << " " << lat2 << " " << lon2;
    ASSERT_GE(bearing, 0.0f);
    ASSERT_LT(bearing, 360.0f);
  }
}

TEST(GeodesicInverse, ClassicNonConvergingPairReturnsFiniteValues) {
  double distance;
  float bearing;
  GeodesicInverse(distance, bearing, 0.0f, 0.0f, 0.5f, 179.7f);
  EXPECT_TRUE(std::isfinite(distance));
  EXPECT_NEAR(distance, ReferenceDistance(0.0, 0.0, 0.5, 179.7), 0.01 * distance);
  EXPECT_GE(bearing, 0.0f);
  EXPECT_LT(bearing, 360.0f);
}

TEST(GeodesicInverse, NonFiniteInputGivesZeroDistanceAndBearing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Pair bad[] = {{nan, 7.0f, 46.0f, 7.0f}, {46.0f, inf, 46.0f, 7.0f}, {46.0f, 7.0f, -inf, 7.0f},
                      {46.0f, 7.0f, 46.0f, nan}};
  for (const Pair& p : bad) {
    double distance = -1.0;
    float bearing = -1.0f;
    GeodesicInverse(distance, bearing, p.lat1, p.lon1, p.lat2, p.lon2);
    EXPECT_EQ(distance, 0.0);
    EXPECT_EQ(bearing, 0.0f);
  }
}

TEST(GeodesicInverse, HugeInputsStayFinite) {
  const float big = std::numeric_limits<float>::max();
  double distance;
  float bearing;
  GeodesicInverse(distance, bearing, big, -big, -big, big);
  EXPECT_TRUE(std::isfinite(distance));
  EXPECT_GE(bearing, 0.0f);
  EXPECT_LT(bearing, 360.0f);
}

// ---- distance alone ----

// Pairs of every kind the inverse treats apart: anywhere, nearly antipodal (the iteration runs
// to its limit), within a few float steps of each other (coincident at 0.00001 degree or just
// not), along one meridian, along the equator, at the poles, beyond the latitude range and
// non-finite.
std::vector<Pair> PairsOfEveryKind(int count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> lat(-90.0f, 90.0f), lon(-180.0f, 180.0f),
      tiny(-2e-5f, 2e-5f), near(-0.8f, 0.8f), huge(-1e30f, 1e30f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<Pair> pairs;
  for (int i = 0; i < count; ++i) {
    const float lat1 = lat(rng), lon1 = lon(rng);
    switch (i % 10) {
      case 0:
        pairs.push_back({lat1, lon1, lat(rng), lon(rng)});
        break;
      case 1:
        pairs.push_back({lat1, lon1, -lat1 + near(rng), lon1 + 180.0f + near(rng)});
        break;
      case 2:
        pairs.push_back({lat1, lon1, lat1 + tiny(rng), lon1 + tiny(rng)});
        break;
      case 3:
        pairs.push_back({lat1, lon1, lat1, std::nextafter(lon1, inf)});
        break;
      case 4:
        pairs.push_back({lat1, lon1, lat(rng), lon1});
        break;
      case 5:
        pairs.push_back({0.0f, lon1, 0.0f, lon(rng)});
        break;
      case 6:
        pairs.push_back({i % 20 == 6 ? 90.0f : -90.0f, lon1, lat(rng), lon(rng)});
        break;
      case 7:
        pairs.push_back({huge(rng), huge(rng), lat1, lon1});
        break;
      case 8:
        pairs.push_back({lat1, lon1, lat1 + near(rng), lon1 + near(rng)});
        break;
      default: {
        Pair p{lat1, lon1, lat(rng), lon(rng)};
        float* coordinates[] = {&p.lat1, &p.lon1, &p.lat2, &p.lon2};
        *coordinates[(i / 10) % 4] = (i / 40) % 2 ? nan : -inf;
        pairs.push_back(p);
      }
    }
  }
  return pairs;
}

uint64_t Bits(double value) { return std::bit_cast<uint64_t>(value); }

TEST(GeodesicDistance, IsTheInversesDistanceBitForBit) {
  for (const Pair& p : PairsOfEveryKind(60000, 20261221)) {
    double distance;
    float bearing;
    GeodesicInverse(distance, bearing, p.lat1, p.lon1, p.lat2, p.lon2);
    const double alone = GeodesicDistance(p.lat1, p.lon1, p.lat2, p.lon2);
    ASSERT_EQ(Bits(alone), Bits(distance))
        << "(" << p.lat1 << ", " << p.lon1 << ") to (" << p.lat2 << ", " << p.lon2 << "): " << alone
        << " m against " << distance;
  }
}

// One end worked out once serves any number of measurements, from either side, and gives
// what the end worked out afresh gives.
TEST(GeodesicDistance, AnEndKeptForManyMeasurementsGivesTheSameDistances) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> lat(-89.0f, 89.0f), lon(-180.0f, 180.0f),
      around(-0.5f, 0.5f);
  for (int k = 0; k < 20; ++k) {
    const float keptLat = lat(rng), keptLon = lon(rng);
    const GeodesicEnd kept = MakeGeodesicEnd(keptLat, keptLon);
    for (int i = 0; i < 500; ++i) {
      const bool local = i % 2 == 0;
      const float otherLat = local ? keptLat + around(rng) : lat(rng);
      const float otherLon = local ? keptLon + around(rng) : lon(rng);
      const GeodesicEnd other = MakeGeodesicEnd(otherLat, otherLon);
      double forward, backward;
      float bearing;
      GeodesicInverse(forward, bearing, keptLat, keptLon, otherLat, otherLon);
      GeodesicInverse(backward, bearing, otherLat, otherLon, keptLat, keptLon);
      ASSERT_EQ(Bits(GeodesicDistance(kept, other)), Bits(forward));
      ASSERT_EQ(Bits(GeodesicDistance(other, kept)), Bits(backward));
      ASSERT_GT(forward, 0.0);
    }
  }
}

// ---- direct formula ----

struct Walk {
  float lat1, lon1, bearing, distance;
};

std::vector<Walk> Walks(int count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0), lon(-180.0, 180.0), azimuth(0.0, 360.0),
      logDistance(1.0, 7.28);  // 10 m to 19,000 km
  std::vector<Walk> walks;
  for (int i = 0; i < count; ++i) {
    walks.push_back({static_cast<float>(Degrees(std::asin(unit(rng)))),
                     static_cast<float>(lon(rng)), static_cast<float>(azimuth(rng)),
                     static_cast<float>(std::pow(10.0, logDistance(rng)))});
  }
  return walks;
}

TEST(GeodesicDirect, AgreesWithGeographicLib) {
  for (const Walk& w : Walks(3000, 31337)) {
    double refLat, refLon;
    ReferenceGeodesic().Direct(w.lat1, w.lon1, w.bearing, w.distance, refLat, refLon);
    float lat2, lon2;
    GeodesicDirect(lat2, lon2, w.distance, w.lat1, w.lon1, w.bearing);
    const double miss = ReferenceDistance(refLat, refLon, lat2, lon2);
    ASSERT_LE(miss, DISTANCE_TOLERANCE_M + FloatResolutionMetres(lat2, lon2))
        << "from (" << w.lat1 << ", " << w.lon1 << ") " << w.distance << " m at " << w.bearing;
  }
}

TEST(GeodesicDirect, ThenInverseComesBackToTheWalk) {
  for (const Walk& w : Walks(2000, 8086)) {
    float lat2, lon2;
    GeodesicDirect(lat2, lon2, w.distance, w.lat1, w.lon1, w.bearing);
    double distance;
    float bearing;
    GeodesicInverse(distance, bearing, w.lat1, w.lon1, lat2, lon2);
    const auto where = [&] {
      return testing::Message() << "from (" << w.lat1 << ", " << w.lon1 << ") " << w.distance
                                << " m at " << w.bearing;
    };
    ASSERT_NEAR(distance, w.distance, DISTANCE_TOLERANCE_M + FloatResolutionMetres(lat2, lon2))
        << where();
    // Below 100 km the float rounding of the destination alone turns the bearing by more.
    if (w.distance > 100000.0f && Units(w.lon1) != Units(lon2)) {
      ASSERT_LE(BearingDifference(bearing, w.bearing), BEARING_TOLERANCE_DEG) << where();
    }
  }
}

TEST(GeodesicDirect, ZeroDistanceReturnsTheStart) {
  for (const float bearing : {0.0f, 45.0f, 90.0f, 200.0f}) {
    float lat2, lon2;
    GeodesicDirect(lat2, lon2, 0.0f, 51.4778f, -0.0015f, bearing);
    EXPECT_FLOAT_EQ(lat2, 51.4778f);
    EXPECT_FLOAT_EQ(lon2, -0.0015f);
  }
}

TEST(GeodesicDirect, NorthAndSouthKeepTheLongitude) {
  float lat2, lon2;
  GeodesicDirect(lat2, lon2, 10000.0f, 46.0f, 7.0f, 0.0f);
  EXPECT_FLOAT_EQ(lon2, 7.0f);
  EXPECT_GT(lat2, 46.0f);
  EXPECT_NEAR(ReferenceDistance(46.0, 7.0, lat2, lon2), 10000.0, 1.0);
  GeodesicDirect(lat2, lon2, 10000.0f, 46.0f, 7.0f, 180.0f);
  EXPECT_FLOAT_EQ(lon2, 7.0f);
  EXPECT_LT(lat2, 46.0f);
  EXPECT_NEAR(ReferenceDistance(46.0, 7.0, lat2, lon2), 10000.0, 1.0);
}

TEST(GeodesicDirect, EastAcrossThe180thMeridianGoesBeyond180) {
  float lat2, lon2;
  GeodesicDirect(lat2, lon2, 50000.0f, -16.8f, 179.9f, 90.0f);
  double refLat, refLon;
  ReferenceGeodesic().Direct(-16.8, 179.9, 90.0, 50000.0, refLat, refLon);
  EXPECT_GT(lon2, 180.0f);
  EXPECT_NEAR(lon2, refLon + 360.0, 1e-5);
  EXPECT_NEAR(lat2, refLat, 1e-5);
}

// With the ten-digit pi, 90 degrees converts to a hair more than pi/2, where tan changes sign;
// a walk from the north pole must not start at the south pole.
TEST(GeodesicDirect, WalkFromThePoleLeavesThatPole) {
  float lat2, lon2;
  GeodesicDirect(lat2, lon2, 111694.0f, 90.0f, 0.0f, 180.0f);
  EXPECT_NEAR(lat2, 89.0f, 1e-4);
  GeodesicDirect(lat2, lon2, 111694.0f, -90.0f, 0.0f, 0.0f);
  EXPECT_NEAR(lat2, -89.0f, 1e-4);
}

TEST(GeodesicDirect, NearlyHalfwayRoundTheEarthStaysFinite) {
  for (const float bearing : {0.0f, 30.0f, 90.0f, 135.0f}) {
    float lat2, lon2;
    GeodesicDirect(lat2, lon2, 20003000.0f, 0.0f, 0.0f, bearing);
    EXPECT_TRUE(std::isfinite(lat2));
    EXPECT_TRUE(std::isfinite(lon2));
    double refLat, refLon;
    ReferenceGeodesic().Direct(0.0, 0.0, bearing, 20003000.0, refLat, refLon);
    EXPECT_LE(ReferenceDistance(refLat, refLon, lat2, lon2),
              DISTANCE_TOLERANCE_M + FloatResolutionMetres(lat2, lon2));
  }
}

TEST(GeodesicDirect, NonFiniteInputStaysAtTheStart) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const Walk& w : {Walk{46.0f, 7.0f, 90.0f, nan}, Walk{46.0f, 7.0f, inf, 1000.0f},
                        Walk{46.0f, 7.0f, 90.0f, -inf}}) {
    float lat2, lon2;
    GeodesicDirect(lat2, lon2, w.distance, w.lat1, w.lon1, w.bearing);
    EXPECT_EQ(lat2, 46.0f);
    EXPECT_EQ(lon2, 7.0f);
  }
}

}  // namespace
}  // namespace vm
