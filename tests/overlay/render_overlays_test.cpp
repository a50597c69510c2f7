// The overlays as the map render draws them over an open picture: the rounding of the
// reference-point marks against the truncation of the target, the gates of the calibrated
// map, and the order of the marks.
#include <gtest/gtest.h>

#include <cstdlib>

#include "maps/map_picture.h"
#include "maps/map_render.h"
#include "overlay/overlays.h"
#include "tests/maps/map_test_support.h"

namespace vm::test {
namespace {

class RenderOverlaysTest : public MapWindowTest {
 protected:

  void Open(float scale, int32_t scrollX, int32_t scrollY) {
    store.WriteBytes("map.bmp", EncodeBmp(MakePicture(400, 400, 8)));
    g.mapView.scale.store(scale);
    ASSERT_EQ(OpenMapPicture(u"\\map.bmp"), 1);
    g.mapView.scrollX.store(scrollX);
    g.mapView.scrollY.store(scrollY);
    ASSERT_EQ(ReadVisibleRows(), 1);
    g.mapLoaded.store(1);
  }

  std::vector<DrawCall> Overlays() {
    std::vector<DrawCall> out;
    for (const DrawCall& c : hui.DrawCalls())
      if (c.kind != DrawCall::Kind::StretchBitmap) out.push_back(c);
    return out;
  }
};

TEST_F(RenderOverlaysTest, ReferencePointsRoundToTheNearestPixelAndTheTargetTruncates) {
  struct Case {
    float scale;
    int32_t scroll, picture;  // the same on both axes
    int32_t mark, target;     // the window position each is drawn at
  } cases[] = {
      {2.5f, 0, 9, 4, 3},       // 3.6
      {4.0f, 0, 15, 4, 3},      // 3.75 at "25%"
      {4.0f, 8, 21, 3, 3},      // 3.25
      {0.5f, 100, 110, 20, 20},  // "200%": whole pixels
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", picture " << c.picture);
    CloseMapPicture();
    hui.ClearDrawCalls();
    Open(c.scale, c.scroll, c.scroll);
    g.mapCalibrated.store(1);
    g.showCalibrationPoints.store(1);
    for (int k = 0; k < 3; ++k) {  // point 1 under test, the others out of the window
      g.mapDefinition.calibration.pixelX[k] = k == 0 ? c.picture : 5000;
      g.mapDefinition.calibration.pixelY[k] = k == 0 ? c.picture : 5000;
    }
    g.targetSet.store(1);
    g.targetPixel.x.store(c.picture);
    g.targetPixel.y.store(c.picture);
    RenderMapView();

    std::vector<DrawCall> calls = Overlays();
    ASSERT_EQ(calls.size(), 3u * 3 + 4);  // three marks of two circles and a label, a cross
    // The mark's inner circle (radius 3) and label of point 1.
    EXPECT_EQ(calls[1].rect, (Rect{c.mark - 3, c.mark - 3, c.mark + 3, c.mark + 3}));
    EXPECT_EQ(calls[2].text, u"1.");
    EXPECT_EQ(calls[2].rect, (Rect{c.mark + 10, c.mark + 10, c.mark + 30, c.mark + 30}));
    // The target cross's outer horizontal line.
    const DrawCall& cross = calls[9];
    EXPECT_EQ(cross.colour, TARGET_OUTER_COLOUR);
    EXPECT_EQ(cross.x1, c.target - 10);
    EXPECT_EQ(cross.x2, c.target + 10);
    EXPECT_EQ(cross.y1, c.target);
  }
}

TEST_F(RenderOverlaysTest, MarksComeInOrderAndOnlyTheWayAndTargetShowOnAnUncalibratedMap) {
  // Each mark at a place of its own; a drawing call belongs to the mark nearest to it.
  enum Mark { WAY, TRACK, WAYPOINT, REFERENCE, TARGET };
  const int32_t place[] = {100, 130, 160, 0, 200};  // on both axes
  g.showWay.store(1);
  g.wayVertices = {{place[WAY], place[WAY], 0, 0}};
  g.wayCount.store(1);
  g.showTrack.store(1);
  g.trackPixels = {{place[TRACK], place[TRACK]}};
  g.trackCount.store(1);
  g.showWaypoints.store(1);
  g.waypoints = {Waypoint{place[WAYPOINT], place[WAYPOINT], 0, 0, u"A"}};
  g.waypointCount.store(1);
  g.showCalibrationPoints.store(1);  // the three points never set: on the picture's corner
  g.targetSet.store(1);
  g.targetPixel.x.store(place[TARGET]);
  g.targetPixel.y.store(place[TARGET]);
  Open(1.0f, 0, 0);

  auto markOf = [&](const DrawCall& c) {
    int32_t at = c.kind == DrawCall::Kind::Polyline ? (c.x1 + c.x2) / 2
                 : c.kind == DrawCall::Kind::Ellipse ? (c.rect.left + c.rect.right) / 2
                                                     : c.rect.left;
    int best = WAY;
    for (int m = WAY; m <= TARGET; ++m)
      if (std::abs(at - place[m]) < std::abs(at - place[best])) best = m;
    return best;
  };
  struct Case {
    int calibrated;
    std::vector<int> marks;  // in drawing order
  } cases[] = {
      {1, {WAY, TRACK, WAYPOINT, REFERENCE, TARGET}},
      {0, {WAY, TARGET}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calibrated ? "calibrated" : "uncalibrated");
    hui.ClearDrawCalls();
    g.mapCalibrated.store(c.calibrated);
    RenderMapView();
    std::vector<int> marks;
    for (const DrawCall& call : Overlays()) {
      const int m = markOf(call);
      if (marks.empty() || marks.back() != m) marks.push_back(m);
    }
    EXPECT_EQ(marks, c.marks);
  }
}

// Positions far off the picture (a target projected off it, a point that saturated on its way
// to a pixel) at "400%": every mark is placed without overflowing the window arithmetic, and
// the render still draws each of them once.
TEST_F(RenderOverlaysTest, MarksFarOutsideTheWindowDoNotOverflow) {
  const int32_t far[] = {INT32_MAX, INT32_MIN, INT32_MAX - 5, INT32_MIN + 5};
  for (const int32_t at : far) {
    SCOPED_TRACE(testing::Message() << "picture position " << at);
    CloseMapPicture();
    Open(0.25f, 0, 0);
    g.mapCalibrated.store(1);
    g.showCalibrationPoints.store(1);
    for (int k = 0; k < 3; ++k) {
      g.mapDefinition.calibration.pixelX[k] = at;
      g.mapDefinition.calibration.pixelY[k] = at;
    }
    g.targetSet.store(1);
    g.targetPixel.x.store(at);
    g.targetPixel.y.store(at);
    g.showWaypoints.store(1);
    g.waypoints = {Waypoint{at, at, 0, 0, u"A"}};
    g.waypointCount.store(1);
    g.showTrack.store(1);
    g.trackPixels = {{at, at}};
    g.trackCount.store(1);
    g.showWay.store(1);
    g.wayVertices = {{at, at, 0, 0}};
    g.wayCount.store(1);
    hui.ClearDrawCalls();
    RenderMapView();
    // Way (two circles), track (one), waypoint (two lines, a label), three reference marks
    // (two circles and a label each), the target (four lines).
    EXPECT_EQ(Overlays().size(), 2u + 1 + 3 + 3 * 3 + 4);
    // Every line of these marks runs left to right or top to bottom, every box has its
    // corners in order: nothing wrapped around.
    for (const DrawCall& c : Overlays()) {
      if (c.kind == DrawCall::Kind::Polyline) {
        EXPECT_TRUE(c.x1 <= c.x2 && c.y1 <= c.y2);
      } else {
        EXPECT_TRUE(c.rect.left < c.rect.right && c.rect.top < c.rect.bottom);
      }
    }
  }
}

}  // namespace
}  // namespace vm::test
