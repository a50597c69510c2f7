// PositionToPixel keeps the pixels per metre between reference points per calibration: its
// pixels equal, bit for bit, those of the conversion that measures everything afresh, over a
// table of maps and positions; with more calibrations in turn than the cache holds, with a
// calibration changed in place, and on several threads converting at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "geo/calibration.h"
#include "tests/geo/geo_reference.h"

namespace vm {
namespace {

struct Position {
  float longitude, latitude;  // degrees
};

struct Case {
  MapCalibration calibration;
  Position position;
  int32_t x, y;  // what the uncached conversion gives
};

// Positions over and around a calibration's triangle: its corners, points within a metre of
// them, a grid over and well beyond the picture, the antipode and a pole.
std::vector<Position> PositionsAround(const MapCalibration& c) {
  std::vector<Position> positions;
  float minLon = c.longitude[0], maxLon = minLon, minLat = c.latitude[0], maxLat = minLat;
  for (int i = 0; i < 3; ++i) {
    positions.push_back({c.longitude[i], c.latitude[i]});
    positions.push_back({c.longitude[i] + 4e-6f, c.latitude[i] - 3e-6f});  // under a metre
    minLon = std::min(minLon, c.longitude[i]);
    maxLon = std::max(maxLon, c.longitude[i]);
    minLat = std::min(minLat, c.latitude[i]);
    maxLat = std::max(maxLat, c.latitude[i]);
  }
  const float spanLon = std::max(maxLon - minLon, 0.01f),
              spanLat = std::max(maxLat - minLat, 0.01f);
  for (int i = -2; i <= 6; ++i)
    for (int j = -2; j <= 6; ++j)
      positions.push_back({minLon + spanLon * i / 4.0f, minLat + spanLat * j / 4.0f});
  positions.push_back({c.longitude[0] + 180.0f, -c.latitude[0]});
  positions.push_back({c.longitude[0], 90.0f});
  positions.push_back({std::numeric_limits<float>::quiet_NaN(), c.latitude[0]});
  return positions;
}

// Well-shaped, stretched and collinear calibrations of the synthetic maps, and the ones whose
// points share a pixel or a position.
std::vector<MapCalibration> Calibrations() {
  std::vector<MapCalibration> calibrations;
  for (const test::SyntheticMap& map : test::TEST_MAPS) {
    calibrations.push_back(map.WellShapedCalibration());
    const int32_t narrowX[3] = {10, map.width - 10, map.width / 2};
    const int32_t narrowY[3] = {map.height / 2, map.height / 2 + 5, map.height / 2 + 40};
    calibrations.push_back(map.Calibrate(narrowX, narrowY));
    const int32_t lineX[3] = {100, 400, 700}, lineY[3] = {100, 300, 500};  // one line
    calibrations.push_back(map.Calibrate(lineX, lineY));
  }
  for (const test::CoincidentCase& c : test::CoincidentCases())
    calibrations.push_back(c.calibration);
  return calibrations;
}

// Every calibration with every one of its positions, the expected pixel by the uncached
// conversion.
std::vector<Case> Table() {
  std::vector<Case> table;
  for (const MapCalibration& c : Calibrations())
    for (const Position& p : PositionsAround(c)) {
      Case row{c, p, 0, 0};
      PositionToPixelUncached(c, p.longitude, p.latitude, row.x, row.y);
      table.push_back(row);
    }
  return table;
}

// Converts the rows in `order`, cached, and counts the rows whose pixel differs.
int Mismatches(const std::vector<Case>& table, const std::vector<size_t>& order) {
  int wrong = 0;
  for (size_t k : order) {
    const Case& row = table[k];
    int32_t x = -1, y = -1;
    PositionToPixel(row.calibration, row.position.longitude, row.position.latitude, x, y);
    if (x != row.x || y != row.y) {
      ++wrong;
      ADD_FAILURE() << "row " << k << ": (" << x << ", " << y << ") instead of (" << row.x << ", "
                    << row.y << ")";
    }
  }
  return wrong;
}

std::vector<size_t> InOrder(size_t n) {
  std::vector<size_t> order(n);
  for (size_t k = 0; k < n; ++k) order[k] = k;
  return order;
}

// Interleaved: each next row from another calibration, so that the cache, which holds fewer
// calibrations than the table, keeps losing and finding them.
std::vector<size_t> Interleaved(size_t n, size_t stride) {
  std::vector<size_t> order;
  for (size_t start = 0; start < stride; ++start)
    for (size_t k = start; k < n; k += stride) order.push_back(k);
  return order;
}

TEST(CalibrationCache, GivesThePixelsOfTheUncachedConversionBitForBit) {
  const std::vector<Case> table = Table();
  ASSERT_GT(table.size(), 1000u);
  EXPECT_EQ(Mismatches(table, InOrder(table.size())), 0);
  // The second pass finds every calibration's scales known (or meets them evicted).
  EXPECT_EQ(Mismatches(table, InOrder(table.size())), 0);
  EXPECT_EQ(Mismatches(table, Interleaved(table.size(), 89)), 0);
}

// Calibrations anywhere on the globe, spanning metres to a few hundred kilometres, with their
// pixels at random (some points sharing a pixel or a position, some on one line), and
// positions on, within a metre of, a few metres from and between their reference points,
// far outside the picture, at the antipode and non-finite.
std::vector<Case> RandomTable(int calibrations, int positionsEach, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> lat(-85.0f, 85.0f), lon(-180.0f, 180.0f), unit(-1.0f, 1.0f),
      logSpan(-4.0f, 0.5f);
  std::uniform_int_distribution<int32_t> pixel(-200, 4000);
  std::vector<Case> table;
  for (int m = 0; m < calibrations; ++m) {
    MapCalibration c;
    const float centreLat = lat(rng), centreLon = lon(rng), span = std::pow(10.0f, logSpan(rng));
    for (int i = 0; i < 3; ++i) {
      c.pixelX[i] = pixel(rng);
      c.pixelY[i] = pixel(rng);
      c.latitude[i] = centreLat + span * unit(rng);
      c.longitude[i] = centreLon + span * unit(rng);
    }
    switch (m % 8) {
      case 1:  // two points share a pixel
        c.pixelX[2] = c.pixelX[1];
        c.pixelY[2] = c.pixelY[1];
        break;
      case 2:  // two points share a position
        c.latitude[1] = c.latitude[0];
        c.longitude[1] = c.longitude[0];
        break;
      case 3:  // on one line, on the picture and on the ground
        c.pixelX[2] = 2 * c.pixelX[1] - c.pixelX[0];
        c.pixelY[2] = 2 * c.pixelY[1] - c.pixelY[0];
        c.latitude[2] = 2.0f * c.latitude[1] - c.latitude[0];
        c.longitude[2] = 2.0f * c.longitude[1] - c.longitude[0];
        break;
      default:
        break;
    }
    for (int p = 0; p < positionsEach; ++p) {
      const int r = p % 3;
      Position at;
      switch (p % 7) {
        case 0:
          at = {c.longitude[r], c.latitude[r]};
          break;
        case 1:
          at = {c.longitude[r] + 6e-6f * unit(rng), c.latitude[r] + 6e-6f * unit(rng)};
          break;
        case 2:
          at = {c.longitude[r] + 1e-4f * unit(rng), c.latitude[r] + 1e-4f * unit(rng)};
          break;
        case 3:
          at = {centreLon + 20.0f * span * unit(rng), centreLat + 20.0f * span * unit(rng)};
          break;
        case 4:
          at = {c.longitude[0] + 180.0f * unit(rng),
                std::clamp(centreLat + 60.0f * unit(rng), -90.0f, 90.0f)};
          break;
        case 5:
          at = p % 2 ? Position{centreLon + 180.0f, -centreLat}
                     : Position{std::numeric_limits<float>::quiet_NaN(), centreLat};
          break;
        default:
          at = {centreLon + span * unit(rng), centreLat + span * unit(rng)};
          break;
      }
      Case row{c, at, 0, 0};
      PositionToPixelUncached(c, at.longitude, at.latitude, row.x, row.y);
      table.push_back(row);
    }
  }
  return table;
}

TEST(CalibrationCache, GivesTheUncachedPixelsOnManyRandomCalibrations) {
  const std::vector<Case> table = RandomTable(240, 140, 20261221);
  // Map after map, then each next row from another map, so that the cache keeps losing and
  // finding them.
  EXPECT_EQ(Mismatches(table, InOrder(table.size())), 0);
  EXPECT_EQ(Mismatches(table, Interleaved(table.size(), 137)), 0);
  // The table is not a degenerate one: its pixels differ from row to row.
  int distinct = 0;
  for (size_t k = 1; k < table.size(); ++k)
    if (table[k].x != table[k - 1].x || table[k].y != table[k - 1].y) ++distinct;
  EXPECT_GT(distinct, static_cast<int>(table.size() / 2));
}

TEST(CalibrationCache, FollowsACalibrationChangedInPlace) {
  // The current map's calibration is one instance, refilled when a map is calibrated again:
  // the same object with other contents must convert by its new contents.
  MapCalibration c = test::TEST_MAPS[0].WellShapedCalibration();
  const Position p = {c.longitude[2] + 0.01f, c.latitude[2] + 0.004f};
  int32_t before[2], after[2], expected[2];
  PositionToPixel(c, p.longitude, p.latitude, before[0], before[1]);
  c.pixelX[1] += 300;  // point 2 moved on the picture: that pair's scale changes
  c.pixelY[2] -= 200;
  PositionToPixel(c, p.longitude, p.latitude, after[0], after[1]);
  PositionToPixelUncached(c, p.longitude, p.latitude, expected[0], expected[1]);
  EXPECT_EQ(after[0], expected[0]);
  EXPECT_EQ(after[1], expected[1]);
  EXPECT_FALSE(after[0] == before[0] && after[1] == before[1]) << "the change moves the pixel";
}

TEST(CalibrationCache, ThreadsConvertingAtOnceEachGetTheUncachedPixels) {
  const std::vector<Case> table = Table();
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (size_t t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      const std::vector<size_t> order = Interleaved(table.size(), 3 + 2 * t);
      for (int pass = 0; pass < 2; ++pass)
        for (size_t k : order) {
          const Case& row = table[k];
          int32_t x = -1, y = -1;
          PositionToPixel(row.calibration, row.position.longitude, row.position.latitude, x, y);
          if (x != row.x || y != row.y) wrong.fetch_add(1);
        }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace vm
