// WM_PAINT of the main window, with a picture shown and without one.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "core/cooperation.h"
#include "maps/map_picture.h"
#include "maps/map_render.h"
#include "shell/main_window.h"
#include "tests/maps/map_test_support.h"

namespace vm {
namespace {

class PaintTest : public test::MapWindowTest {
 protected:
  void SetUp() override {
    picture = test::MakePicture(300, 400, 8);
    ASSERT_EQ(OpenMapPicture(Put("p.bmp", test::EncodeBmp(picture)).c_str()), 1);
    ASSERT_EQ(ReadVisibleRows(), 1);
    g.mapLoaded = 1;
  }
  bool MapShown() { return hui.Pixel(10, 20) == test::PaletteColour(picture.At(10, 20)); }
  test::TestPicture picture;
};

TEST_F(PaintTest, RepaintRendersTheMap) {
  ASSERT_FALSE(MapShown());
  hui.Paint();
  EXPECT_TRUE(MapShown());
  EXPECT_EQ(g.viewBusy.load(), 0);
}

// The repaint runs under the mode's own hold: the map is shown and the mode keeps the view,
// which no other thread could take meanwhile.
TEST_F(PaintTest, RepaintDuringAPickModeRendersUnderTheModesHold) {
  for (int mode = 0; mode < 3; ++mode) {
    SCOPED_TRACE(mode);
    hui.Fill(0xFFFFFF);
    ASSERT_TRUE(BeginPickMode());
    g.placingTarget = mode == 0;
    g.placingWaypoint = mode == 1;
    g.pendingCalibrationPoint = mode == 2 ? 3 : 0;
    hui.Paint();
    EXPECT_TRUE(MapShown());
    bool takenByOther = true;
    std::thread([&] { takenByOther = static_cast<bool>(TryTakeView(ViewOwner::Worker)); }).join();
    EXPECT_FALSE(takenByOther);
    EXPECT_EQ(g.viewBusy.load(), 1);
    EXPECT_TRUE(PickModeHoldsView());
    EndPickMode();
  }
}

TEST_F(PaintTest, RepaintWhileAnotherActivityHoldsTheViewDrawsNothing) {
  g.viewBusy = 1;  // a map switch, say: no pick mode
  hui.Paint();
  EXPECT_FALSE(MapShown());
  EXPECT_EQ(g.viewBusy.load(), 1);
}

// Without a map shown the repaint gives the map area the window's background: a closed
// picture, or a dialog drawn over the window, leaves nothing behind. The menu bar's rows are
// no part of the map area.
TEST_F(PaintTest, RepaintWithoutAMapClearsTheMapArea) {
  hui.Paint();
  ASSERT_TRUE(MapShown());
  CloseMapPicture();
  ASSERT_EQ(g.mapLoaded.load(), 0);
  {
    std::unique_ptr<DeviceContext> dc = ui().GetDC();
    dc->FillRect(Rect{0, 0, 240, 294}, 0x123456);  // a dialog over the window
  }
  hui.Paint();
  for (int32_t y = 0; y < 294; y += 3)
    for (int32_t x = 0; x < 240; x += 3)
      ASSERT_EQ(hui.Pixel(x, y), y < 268 ? WINDOW_BACKGROUND : 0x123456) << x << ", " << y;
  EXPECT_EQ(g.viewBusy.load(), 0);
}

TEST_F(PaintTest, RepaintWithoutAMapLeavesTheWindowToASwitchHoldingTheView) {
  g.mapLoaded = 0;
  g.viewBusy = 1;  // a map switch between its close and its render
  hui.Fill(0x123456);
  hui.Paint();
  EXPECT_EQ(hui.Pixel(10, 20), 0x123456u) << "the switch draws the map itself";
  EXPECT_EQ(g.viewBusy.load(), 1);
  g.viewBusy = 0;
}

}  // namespace
}  // namespace vm
