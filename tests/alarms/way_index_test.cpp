// The index over a way's segments: it finds what measuring every segment finds, measures few
// of them, and its distances are the program's ellipsoidal ones.
#include "alarms/way_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "geo/geodesic.h"
#include "tests/alarms/way_paths.h"

namespace vm {
namespace {

double EverySegment(const WayIndex& index, float latitude, float longitude) {
  double best = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < index.SegmentCount(); ++i) {
    best = std::min(best, index.SegmentDistance(i, latitude, longitude));
  }
  return best;
}

TEST(WayIndexTest, FindsWhatMeasuringEverySegmentFinds) {
  const std::vector<WayPoint> way = test::WindingWay(2000, 7);
  const WayIndex index(way);
  ASSERT_EQ(index.SegmentCount(), 1999u);
  std::mt19937 random(11);
  std::uniform_int_distribution<size_t> pick(0, way.size() - 1);
  std::uniform_real_distribution<float> bearing(0.0f, 360.0f);
  std::uniform_real_distribution<float> away(0.0f, 800.0f);
  size_t measured = 0;
  size_t queries = 0;
  int within = 0;
  for (int k = 0; k < 400; ++k) {
    float latitude = 0.0f;
    float longitude = 0.0f;
    const WayPoint& near = way[pick(random)];
    GeodesicDirect(latitude, longitude, away(random), near.latitude, near.longitude,
                   bearing(random));
    const double truth = EverySegment(index, latitude, longitude);
    for (const double limit : {50.0, 100.0, 200.0, 500.0}) {
      SCOPED_TRACE(testing::Message() << "query " << k << " limit " << limit);
      const double found = index.DistanceWithin(latitude, longitude, limit);
      measured += index.LastMeasured();
      ++queries;
      ASSERT_EQ(found <= limit, truth <= limit) << "found " << found << " truth " << truth;
      if (truth <= limit) {
        ++within;
        EXPECT_EQ(found, truth);  // the nearest segment is among those measured
      }
    }
  }
  EXPECT_GT(within, 400);  // the table covers both sides of every limit
  EXPECT_LT(within, 1400);
  // A handful of segments a query, not the way's 1999.
  EXPECT_LT(static_cast<double>(measured) / static_cast<double>(queries), 40.0);
}

// A segment along the 14th meridian, 0.01 degree (about 1.1 km) long, and positions placed
// beside it and beyond its ends with the direct formula: the distance is the one placed.
TEST(WayIndexTest, DistanceToASegmentIsTheEllipsoidalOne) {
  const std::vector<WayPoint> way = {{50.0f, 14.0f}, {50.01f, 14.0f}};
  const WayIndex index(way);
  struct Case {
    const char* legend;
    float fromLatitude;
    float bearing;
    float metres;
  };
  const Case cases[] = {
      {"east of the middle", 50.005f, 90.0f, 150.0f},
      {"west of the middle", 50.005f, 270.0f, 499.0f},
      {"close east, a quarter along", 50.0025f, 90.0f, 10.0f},
      {"north of the far end", 50.01f, 0.0f, 100.0f},
      {"south-west of the near end", 50.0f, 225.0f, 300.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    float latitude = 0.0f;
    float longitude = 0.0f;
    GeodesicDirect(latitude, longitude, c.metres, c.fromLatitude, 14.0f, c.bearing);
    // The positions are float degrees: some tenths of a metre either way.
    EXPECT_NEAR(index.SegmentDistance(0, latitude, longitude), c.metres, 1.0);
    EXPECT_NEAR(index.DistanceWithin(latitude, longitude, 500.0), c.metres, 1.0);
  }
}

TEST(WayIndexTest, OneVertexIsAWayOfOnePointAndNoVertexIsNoWay) {
  const WayPoint only{50.0f, 14.0f};
  const WayIndex single(std::vector<WayPoint>{only});
  float latitude = 0.0f;
  float longitude = 0.0f;
  GeodesicDirect(latitude, longitude, 80.0f, 50.0f, 14.0f, 30.0f);
  EXPECT_EQ(single.DistanceWithin(latitude, longitude, 100.0),
            GeodesicDistance(latitude, longitude, 50.0f, 14.0f));
  EXPECT_GT(single.DistanceWithin(latitude, longitude, 50.0), 50.0);

  const WayIndex none{std::vector<WayPoint>{}};
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(std::isinf(none.DistanceWithin(50.0f, 14.0f, 500.0)));
}

// Far north the degrees of longitude are short: a box too narrow there would miss the way.
TEST(WayIndexTest, FindsTheWayFarNorth) {
  const std::vector<WayPoint> way = {{78.2f, 15.5f}, {78.2f, 15.7f}};
  const WayIndex index(way);
  float latitude = 0.0f;
  float longitude = 0.0f;
  GeodesicDirect(latitude, longitude, 180.0f, 78.2f, 15.6f, 0.0f);
  EXPECT_NEAR(index.DistanceWithin(latitude, longitude, 200.0), 180.0, 2.0);
  EXPECT_GT(index.DistanceWithin(latitude, longitude, 100.0), 100.0);
}

}  // namespace
}  // namespace vm
