// The planned way and the waypoints shared between threads: a drawing thread draws both
// overlays without a pause, as the position worker does on every cycle, while the
// user-interface thread grows, shrinks, replaces and recomputes their arrays. Under
// ThreadSanitizer (label threads) an unguarded swap shows as a race, and under
// AddressSanitizer as a read of freed memory.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "core/nav_locks.h"
#include "core/records.h"
#include "core/state.h"
#include "navdata/way_store.h"
#include "navdata/waypoint_store.h"
#include "overlay/overlays.h"
#include "platform/threads.h"
#include "geo/calibration.h"
#include "tests/maps/map_test_support.h"

namespace vm {
namespace {

class NavdataThreadsTest : public test::MapWindowTest {
 protected:
  NavdataThreadsTest() {
    g.mapDefinition.calibration = test::NorthUpCalibration();
    g.mapCalibrated.store(1);
    g.showWay.store(1);
    g.showWaypoints.store(1);
  }
  ~NavdataThreadsTest() override {
    StopDrawing();
    FreeWay();
    FreeWaypoints();
  }

  // Draws the way and the waypoints over and over until stopped; counts the passes.
  void StartDrawing() {
    drawer = std::thread([this] {
      while (!stop.load()) {
        DrawWay();
        DrawWaypoints();
        passes.fetch_add(1);
      }
    });
    // The drawing has begun before the user-interface side starts changing the arrays.
    while (passes.load() == 0) std::this_thread::yield();
  }
  void StopDrawing() {
    stop.store(true);
    if (drawer.joinable()) drawer.join();
  }

  // A waypoints file of `count` records named W0, W1, ...
  void PutWaypoints(int count) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * WAYPOINT_SIZE);
    for (int i = 0; i < count; ++i) {
      Waypoint w;
      w.latitude = 50.0f - 0.001f * static_cast<float>(i);
      w.longitude = 14.0f + 0.002f * static_cast<float>(i);
      w.name[0] = u'W';
      w.name[1] = static_cast<WChar>(u'0' + i % 10);
      EncodeWaypoint(w, &bytes[static_cast<size_t>(i) * WAYPOINT_SIZE]);
    }
    store.WriteBytes("waypoints.dat", bytes);
  }

  std::thread drawer;
  std::atomic<bool> stop{false};
  std::atomic<int64_t> passes{0};
};

TEST_F(NavdataThreadsTest, TheOverlaysDrawWhileTheWayGrowsShrinksAndIsRecomputed) {
  RebuildWayPixels();
  StartDrawing();
  for (int round = 0; round < 20; ++round) {
    if (round == 10) {  // the array goes and comes back empty, as at "Clear" and a new map
      FreeWay();
      RebuildWayPixels();
    }
    // Enough vertices that the array moves in memory as it grows.
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(AppendWayVertex({20 + 7 * i, 30 + 3 * (i % 40)}));
    for (int i = 0; i < 25; ++i) ASSERT_TRUE(UndoWayVertex());
    RebuildWayPixels();
  }
  const int64_t drawnWhileChanging = passes.load();
  StopDrawing();
  EXPECT_GT(drawnWhileChanging, 1) << "the drawing thread never ran alongside";
  // What is left is whole: 5 vertices from each of the 10 rounds since the array was freed.
  auto lock = LockWayArray();
  EXPECT_EQ(g.wayCount.load(), 50);
  ASSERT_GE(g.wayVertices.size(), 51u);
  for (int i = 0; i < 50; ++i) {
    int32_t x = 0, y = 0;
    const WayVertex& v = g.wayVertices[static_cast<size_t>(i)];
    PositionToPixel(g.mapDefinition.calibration, v.longitude, v.latitude, x, y);
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
  }
}

TEST_F(NavdataThreadsTest, TheOverlaysDrawWhileTheWaypointsAreReloadedAndDeleted) {
  PutWaypoints(30);
  LoadWaypoints();
  ASSERT_EQ(g.waypointCount.load(), 30);
  StartDrawing();
  for (int round = 0; round < 30; ++round) {
    if (round % 5 == 0) PutWaypoints(30);
    LoadWaypoints();  // a map change: the array is replaced
    RebuildWaypointPixels();
    DeleteWaypoint(0);  // the file rewritten and reloaded
  }
  const int64_t drawnWhileChanging = passes.load();
  StopDrawing();
  EXPECT_GT(drawnWhileChanging, 1);
  EXPECT_TRUE(hui.MessageBoxes().empty());
  // The last refill was at round 25: five deletions since, in the file and in memory.
  EXPECT_EQ(g.waypointCount.load(), 25);
  EXPECT_EQ(store.ReadBytes("waypoints.dat").size(), 25u * WAYPOINT_SIZE);
}

}  // namespace
}  // namespace vm
