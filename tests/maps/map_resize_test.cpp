// A resized window never closes the map: a map area far under one view pixel at 400 %, or no
// map area at all (a window lower than the menu bar), keeps the picture open, and the map
// shows again when the window grows. A resize while a pick mode waits for its tap rebuilds the
// view under the mode's lock, so that the tap lands on the picture pixel the user sees.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "maps/map_open.h"
#include "maps/map_picture.h"
#include "resources/ids.h"
#include "core/cooperation.h"
#include "core/state.h"
#include "shell/stylus.h"
#include "tests/shell/pick_mode_fixture.h"

namespace vm::test {
namespace {

class MapResizeTest : public PickModeTest {
 protected:
  // At scale 1.0 with a view as wide as the area (a multiple of 8) window pixel (x, y) shows
  // picture pixel (scroll + x, scroll + y): the first pixel of an area of `width` by
  // `height` that does not, as a failure message.
  std::string CompareUnscaled(const TestPicture& p, int32_t width, int32_t height) {
    const int32_t sx = g.mapView.scrollX.load(), sy = g.mapView.scrollY.load();
    for (int32_t y = 0; y < height; y += 3)
      for (int32_t x = 0; x < width; x += 3) {
        if (hui.Pixel(x, y) != PaletteColour(p.At(sx + x, sy + y)))
          return "window (" + std::to_string(x) + ", " + std::to_string(y) + ")";
      }
    return {};
  }
};

// At 400 % a window pixel is a quarter of a picture pixel: these areas need less than one.
struct TinyWindow {
  int32_t width, height;  // client area, menu bar included
  PixelSize view;         // at least one pixel each way, the width rounded up to 8
};
const TinyWindow kTinyWindows[] = {
    {1, MENU_BAR + 1, {8, 1}},
    {3, MENU_BAR + 3, {8, 1}},
    {240, MENU_BAR + 1, {64, 1}},
    {2, WINDOW_HEIGHT, {8, 67}},
};

class TinyWindows : public MapResizeTest, public ::testing::WithParamInterface<TinyWindow> {};

TEST_P(TinyWindows, At400PercentKeepTheMapAndShowItAgainOnceGrown) {
  const TinyWindow w = GetParam();
  const TestPicture picture = ShowPicture(800, 700);
  hui.Command(CMD_ZOOM_400);
  ASSERT_EQ(g.mapView.scale.load(), 0.25f);
  ScrollTo(300, 200);

  hui.Resize(w.width, w.height);
  EXPECT_EQ(g.mapLoaded.load(), 1) << "the resize closed the map";
  EXPECT_TRUE(MapPictureOpen());
  EXPECT_EQ(ViewBitmapSize(), w.view);
  EXPECT_EQ(g.viewBusy.load(), 0);
  EXPECT_EQ(g.workerPaused.load(), 0);

  hui.Resize(WINDOW_WIDTH, WINDOW_HEIGHT);
  EXPECT_EQ(g.mapLoaded.load(), 1);
  EXPECT_EQ(ViewBitmapSize(), ViewFor(0.25f));
  EXPECT_EQ(CompareShown(picture), "");
  ExpectMapAnswers();
}

INSTANTIATE_TEST_SUITE_P(Sizes, TinyWindows, ::testing::ValuesIn(kTinyWindows));

TEST(ViewBitmapSizeForTest, AnAreaThereKeepsOnePixelAndAnEmptyOneGetsNone) {
  struct Case {
    int32_t width, height;
    float scale;
    PixelSize expected;
  } cases[] = {
      {3, 3, 0.25f, {8, 1}},  // 0.75 by 0.75
      {1, 1, 0.25f, {8, 1}},   {240, 3, 0.25f, {64, 1}},
      {33, 5, 0.25f, {8, 1}},                        // 8.25 wide: 8 is already a multiple of 8
      {36, 5, 0.25f, {16, 1}},                       // 9 wide rounds up to 16
      {1, 1, 1e-6f, {8, 1}},   {0, 268, 0.25f, {}},  // no area
      {240, 0, 1.0f, {}},      {240, -6, 1.0f, {}},  // a window lower than the menu bar
      {-1, 268, 1.0f, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ViewBitmapSizeFor(c.width, c.height, c.scale), c.expected)
        << c.width << " x " << c.height << " at " << c.scale;
}

// A window no higher than the menu bar has no map area: the map stays open and comes back.
TEST_F(MapResizeTest, NoMapAreaLeavesTheMapOpenUntilTheWindowGrows) {
  const TestPicture picture = ShowPicture(800, 700);
  ScrollTo(120, 90);
  for (int32_t height : {MENU_BAR, 10, 0}) {
    SCOPED_TRACE(height);
    hui.Resize(WINDOW_WIDTH, height);
    EXPECT_EQ(g.mapLoaded.load(), 1);
    EXPECT_TRUE(MapPictureOpen());
  }
  hui.Resize(0, WINDOW_HEIGHT);
  EXPECT_EQ(g.mapLoaded.load(), 1);
  hui.Resize(WINDOW_WIDTH, WINDOW_HEIGHT);
  hui.Paint();
  EXPECT_EQ(g.mapLoaded.load(), 1);
  EXPECT_EQ(ViewBitmapSize(), ViewFor(1.0f));
  EXPECT_EQ(CompareShown(picture), "");
  ExpectMapAnswers();
}

// The window grows while a calibration point waits for its tap: the view is rebuilt for the
// new area at once, the mode keeps the lock, and the tap converts to the pixel shown under it.
TEST_F(MapResizeTest, AResizeDuringAPickModeRebuildsTheViewTheTapIsConvertedOn) {
  const TestPicture picture = ShowPicture(2000, 1500);
  ScrollTo(300, 200);
  hui.Command(CMD_MANUAL_POINT_1);
  ASSERT_EQ(g.viewBusy.load(), 1);

  hui.Resize(320, 400);
  EXPECT_EQ(ViewBitmapSize(), (PixelSize{320, 374})) << "the resize was dropped";
  EXPECT_EQ(g.viewBusy.load(), 1) << "the mode keeps the view";
  EXPECT_EQ(g.pendingCalibrationPoint.load(), 1);
  EXPECT_EQ(g.workerPaused.load(), 0);
  EXPECT_EQ(CompareUnscaled(picture, 320, 374), "");

  // The tap near the new area's far corner, where a stretched old view would be furthest off.
  const int32_t x = 300, y = 360;
  const Colour shown = hui.Pixel(x, y);
  hui.QueueMessageBoxAnswer(IDOK);
  hui.QueueSaveFileName(u"\\resized.");
  hui.QueueDialogScript(DIALOG_MANUAL_CALIBRATION, [](HeadlessUi& h, DialogHandle d) {
    h.TypeText(d, IDC_MANUAL_LON_DEGREES, u"14");
    h.TypeText(d, IDC_MANUAL_LAT_DEGREES, u"50");
    h.PressButton(d, IDC_MANUAL_OK);
  });
  hui.StylusDown(x, y);
  hui.StylusMove(x, y);
  hui.StylusUp(x, y);
  ASSERT_EQ(g.pendingCalibrationPoint.load(), 0);
  const int32_t px = g.mapDefinition.calibration.pixelX[0];
  const int32_t py = g.mapDefinition.calibration.pixelY[0];
  EXPECT_EQ(px, g.mapView.scrollX.load() + x);
  EXPECT_EQ(py, g.mapView.scrollY.load() + y);
  EXPECT_EQ(shown, PaletteColour(picture.At(px, py))) << "the tap is not on the pixel shown";
  EXPECT_EQ(g.viewBusy.load(), 0);
  const int32_t before = g.mapView.scrollX.load();
  hui.Key(VK_RIGHT);
  EXPECT_EQ(g.mapView.scrollX.load(), before + 50);
}

// "Set Target" waiting when the window shrinks: the new view is shown, and the target lands on
// the pixel under the stylus.
TEST_F(MapResizeTest, AResizeDuringTargetPlacementKeepsTheModeOnTheShownPicture) {
  const TestPicture picture = ShowPicture(2000, 1500);
  g.mapDefinition.calibration = NorthUpCalibration();
  g.mapCalibrated = 1;
  ScrollTo(500, 400);
  hui.Command(CMD_SET_TARGET);
  ASSERT_EQ(g.placingTarget.load(), 1);
  hui.Resize(160, 226);
  EXPECT_EQ(ViewBitmapSize(), (PixelSize{160, 200}));
  EXPECT_EQ(g.viewBusy.load(), 1);
  EXPECT_EQ(CompareUnscaled(picture, 160, 200), "");
  hui.StylusMove(100, 150);
  hui.StylusUp(100, 150);
  EXPECT_EQ(g.targetSet.load(), 1);
  EXPECT_LE(std::abs(g.targetPixel.x.load() - (g.mapView.scrollX.load() + 100)), 1);
  EXPECT_LE(std::abs(g.targetPixel.y.load() - (g.mapView.scrollY.load() + 150)), 1);
  EXPECT_EQ(g.viewBusy.load(), 0);
}

// A pick mode whose picture cannot be opened again has nothing left to tap on: it ends, and
// the lock is free.
TEST_F(MapResizeTest, AResizeDuringAPickModeWhoseReopenFailsEndsTheMode) {
  ShowPicture(2000, 1500);
  hui.Command(CMD_MANUAL_POINT_2);
  ASSERT_EQ(g.viewBusy.load(), 1);
  ASSERT_TRUE(std::filesystem::remove(store.Path("pic.bmp")));
  hui.Resize(320, 400);
  EXPECT_EQ(g.mapLoaded.load(), 0);
  EXPECT_EQ(g.pendingCalibrationPoint.load(), 0);
  EXPECT_EQ(g.viewBusy.load(), 0);
  EXPECT_EQ(g.workerPaused.load(), 0);
  hui.StylusUp(10, 10);
  EXPECT_TRUE(hui.MessageBoxes().empty()) << "no point is asked for";
}

// Another thread renders at the moment of the resize (the position worker twice a second):
// the resize waits the moment that render holds the view, then rebuilds it for the new area,
// instead of leaving the old view stretched over it.
TEST_F(MapResizeTest, AResizeWhileAnotherThreadHoldsTheViewWaitsAndRebuildsIt) {
  const TestPicture picture = ShowPicture(800, 700);
  ScrollTo(40, 30);
  g.tickerStop.store(0);  // the wait below must not give up at once
  std::atomic<int> held{0};
  std::thread render([&] {
    ViewHold hold = TryTakeView(ViewOwner::Worker);
    ASSERT_TRUE(hold);
    held.store(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    hold.GiveBack();
  });
  while (held.load() == 0) std::this_thread::yield();
  hui.Resize(320, 400);
  render.join();
  g.tickerStop.store(1);
  EXPECT_EQ(ViewBitmapSize(), ViewBitmapSizeFor(320, 400 - MENU_BAR, 1.0f));
  EXPECT_EQ(g.viewBusy.load(), 0);
  EXPECT_EQ(CompareUnscaled(picture, 320, 400 - MENU_BAR), "");
}

}  // namespace
}  // namespace vm::test
