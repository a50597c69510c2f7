// The view lock and the open picture under several threads, as the position worker, the
// playback and the map check thread use them while the user-interface thread zooms and
// replaces the picture. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "core/cooperation.h"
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
        const ViewHold hold = TryTakeView(ViewOwner::Worker);
        if (!hold) continue;
        if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
        taken[t].fetch_add(1);
        inside.fetch_sub(1);
      }
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(g.viewBusy.load(), 0);
}

// One redrawing thread: it runs its cycle until told to stop, and can be held between two
// cycles so that the test knows that nothing else draws.
class Redrawer {
 public:
  explicit Redrawer(std::function<void(int)> cycle)
      : thread_([this, cycle = std::move(cycle)] {
          for (int i = 0; !stop_.load(); i = (i + 1) % 10000) {
            if (hold_.load()) {
              held_.store(true);
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
              continue;
            }
            held_.store(false);
            cycle(i);
            cycles_.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  ~Redrawer() { Stop(); }
  // Ends the thread after its current cycle.
  void Stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  // Returns once the thread sits between two cycles.
  void Hold() {
    hold_.store(true);
    held_.store(false);
    while (!held_.load()) std::this_thread::yield();
  }
  // Lets it go on, and returns once it has run `count` more whole cycles.
  void RunCycles(int count) {
    const int target = cycles_.load() + count;
    hold_.store(false);
    while (cycles_.load() < target) std::this_thread::yield();
  }
  void Release() { hold_.store(false); }
  int Cycles() const { return cycles_.load(); }

 private:
  std::atomic<bool> stop_{false}, hold_{false}, held_{false};
  std::atomic<int> cycles_{0};
  std::thread thread_;
};

// The position worker's redraw and a playback's scroll-and-redraw race with the zoom items and
// with the picture being replaced. After every round both are held, the playback runs one
// more cycle of its own, and the window must show exactly the picture open at the scale and
// scroll of that cycle: no row of the old picture or of an old zoom, no torn row.
TEST_F(MapThreadsTest, RedrawsOnOtherThreadsWhileTheMapIsZoomedAndReplaced) {
  const TestPicture first = MakePicture(900, 700, 8);
  const TestPicture second = MakePicture(500, 1300, 4);
  const std::u16string firstPath = Put("a.bmp", EncodeBmp(first));
  const std::u16string secondPath = Put("b.bmp", EncodeBmp(second));
  WideCopy(g.currentBitmapPath, PATH_UNITS, firstPath);
  ASSERT_EQ(OpenMapPicture(firstPath.c_str()), 1);
  ASSERT_EQ(ReadVisibleRows(), 1);
  g.mapLoaded.store(1);
  g.centreOnPosition.store(1);

  // Each rests a little between its cycles as the real ones do (so that the lock is free now
  // and then for the user-interface thread's WaitForView, which only looks every 10 ms).
  Redrawer worker(
      [](int i) { DrawPositionMark(i % 2, 100 + (i * 37) % 600, 100 + (i * 53) % 500); });
  Redrawer playback([](int i) {
    g.mapView.scrollX.store((i * 71) % 800);
    ClampScroll();
    ReadVisibleRows();
    RenderMapView();
  });

  const int zooms[] = {CMD_ZOOM_200, CMD_ZOOM_25, CMD_ZOOM_400, CMD_ZOOM_100, CMD_ZOOM_50};
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    for (int item : zooms) {
      hui.Command(item);
      // Only this thread changes the scale and rebuilds the view: the two agree, whether the
      // zoom went through or was lost to a redraw holding the lock.
      EXPECT_EQ(ViewBitmapSize(), ViewFor(g.mapView.scale.load()));
      EXPECT_EQ(g.mapLoaded.load(), 1);
    }
    // The picture replaced under the redraws, as a map switch does.
    const bool toSecond = round % 2 == 0;
    const std::u16string& next = toSecond ? secondPath : firstPath;
    WideCopy(g.currentBitmapPath, PATH_UNITS, next);
    {
      ViewHold hold;
      while (!(hold = TryTakeView(ViewOwner::MapCheck))) std::this_thread::yield();
      CloseMapPicture();
      g.mapView.scale.store(1.0f);
      EXPECT_EQ(OpenMapPicture(next.c_str()), 1);
    }
    ReadVisibleRows();
    g.mapLoaded.store(1);

    // What the window shows once the racing stops: the playback's last cycle alone.
    worker.Hold();
    playback.Hold();
    playback.RunCycles(1);
    playback.Hold();
    const TestPicture& shown = toSecond ? second : first;
    const float scale = g.mapView.scale.load();
    const int32_t sx = g.mapView.scrollX.load(), sy = g.mapView.scrollY.load();
    EXPECT_EQ(OpenPictureSize(), (PixelSize{shown.width, shown.height}));
    EXPECT_EQ(CompareMapArea(
                  [&](int32_t x, int32_t y) { return ExpectedPixel(shown, scale, sx, sy, x, y); }),
              "");
    worker.Release();
    playback.Release();
  }
  worker.Stop();
  playback.Stop();
  EXPECT_GT(worker.Cycles(), 0);
  EXPECT_GT(playback.Cycles(), 0);
  EXPECT_EQ(g.viewBusy.load(), 0);
  EXPECT_TRUE(MapPictureOpen());
  EXPECT_TRUE(hui.MessageBoxes().empty());
}

// "Load MAP" on a calibrated map while the position worker is inside a cycle that converts
// with the current calibration (it owns the view meanwhile): the definition is replaced only
// once the worker is out. A definition that names no picture replaces nothing: the worker's
// calibration stays.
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
      ViewHold view = TryTakeView(ViewOwner::Worker);
      ASSERT_TRUE(view);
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
    EXPECT_EQ(g.mapDefinition.calibration.pixelX[0], c.namesPicture ? c.x : 50);
    EXPECT_EQ(g.mapCalibrated.load(), 1);
    EXPECT_EQ(g.mapLoaded.load(), 1);
  }
}

}  // namespace
}  // namespace vm::test
