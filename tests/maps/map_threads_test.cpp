// The view lock and the open picture under several threads, as the position worker, the
// playback and the map check thread use them while the user-interface thread zooms and
// replaces the picture. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "geo/calibration.h"
#include "maps/map_definition.h"
#include "maps/map_open.h"
#include "maps/map_picture.h"
#include "maps/map_render.h"
#include "resources/ids.h"
#include "tests/maps/map_test_support.h"

namespace vm::test {
namespace {

class MapThreadsTest : public MapWindowTest {};

TEST_F(MapThreadsTest, OnlyOneThreadAtATimeHoldsTheViewLock) {
  std::atomic<int> inside{0}, overlaps{0};
  std::atomic<int> taken[4] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Each thread goes on until it has held the lock 2000 times, so that all four
      // contend for it throughout.
      while (taken[t].load() < 2000) {
        if (!TryTakeView()) continue;
        if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
        taken[t].fetch_add(1);
        inside.fetch_sub(1);
        ReleaseView();
      }
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(g.viewBusy.load(), 0);
}

TEST_F(MapThreadsTest, RedrawsOnOtherThreadsWhileTheMapIsZoomedAndReplaced) {
  const std::u16string first = Put("a.bmp", EncodeBmp(MakePicture(900, 700, 8)));
  const std::u16string second = Put("b.bmp", EncodeBmp(MakePicture(500, 1300, 4)));
  WideCopy(g.currentBitmapPath, PATH_UNITS, first);
  ASSERT_EQ(OpenMapPicture(first.c_str()), 1);
  ASSERT_EQ(ReadVisibleRows(), 1);
  g.mapLoaded.store(1);
  g.centreOnPosition.store(1);

  std::atomic<bool> stop{false};
  std::atomic<int> cycles{0};
  // The position worker's redraw and a playback's scroll-and-redraw, each resting a little
  // between its cycles as the real ones do (so that the lock is free now and then for the
  // user-interface thread's WaitForView, which only looks every 10 ms).
  std::thread worker([&] {
    for (int i = 0; !stop.load(); i = (i + 1) % 10000) {
      DrawPositionMark(i % 2, 100 + (i * 37) % 600, 100 + (i * 53) % 500);
      cycles.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::thread playback([&] {
    for (int i = 0; !stop.load(); i = (i + 1) % 10000) {
      g.mapView.scrollX.store((i * 71) % 800);
      ClampScroll();
      ReadVisibleRows();
      RenderMapView();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });

  const int zooms[] = {CMD_ZOOM_200, CMD_ZOOM_25, CMD_ZOOM_400, CMD_ZOOM_100, CMD_ZOOM_50};
  for (int round = 0; round < 6; ++round) {
    for (int item : zooms) hui.Command(item);
    // The picture replaced under the redraws, as a map switch does.
    const std::u16string& next = round % 2 == 0 ? second : first;
    WideCopy(g.currentBitmapPath, PATH_UNITS, next);
    while (!TryTakeView()) std::this_thread::yield();
    CloseMapPicture();
    g.mapView.scale.store(1.0f);
    EXPECT_EQ(OpenMapPicture(next.c_str()), 1);
    ReleaseView();
    ReadVisibleRows();
    g.mapLoaded.store(1);
  }
  stop.store(true);
  worker.join();
  playback.join();
  EXPECT_GT(cycles.load(), 0);
  EXPECT_EQ(g.viewBusy.load(), 0);
  EXPECT_TRUE(MapPictureOpen());
  EXPECT_TRUE(hui.MessageBoxes().empty());
}

// "Load MAP" on a calibrated map while the position worker is inside a cycle that converts
// with the current calibration: the definition is replaced only once the worker is out, also
// when the new definition names no picture (the flag then comes back as it was).
TEST_F(MapThreadsTest, ADefinitionIsReplacedOnlyOnceTheWorkerIsOutside) {
  const std::u16string picture = Put("a.bmp", EncodeBmp(MakePicture(600, 500, 8)));
  auto definition = [&](const std::string& name, const std::u16string& bitmap, int32_t x) {
    MapDefinition d;
    for (int k = 0; k < 3; ++k) {
      d.calibration.pixelX[k] = x + 200 * k;
      d.calibration.pixelY[k] = 50 + 150 * (k % 2);
      d.calibration.longitude[k] = 14.0f + 0.01f * static_cast<float>(k);
      d.calibration.latitude[k] = 50.0f - 0.01f * static_cast<float>(k % 2);
    }
    WideCopy(d.bitmapPath, PATH_UNITS, bitmap);
    std::vector<uint8_t> bytes(MAP_DEFINITION_SIZE);
    EncodeMapDefinition(d, bytes.data());
    return Put(name, bytes);
  };
  struct Case {
    std::string name;
    bool namesPicture;
    int32_t x;
  } cases[] = {{"b.map", true, 70}, {"none.map", false, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WideCopy(g.currentBitmapPath, PATH_UNITS, definition("a.map", picture, 50));
    OpenMapDefinition();
    ASSERT_EQ(g.mapCalibrated.load(), 1);
    const std::u16string next = definition(c.name, c.namesPicture ? picture : u"", c.x);

    // The worker enters a cycle on the calibrated map, and while it is inside the user opens
    // the next definition; the worker's conversion sees the calibration it started with.
    std::atomic<bool> inside{false};
    int32_t seen = 0;
    std::thread worker([&] {
      g.workerBusy.store(1);
      ASSERT_EQ(g.mapCalibrated.load(), 1);
      inside.store(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      seen = g.mapDefinition.calibration.pixelX[0];
      g.workerBusy.store(0);
    });
    while (!inside.load()) std::this_thread::yield();
    WideCopy(g.currentBitmapPath, PATH_UNITS, next);
    OpenMapDefinition();
    worker.join();
    EXPECT_EQ(seen, 50);
    EXPECT_EQ(g.mapDefinition.calibration.pixelX[0], c.x);
    EXPECT_EQ(g.mapCalibrated.load(), 1);
    EXPECT_EQ(g.mapLoaded.load(), 1);
  }
}

}  // namespace
}  // namespace vm::test
