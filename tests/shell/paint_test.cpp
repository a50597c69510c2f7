// WM_PAINT of the main window with a picture open.
#include <gtest/gtest.h>

#include "maps/map_picture.h"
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

TEST_F(PaintTest, RepaintDuringAPickModeLendsTheViewLockAndTakesItBack) {
  for (int mode = 0; mode < 3; ++mode) {
    SCOPED_TRACE(mode);
    hui.Fill(0xFFFFFF);
    g.placingTarget = mode == 0;
    g.placingWaypoint = mode == 1;
    g.pendingCalibrationPoint = mode == 2 ? 3 : 0;
    g.viewBusy = 1;  // held by the mode
    hui.Paint();
    EXPECT_TRUE(MapShown());
    EXPECT_EQ(g.viewBusy.load(), 1);
  }
}

TEST_F(PaintTest, RepaintWhileAnotherActivityHoldsTheViewDrawsNothing) {
  g.viewBusy = 1;  // a map switch, say: no pick mode
  hui.Paint();
  EXPECT_FALSE(MapShown());
  EXPECT_EQ(g.viewBusy.load(), 1);
}

TEST_F(PaintTest, NoRepaintWithoutALoadedMap) {
  g.mapLoaded = 0;
  hui.Paint();
  EXPECT_FALSE(MapShown());
}

}  // namespace
}  // namespace vm
