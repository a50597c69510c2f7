// The overlays' indexes while another thread changes the arrays they index: the waypoints and
// the track grow, shrink and are replaced (new memory, or the same memory with other points)
// under their locks while a second thread draws them again and again. No drawing reads past
// an array or from a stale index (the sanitizers watch every read), and once the changes stop
// the drawing is that of the arrays as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <utility>
#include <thread>
#include <vector>

#include "core/nav_locks.h"
#include "core/track_lock.h"
#include "overlay/overlays.h"
#include "tests/overlay/overlay_fixture.h"

namespace vm {
namespace {

using test::OverlayTest;

class OverlayThreadsTest : public OverlayTest {};

// Waypoints (and a track) of `count` entries in a row across the window, shifted by `shift`.
void Put(int32_t count, int32_t shift, bool newMemory) {
  {
    auto lock = LockWaypointArray();
    if (newMemory) std::vector<Waypoint>().swap(g.waypoints);
    g.waypoints.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      Waypoint& w = g.waypoints[static_cast<size_t>(i)];
      w = Waypoint{};
      w.x = 10 + (i * 37 + shift) % 220;
      w.y = 10 + (i * 53 + shift) % 240;
      w.name[0] = static_cast<WChar>(u'A' + i % 26);
    }
    g.waypointCount.store(count);
  }
  auto lock = LockTrackArrays();
  if (newMemory) std::vector<PixelPoint>().swap(g.trackPixels);
  g.trackPixels.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i)
    g.trackPixels[static_cast<size_t>(i)] = {(i * 41 + shift) % 240, (i * 29 + shift) % 268};
  g.trackCount.store(count);
}

TEST_F(OverlayThreadsTest, DrawingWhileTheArraysChangeReadsOnlyWhatIsThere) {
  g.mapView.scale.store(2.0f);  // below 100 %: the repeated shapes are drawn once too
  std::atomic<bool> stop{false};
  std::atomic<int> draws{0};
  std::thread drawer([&] {
    while (!stop.load()) {
      DrawWaypoints();
      DrawTrack();
      draws.fetch_add(1);
    }
  });
  for (int32_t round = 0; round < 300; ++round) {
    const int32_t count = (round * 7) % 60;  // empty, growing, shrinking
    Put(count, round, round % 3 == 0);
    if (round % 50 == 0) {
      // Let the drawer catch up now and then, so that both sides are really interleaved.
      const int seen = draws.load();
      while (draws.load() < seen + 2) std::this_thread::yield();
    }
  }
  Put(40, 1000, false);
  const int last = draws.load();
  while (draws.load() < last + 2) std::this_thread::yield();
  stop.store(true);
  drawer.join();

  // Every waypoint of the last arrays gets its cross, and nothing else does.
  hui.ClearDrawCalls();
  g.mapView.scale.store(1.0f);
  DrawWaypoints();
  std::vector<std::pair<int32_t, int32_t>> crosses, expected;
  for (const DrawCall& c : Calls(DrawCall::Kind::Polyline))
    if (c.y1 == c.y2) crosses.emplace_back(c.x1 + 6, c.y1);
  for (int32_t i = 0; i < 40; ++i)
    expected.emplace_back(g.waypoints[static_cast<size_t>(i)].x, g.waypoints[static_cast<size_t>(i)].y);
  std::sort(crosses.begin(), crosses.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(crosses, expected);
  EXPECT_GT(draws.load(), 6);
}

}  // namespace
}  // namespace vm
