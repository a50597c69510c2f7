// Dragging the map with the stylus: the scroll moves by the stylus movement times the scale,
// stays inside the picture, and the worker is paused from the press to the release wherever
// the release lands. While a way is drawn a press shorter than a second is a tap, not a drag.
#include <gtest/gtest.h>

#include <cmath>

#include "core/state.h"
#include "maps/map_picture.h"
#include "tests/shell/pick_mode_fixture.h"

namespace vm {
namespace {

class StylusDragTest : public test::PickModeTest {};

// A drag from (120, 100) to (120 + dx, 100 + dy) in two steps at `scale`, from scroll
// (800, 600) on a 3000 x 2400 picture.
TEST_F(StylusDragTest, TheScrollMovesByTheStylusTimesTheScale) {
  struct Case {
    float scale;
    int dx, dy;
  } cases[] = {
      {1.0f, -30, 0},  {2.0f, -30, 0},  {2.0f, 25, -13}, {0.5f, 31, 17},
      {0.25f, -7, 9},  {4.0f, 11, -5}, {1.0f, 0, 0},
  };
  const test::TestPicture p = ShowPicture(3000, 2400);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " by " << c.dx << "," << c.dy);
    hui.Command(c.scale == 1.0f    ? CMD_ZOOM_100
                : c.scale == 2.0f  ? CMD_ZOOM_50
                : c.scale == 4.0f  ? CMD_ZOOM_25
                : c.scale == 0.5f  ? CMD_ZOOM_200
                                   : CMD_ZOOM_400);
    ASSERT_EQ(g.mapView.scale.load(), c.scale);
    ScrollTo(800, 600);
    hui.StylusDown(120, 100);
    EXPECT_EQ(g.workerPaused.load(), 1);
    // Two steps: the origin follows each, so the sum of the steps is the whole movement.
    const int hx = c.dx / 2, hy = c.dy / 2;
    hui.StylusMove(120 + hx, 100 + hy);
    hui.StylusMove(120 + c.dx, 100 + c.dy);
    const int32_t expectX = 800 - static_cast<int32_t>(std::trunc(hx * c.scale)) -
                            static_cast<int32_t>(std::trunc((c.dx - hx) * c.scale));
    const int32_t expectY = 600 - static_cast<int32_t>(std::trunc(hy * c.scale)) -
                            static_cast<int32_t>(std::trunc((c.dy - hy) * c.scale));
    EXPECT_EQ(g.mapView.scrollX.load(), expectX);
    EXPECT_EQ(g.mapView.scrollY.load(), expectY);
    EXPECT_EQ(g.workerPaused.load(), 1) << "the worker runs during the drag";
    // The window shows the picture at the new scroll.
    EXPECT_EQ(CompareShown(p), "");
    hui.StylusUp(120 + c.dx, 100 + c.dy);
    EXPECT_EQ(g.workerPaused.load(), 0);
  }
  ExpectMapAnswers();
}

// Dragging 30 window pixels to the left at 50 % moves the view 60 picture pixels right.
TEST_F(StylusDragTest, ThirtyPixelsLeftAtFiftyPercentMoveSixtyPictureRight) {
  ShowPicture(3000, 2400);
  hui.Command(CMD_ZOOM_50);
  ScrollTo(100, 40);
  hui.StylusDown(100, 100);
  hui.StylusMove(70, 100);
  EXPECT_EQ(g.mapView.scrollX.load(), 160);
  EXPECT_EQ(g.mapView.scrollY.load(), 40);
  hui.StylusUp(70, 100);
}

// A drag past the picture's edges stops there, and a release outside the window (the
// pointer grabbed, a negative position) still ends the drag and lets the worker run again.
TEST_F(StylusDragTest, TheViewStaysInsideThePictureAndAReleaseOutsideEndsTheDrag) {
  const test::TestPicture p = ShowPicture(1000, 900);
  ScrollTo(300, 300);
  hui.StylusDown(100, 100);
  hui.StylusMove(5000, 6000);  // far right and down: the view goes to the top-left corner
  EXPECT_EQ(g.mapView.scrollX.load(), 0);
  EXPECT_EQ(g.mapView.scrollY.load(), 0);
  hui.StylusMove(-9000, -9000);  // beyond the top-left of the window: the bottom-right end
  const PixelSize view = test::ViewFor(1.0f);
  EXPECT_EQ(g.mapView.scrollX.load(), 1000 - view.width);
  EXPECT_EQ(g.mapView.scrollY.load(), 900 - view.height);
  EXPECT_EQ(CompareShown(p), "");
  hui.StylusUp(-40, -3);
  EXPECT_EQ(g.workerPaused.load(), 0);
  ScrollTo(300, 300);  // room for the arrow keys' check
  ExpectMapAnswers();
}

// While a way is drawn the press timer tells a tap from a drag: the first second the map
// holds still; from then on the first step jumps by the whole distance since the press.
TEST_F(StylusDragTest, WhileAWayIsDrawnTheFirstSecondHoldsTheMapStill) {
  ShowPicture(3000, 2400);
  g.mapCalibrated = 1;
  g.drawingWay = 1;
  ScrollTo(800, 600);
  hui.StylusDown(100, 100);
  EXPECT_EQ(g.pressTimer.load(), 0);
  hui.StylusMove(80, 90);
  hui.StylusMove(60, 80);
  EXPECT_EQ(g.mapView.scrollX.load(), 800) << "a press shorter than a second dragged";
  EXPECT_EQ(g.mapView.scrollY.load(), 600);
  g.pressTimer = 9;
  hui.StylusMove(50, 70);
  EXPECT_EQ(g.mapView.scrollX.load(), 800);
  g.pressTimer = 10;  // the ticker has counted a second
  hui.StylusMove(40, 60);
  EXPECT_EQ(g.mapView.scrollX.load(), 860);
  EXPECT_EQ(g.mapView.scrollY.load(), 640);
  hui.StylusMove(30, 60);
  EXPECT_EQ(g.mapView.scrollX.load(), 870);
  hui.StylusUp(30, 60);
  EXPECT_EQ(g.workerPaused.load(), 0);
  // A long press adds no vertex.
  EXPECT_EQ(g.wayCount.load(), 0);
}

// A move with no press before it, or one inside a pick mode, never drags.
TEST_F(StylusDragTest, OnlyAPlainPressDrags) {
  ShowPicture(3000, 2400);
  ScrollTo(800, 600);
  hui.StylusMove(10, 10);  // no press
  EXPECT_EQ(g.mapView.scrollX.load(), 800);
  g.mapCalibrated = 1;
  hui.Command(CMD_SET_TARGET);
  ASSERT_EQ(g.placingTarget.load(), 1);
  hui.StylusDown(100, 100);
  hui.StylusMove(10, 10);
  EXPECT_EQ(g.mapView.scrollX.load(), 800);
  EXPECT_EQ(g.mapView.scrollY.load(), 600);
  EXPECT_EQ(g.workerPaused.load(), 0);
  hui.StylusUp(10, 10);
  EXPECT_EQ(g.targetSet.load(), 1);
}

}  // namespace
}  // namespace vm
