// Zoom steps by WM_MOUSEWHEEL on the headless window: the step list, the step nearest a scale
// that is none of them, the picture point under the pointer kept (exact scrolls), the edges
// of the list and of the picture, and a playback's dead menu.
#include "shell/zoom_input.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/state.h"
#include "maps/map_picture.h"
#include "platform/ui.h"
#include "platform/wide.h"
#include "resources/ids.h"
#include "tests/maps/map_test_support.h"

namespace vm {
namespace {

// A wheel turn of `steps` notches (negative: towards the user, out) at window pixel (x, y).
void Wheel(int steps, int x, int y) {
  const uintptr_t distance = static_cast<uint16_t>(static_cast<int16_t>(steps * WHEEL_DELTA));
  MainWindowProc(WM_MOUSEWHEEL, distance << 16, MakeStylusParam(x, y));
}

class ZoomInputTest : public test::MapWindowTest {
 protected:
  void SetUp() override {
    const std::u16string path = Put("z.bmp", test::EncodeBmp(test::MakePicture(2000, 2000, 8)));
    WideCopy(g.currentBitmapPath, PATH_UNITS, path);
  }
  void Show(float scale, int32_t x, int32_t y) {
    g.mapView.scale.store(scale);
    g.mapView.scrollX.store(x);
    g.mapView.scrollY.store(y);
    ASSERT_EQ(OpenMapPicture(g.currentBitmapPath), 1);
    ASSERT_EQ(ReadVisibleRows(), 1);
    g.mapLoaded = 1;
  }
  static void ExpectView(float scale, int32_t x, int32_t y) {
    EXPECT_EQ(g.mapView.scale.load(), scale);
    EXPECT_EQ(g.mapView.scrollX.load(), x);
    EXPECT_EQ(g.mapView.scrollY.load(), y);
  }
};

TEST(ZoomSteps, AreTheZoomMenusItemsFromFarthestOutToClosestIn) {
  const std::vector<ZoomStep>& steps = ZoomSteps();
  ASSERT_EQ(steps.size(), 5u);
  const int items[] = {CMD_ZOOM_25, CMD_ZOOM_50, CMD_ZOOM_100, CMD_ZOOM_200, CMD_ZOOM_400};
  const float scales[] = {4.0f, 2.0f, 1.0f, 0.5f, 0.25f};
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].commandId, items[i]);
    EXPECT_EQ(steps[i].scale, scales[i]);
  }
}

TEST_F(ZoomInputTest, EachNotchKeepsThePicturePointUnderThePointer) {
  // At 100 % from (500, 600), window pixel (40, 100) is picture point (540, 700).
  Show(1.0f, 500, 600);
  Wheel(-1, 40, 100);  // 50 %: (540 - 80, 700 - 200)
  ExpectView(2.0f, 460, 500);
  Wheel(3, 40, 100);  // three notches at once: 400 %, (540 - 10, 700 - 25)
  ExpectView(0.25f, 530, 675);
  Wheel(1, 40, 100);  // past the last step: nothing
  ExpectView(0.25f, 530, 675);
  Wheel(-2, 41, 103);  // 100 % about picture point (540, 700), now under (41, 103)
  ExpectView(1.0f, 540 - 41, 700 - 103);
}

// A picture of 2000 x 2000 does not fit the 240 x 268 map area at 25 % nor at 12.5 %: the
// wheel goes on out to "12.5%" and "6.25%" (the overview built on the way, in a cache of the
// test's own) and stops there, the menu's mark following; back in it comes to "25%".
TEST_F(ZoomInputTest, TheWheelGoesOnOutToTheStepsThePictureNeeds) {
  const std::string cache = store.Path("cache");
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  hui.CreateMenuBar(MENU_BAR_MAIN);
  Show(4.0f, 600, 600);
  const std::vector<ZoomStep> steps = ZoomStepsForTheMapShown();
  ASSERT_EQ(steps.size(), 7u);
  EXPECT_EQ(steps[0].commandId, CMD_ZOOM_6);
  EXPECT_EQ(steps[1].commandId, CMD_ZOOM_12);
  EXPECT_EQ(steps[2].commandId, CMD_ZOOM_25);

  Wheel(-1, 120, 100);
  EXPECT_EQ(g.mapView.scale.load(), 8.0f);
  EXPECT_EQ(hui.MenuChecked(CMD_ZOOM_12), true);
  EXPECT_EQ(hui.MenuChecked(CMD_ZOOM_25), false);
  Wheel(-3, 120, 100);
  EXPECT_EQ(g.mapView.scale.load(), 16.0f);
  EXPECT_EQ(hui.MenuChecked(CMD_ZOOM_6), true);
  Wheel(2, 120, 100);
  EXPECT_EQ(g.mapView.scale.load(), 4.0f);
  EXPECT_EQ(hui.MenuChecked(CMD_ZOOM_25), true);
  unsetenv("XDG_CACHE_HOME");
}

TEST_F(ZoomInputTest, AScaleBetweenStepsGoesToTheNearestStepFirst) {
  // 0.3 is nearest 0.25 (400 %): a step in snaps to it, a step out goes to 200 %.
  Show(0.3f, 600, 600);
  Wheel(1, 100, 100);
  ExpectView(0.25f, 600 + 30 - 25, 600 + 30 - 25);
  CloseMapPicture();
  Show(0.3f, 600, 600);
  Wheel(-1, 100, 100);
  ExpectView(0.5f, 600 + 30 - 50, 600 + 30 - 50);
}

TEST_F(ZoomInputTest, ThePicturesEdgeHoldsTheView) {
  // Near the top-left corner at 100 %, out to 25 %: the kept point would need a scroll below
  // zero, and the view stops at the corner.
  Show(1.0f, 20, 10);
  Wheel(-2, 100, 100);
  ExpectView(4.0f, 0, 0);
}

TEST_F(ZoomInputTest, APressThatZoomsAddsNoWayVertexAtItsRelease) {
  Show(1.0f, 500, 600);
  g.mapCalibrated = 1;
  g.drawingWay = 1;
  // A short press alone is a tap that adds a vertex...
  hui.StylusDown(50, 60);
  hui.StylusUp(50, 60);
  ASSERT_EQ(g.wayCount.load(), 1);
  // ... but not when the press zoomed meanwhile (a pinch's first finger).
  hui.StylusDown(50, 60);
  Wheel(1, 50, 60);
  hui.StylusUp(50, 60);
  EXPECT_EQ(g.wayCount.load(), 1);
  EXPECT_EQ(g.workerPaused.load(), 0) << "the release still ends the press";
  EXPECT_EQ(g.mapView.scale.load(), 0.5f);
}

TEST_F(ZoomInputTest, NothingDuringAPlaybackOrWithoutAMap) {
  Show(1.0f, 500, 600);
  g.commandsEnabled.store(0);
  Wheel(1, 40, 100);
  ExpectView(1.0f, 500, 600);
  g.commandsEnabled.store(1);
  CloseMapPicture();
  g.mapLoaded = 0;
  Wheel(1, 40, 100);
  EXPECT_EQ(g.mapView.scale.load(), 1.0f);
}

}  // namespace
}  // namespace vm
