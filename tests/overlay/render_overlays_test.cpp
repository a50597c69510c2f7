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

// On a map without a calibration the pixels of the way, the track, the waypoints and the
// target belong to another map: none of them is drawn.
TEST_F(RenderOverlaysTest, MarksComeInOrderAndNoneShowOnAnUncalibratedMap) {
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
      {0, {}},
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
// the render still draws each of them once, but for a waypoint, which is passed over as off
// the screen before anything is drawn of it.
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
    // Way (two circles), track (one), three reference marks (two circles and a label each),
    // the target (four lines).
    EXPECT_EQ(Overlays().size(), 2u + 1 + 3 * 3 + 4);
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

// At "25%" a 400 x 400 picture fills the top-left 100 x 100 window pixels and the rest of the
// map area is the black around it. Marks that run past the picture's edge (a way leaving it,
// a waypoint's label, the target's cross, the position's cross) are cut at the edge: every
// pixel outside the picture is what the picture's render alone leaves there.
TEST_F(RenderOverlaysTest, MarksAreDrawnOverThePictureOnlyNeverOnTheBlackAroundIt) {
  Open(4.0f, 0, 0);
  g.mapCalibrated.store(1);
  RenderMapView();
  const int32_t areaBottom = MAP_HEIGHT;
  std::vector<Colour> alone;
  for (int32_t y = 0; y < areaBottom; ++y)
    for (int32_t x = 0; x < WINDOW_WIDTH; ++x) alone.push_back(hui.Pixel(x, y));

  g.showWay.store(1);
  g.wayVertices = {{200, 200, 0, 0}, {800, 200, 0, 0}};  // window (50, 50) to (200, 50)
  g.wayCount.store(2);
  g.showTrack.store(1);
  g.trackPixels = {{200, 280}, {200, 1000}};  // window (50, 70) down to (50, 250)
  g.trackCount.store(2);
  g.showWaypoints.store(1);
  g.waypoints = {Waypoint{380, 120, 0, 0, u"Label past the edge"}};  // window (95, 30)
  g.waypointCount.store(1);
  g.targetSet.store(1);
  g.targetPixel.x.store(396);  // window (99, 90): the cross reaches x 109
  g.targetPixel.y.store(360);
  hui.ClearDrawCalls();
  DrawPositionMark(0, 4, 396);  // window (0, 98) less one: the cross reaches x -11 and y 108

  size_t changedInside = 0;
  for (int32_t y = 0; y < areaBottom; ++y) {
    for (int32_t x = 0; x < WINDOW_WIDTH; ++x) {
      const Colour before = alone[static_cast<size_t>(y) * WINDOW_WIDTH + x];
      if (x < 100 && y < 100) {
        changedInside += hui.Pixel(x, y) != before;
      } else {
        ASSERT_EQ(hui.Pixel(x, y), before) << x << "," << y;
      }
    }
  }
  // Inside, the marks are there: the way's line, the label, both crosses.
  EXPECT_GT(changedInside, 300u);
  EXPECT_EQ(hui.Pixel(75, 50), WAY_INNER_COLOUR);
  EXPECT_EQ(hui.Pixel(99, 84), TARGET_INNER_COLOUR);
  EXPECT_EQ(hui.Pixel(2, 97), POSITION_INNER_COLOUR);
}

// Labels that would cover one another: each is moved below the label it would cover, as far
// as two label heights from its own place; one that would have to go further is left out
// while its cross stays. A label clear of the others stays where it belongs.
TEST_F(RenderOverlaysTest, AWaypointLabelThatWouldCoverAnotherMovesBelowItOrIsLeftOut) {
  Open(1.0f, 0, 0);
  g.mapCalibrated.store(1);
  g.showWaypoints.store(1);
  g.waypoints = {Waypoint{50, 50, 0, 0, u"Alpha"}, Waypoint{52, 55, 0, 0, u"Bravo"},
                 Waypoint{54, 60, 0, 0, u"Charlie"}, Waypoint{56, 62, 0, 0, u"Delta"},
                 Waypoint{150, 200, 0, 0, u"Echo"}};
  g.waypointCount.store(5);
  hui.ClearDrawCalls();
  RenderMapView();
  std::vector<DrawCall> labels, crosses;
  for (const DrawCall& c : Overlays()) {
    if (c.kind == DrawCall::Kind::DrawText) labels.push_back(c);
    if (c.kind == DrawCall::Kind::Polyline && c.colour == WAYPOINT_CROSS_COLOUR)
      crosses.push_back(c);
  }
  EXPECT_EQ(crosses.size(), 5u * 2) << "every waypoint keeps its cross";
  ASSERT_EQ(labels.size(), 4u);
  EXPECT_EQ(labels[0].text, u"Alpha");
  EXPECT_EQ(labels[0].rect, (Rect{53, 53, 453, 73}));
  EXPECT_EQ(labels[1].text, u"Bravo");
  EXPECT_EQ(labels[1].rect, (Rect{55, 73, 455, 93})) << "below Alpha";
  EXPECT_EQ(labels[2].text, u"Charlie");
  EXPECT_EQ(labels[2].rect, (Rect{57, 93, 457, 113})) << "below Alpha, then below Bravo";
  EXPECT_EQ(labels[3].text, u"Echo");
  EXPECT_EQ(labels[3].rect, (Rect{153, 203, 553, 223}));
  // On screen each label shows its own yellow at the blank column of its first cell.
  EXPECT_EQ(hui.Pixel(58, 53), WAYPOINT_LABEL_BACKGROUND);
  EXPECT_EQ(hui.Pixel(60, 73), WAYPOINT_LABEL_BACKGROUND);
  EXPECT_EQ(hui.Pixel(62, 93), WAYPOINT_LABEL_BACKGROUND);
}

}  // namespace
}  // namespace vm::test
