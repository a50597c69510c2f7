#include "overlay/overlays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "overlay/primitives.h"
#include "tests/overlay/overlay_fixture.h"

namespace vm {
namespace {

using test::MAP_BOTTOM;
using test::OverlayTest;

// Equality compares the ends in order, so a segment drawn from its far end to its near end would
// not match.
struct Segment {
  int32_t x1, y1, x2, y2;
  bool operator==(const Segment&) const = default;
};
struct Dot {
  int32_t x, y;
  Colour colour;
  bool operator==(const Dot&) const = default;
};

class TrackTest : public OverlayTest {
 protected:
  // The two counts are stored as given, not derived from the number of points, so that a test can
  // make them disagree with the array.
  void SetTrack(std::vector<PixelPoint> points, int32_t committed, int32_t pending) {
    g.trackPixels = std::move(points);
    g.trackCount = committed;
    g.trackPointPending = pending;
  }
  // Colour and width are checked here, once for every track test, and only the end points are
  // handed back. The checks are non-fatal, so a wrong pen still yields the full list for
  // comparison.
  std::vector<Segment> Lines() {
    std::vector<Segment> out;
    for (const DrawCall& c : Calls(DrawCall::Kind::Polyline)) {
      EXPECT_EQ(c.colour, TRACK_COLOUR);
      EXPECT_EQ(c.width, 3);
      out.push_back({c.x1, c.y1, c.x2, c.y2});
    }
    return out;
  }
  // Track dots: circles of radius 3 (a 6-pixel box) and width 5.
  std::vector<Dot> Dots() {
    std::vector<Dot> out;
    for (const DrawCall& c : Calls(DrawCall::Kind::Ellipse)) {
      EXPECT_EQ(c.rect.right - c.rect.left, 6);
      EXPECT_EQ(c.rect.bottom - c.rect.top, 6);
      EXPECT_EQ(c.width, 5);
      // The centre is recovered from the box by adding the radius: a left edge of 7 gives 10.
      out.push_back({c.rect.left + 3, c.rect.top + 3, c.colour});
    }
    return out;
  }
};

TEST(PictureToWindowTest, TruncatesOrRoundsTheScaledOffset) {
  struct Case {
    // The scale counts picture pixels per window pixel, so the offset from the scroll position is
    // divided by it: (57 - 50) / 0.5 = 14.
    int32_t picture, scroll;
    float scale;
    int32_t truncated, rounded;
  } cases[] = {
      {9, 0, 2.5f, 3, 4},        // 3.6: a reference point at 4, anything else at 3
      {15, 0, 4.0f, 3, 4},       // 3.75 at "25%"
      {14, 0, 4.0f, 3, 4},       // 3.5 rounds up
      {13, 0, 4.0f, 3, 3},       // 3.25
      {-15, 0, 4.0f, -3, -3},    // -3.75: toward zero, and -3.25 after adding 0.5
      {100, 40, 0.25f, 240, 240},  // "400%"
      {57, 50, 0.5f, 14, 14},    // "200%"
      {1000, 1003, 1.0f, -3, -2},  // -3 + 0.5 = -2.5 truncates to -2
      // Beyond 2^23 a float holds no halves: the 0.5 is added and truncated in double.
      {8388609, 0, 1.0f, 8388609, 8388609},
      {-8388609, 0, 1.0f, -8388609, -8388608},
  };
  for (const Case& c : cases) {
    // The last two rows separate double from float arithmetic: 8388609.5 truncates to 8388609,
    // whereas a float would have to round the sum to 8388610. On the negative side -8388608.5
    // truncates toward zero, to -8388608.
    EXPECT_EQ(PictureToWindow(c.picture, c.scroll, c.scale), c.truncated)
        << c.picture << " - " << c.scroll << " at " << c.scale;
    EXPECT_EQ(PictureToWindowRounded(c.picture, c.scroll, c.scale), c.rounded)
        << c.picture << " - " << c.scroll << " at " << c.scale;
  }
}

TEST(ViewTransformTest, ConvertsBothWaysWithTheViewItWasTakenFrom) {
  g.mapView.scale.store(2.0f);
  g.mapView.scrollX.store(100);
  g.mapView.scrollY.store(40);
  const ViewTransform view = ViewTransform::Current();
  g.mapView.scale.store(1.0f);  // later changes do not reach a transform already taken
  EXPECT_EQ(view.ToPicture(10, 20).x, 120);  // a tap at window (10, 20)
  EXPECT_EQ(view.ToPicture(10, 20).y, 80);
  EXPECT_EQ(view.ToPictureDistance(-30), -60);  // a drag 30 pixels to the left
  EXPECT_EQ(view.ToPictureDistance(7), 14);
  EXPECT_EQ(view.ToWindow(120, 80), (WindowPoint{10, 20}));
  EXPECT_EQ(view.ToWindow(PixelPoint{101, 41}), (WindowPoint{0, 0}));  // 0.5 truncates
  EXPECT_EQ(view.ToWindowRounded(101, 41), (WindowPoint{1, 1}));       // 0.5 rounds up
  const ViewTransform quarter{4.0f, 0, 0};
  EXPECT_EQ(quarter.ToPictureDistance(3), 12);
  EXPECT_EQ(quarter.ToWindow(15, -15), (WindowPoint{3, -3}));
  g.mapView.scale.store(1.0f);
  g.mapView.scrollX.store(0);
  g.mapView.scrollY.store(0);
}

// The picture pixels that land on a run of window pixels are exactly those found by trying
// every picture pixel around it, at zooms that land several, one or a fraction of a picture
// pixel on a window pixel, uneven ones among them, and scrolls on either side.
TEST(ViewTransformTest, ThePictureRangeLandingInAWindowRangeIsExact) {
  const float scales[] = {4.0f, 2.5f, 1.7f, 1.0f, 0.7f, 0.5f, 0.25f, 3.3f};
  const int32_t scrolls[] = {0, 17, -403, 1999, -8388610};
  const int32_t ranges[][2] = {{-5, 240}, {-403, 246}, {-63, 274}, {0, 0}, {7, 6}};
  for (float scale : scales) {
    for (int32_t scroll : scrolls) {
      for (const auto& range : ranges) {
        SCOPED_TRACE(testing::Message() << "scale " << scale << ", scroll " << scroll
                                        << ", window " << range[0] << " to " << range[1]);
        int32_t first = 0, last = 0;
        const bool any = PictureRangeLandingIn(range[0], range[1], scroll, scale, first, last);
        // Every picture pixel that lands inside, tried one by one over a margin around it.
        const int64_t from = scroll + static_cast<int64_t>((range[0] - 8) * scale) - 8;
        const int64_t to = scroll + static_cast<int64_t>((range[1] + 8) * scale) + 8;
        int64_t plainFirst = INT64_MAX, plainLast = INT64_MIN;
        for (int64_t p = from; p <= to; ++p) {
          const int32_t w = PictureToWindow(static_cast<int32_t>(p), scroll, scale);
          if (w < range[0] || w > range[1]) continue;
          plainFirst = std::min(plainFirst, p);
          plainLast = std::max(plainLast, p);
        }
        ASSERT_EQ(any, plainFirst <= plainLast);
        if (!any) continue;
        EXPECT_EQ(first, plainFirst);
        EXPECT_EQ(last, plainLast);
      }
    }
  }
}

TEST(ViewTransformTest, AScaleThatDoesNotKeepTheOrderFindsNoRange) {
  int32_t first = 0, last = 0;
  // 1e-40 is so small that one picture pixel would be beyond every window pixel.
  for (float scale : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 1e-40f}) {
    EXPECT_FALSE((ViewTransform{scale, 0, 0}.KeepsOrder())) << scale;
    EXPECT_FALSE(PictureRangeLandingIn(-5, 240, 0, scale, first, last)) << scale;
  }
  EXPECT_TRUE((ViewTransform{4.0f, 0, 0}.KeepsOrder()));
}

// A step between two points is drawn when at least one of its ends is visible. Here 300 to 400 and
// 400 to 500 have both ends outside and are dropped.
TEST_F(TrackTest, SegmentsLeavingAndReenteringAreDrawnButNotThoseOutside) {
  SetTrack({{10, 10}, {50, 10}, {300, 10}, {400, 10}, {500, 10}, {60, 20}, {70, 30}}, 7, 0);
  DrawTrack();
  EXPECT_EQ(Lines(), (std::vector<Segment>{{10, 10, 50, 10},
                                           {50, 10, 300, 10},    // leaves the window
                                           {500, 10, 60, 20},    // comes back
                                           {60, 20, 70, 30}}));
  // The dots sit at the start of each drawn step, plus the track's last point. The point at 300
  // ends a drawn step but starts a skipped one, so it has no dot; the one at 500 starts the step
  // coming back and gets one, though it is off the window.
  EXPECT_EQ(Dots(), (std::vector<Dot>{{10, 10, TRACK_COLOUR},
                                      {50, 10, TRACK_COLOUR},
                                      {500, 10, TRACK_COLOUR},
                                      {60, 20, TRACK_COLOUR},
                                      {70, 30, TRACK_COLOUR}}));
  // On the screen: the line, the dots, and nothing beyond the drawn segments.
  EXPECT_EQ(hui.Pixel(30, 10), TRACK_COLOUR);
  // This pixel lies on the step towards 300, which shows that the line runs on to the window's
  // edge instead of stopping at the last visible point.
  EXPECT_EQ(hui.Pixel(235, 10), TRACK_COLOUR);
  EXPECT_EQ(hui.Pixel(65, 25), TRACK_COLOUR);
}

TEST_F(TrackTest, VisibilityReachesFivePixelsBeyondTheTopLeftAndTheWindowEdges) {
  // The second point is the probe. When it is visible both following steps are drawn; when
  // it is outside only the step leaving the window is, and the one after (to a copy of the
  // probe) is skipped.
  struct Case {
    // Both limits are inclusive: x counts as visible from -5 to 240 and y from -5 to MAP_BOTTOM,
    // although the last column is 239 and the last map row is MAP_BOTTOM - 1.
    int32_t x, y;
    bool visible;
  } cases[] = {
      {-5, 100, true},  {-6, 100, false}, {100, -5, true},          {100, -6, false},
      {240, 100, true}, {241, 100, false}, {100, MAP_BOTTOM, true}, {100, MAP_BOTTOM + 1, false},
  };
  for (const Case& c : cases) {
    // Without this the lines of the earlier cases would be counted again.
    hui.ClearDrawCalls();
    SetTrack({{100, 100}, {c.x, c.y}, {c.x, c.y}}, 3, 0);
    DrawTrack();
    EXPECT_EQ(Lines().size(), c.visible ? 2u : 1u) << c.x << ", " << c.y;
  }
}

TEST_F(TrackTest, SkippingRunsInPictureCoordinatesThroughScrollAndScale) {
  g.mapView.scale = 0.5f;  // "200%"
  g.mapView.scrollX = 100;
  g.mapView.scrollY = 50;
  SetTrack({{110, 60}, {130, 60}, {300, 60}, {400, 60}}, 4, 0);
  DrawTrack();
  // The first point lands at (110 - 100) / 0.5 = 20 and the third at (300 - 100) / 0.5 = 400. In
  // picture pixels the right limit is 100 + 240 * 0.5 = 220, so 300 and 400 are both outside and
  // the step between them is skipped. Comparing 130 or 110 with the window size directly would say
  // nothing about visibility.
  EXPECT_EQ(Lines(), (std::vector<Segment>{{20, 20, 60, 20}, {60, 20, 400, 20}}));
  EXPECT_EQ(hui.Pixel(20, 20), TRACK_COLOUR);
  EXPECT_EQ(hui.Pixel(40, 20), TRACK_COLOUR);
}

TEST_F(TrackTest, OnePointDrawsOneDotAndNoLine) {
  SetTrack({{30, 40}}, 1, 0);
  DrawTrack();
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(Dots(), (std::vector<Dot>{{30, 40, TRACK_COLOUR}}));
  // Column 27 is the left edge of the dot's box, 30 - 3.
  EXPECT_EQ(hui.Pixel(27, 40), TRACK_COLOUR);
}

TEST_F(TrackTest, OnlyAPendingPointDrawsNothing) {
  // Committed plus pending is one point here, as in the single-dot test above, yet nothing is
  // drawn: the committed count must be at least one, whatever the sum.
  SetTrack({{30, 40}, {0, 0}}, 0, 1);
  DrawTrack();
  EXPECT_TRUE(Lines().empty());
  EXPECT_TRUE(Dots().empty());
  EXPECT_EQ(hui.Pixel(27, 40), WHITE);
}

TEST_F(TrackTest, APendingPointExtendsTheTrack) {
  // Two committed points and one pending make three, so the last step and dot belong to the
  // pending point.
  SetTrack({{10, 10}, {20, 10}, {30, 10}}, 2, 1);
  DrawTrack();
  EXPECT_EQ(Lines(), (std::vector<Segment>{{10, 10, 20, 10}, {20, 10, 30, 10}}));
  EXPECT_EQ(Dots().back(), (Dot{30, 10, TRACK_COLOUR}));
}

TEST_F(TrackTest, TheHighlightedPointIsCyan) {
  const std::vector<PixelPoint> points = {{10, 10}, {40, 10}, {70, 10}};
  struct Case {
    // The index is zero-based, and -1 highlights no point.
    int32_t highlighted;
    Colour first, middle, last;
  } cases[] = {
      {-1, TRACK_COLOUR, TRACK_COLOUR, TRACK_COLOUR},
      {1, TRACK_COLOUR, TRACK_HIGHLIGHT_COLOUR, TRACK_COLOUR},
      {2, TRACK_COLOUR, TRACK_COLOUR, TRACK_HIGHLIGHT_COLOUR},
  };
  for (const Case& c : cases) {
    hui.ClearDrawCalls();
    SetTrack(points, 3, 0);
    g.highlightedTrackPoint = c.highlighted;
    DrawTrack();
    EXPECT_EQ(Dots(), (std::vector<Dot>{{10, 10, c.first}, {40, 10, c.middle}, {70, 10, c.last}}))
        << "highlighted " << c.highlighted;
  }
  // The last dot is drawn over the line's end: cyan on the screen.
  EXPECT_EQ(hui.Pixel(67, 10), TRACK_HIGHLIGHT_COLOUR);
}

TEST_F(TrackTest, CountsBeyondTheArrayAreNeverRead) {
  // The counts ask for 5 + 1 = 6 points while the array holds two, so drawing has to stop at the
  // array's size.
  SetTrack({{10, 10}, {20, 10}}, 5, 1);
  DrawTrack();
  EXPECT_EQ(Lines(), (std::vector<Segment>{{10, 10, 20, 10}}));
  SetTrack({}, 3, 0);
  DrawTrack();  // nothing to read: no crash, nothing drawn beyond the first track
  // The calls were not cleared, so the one line is still that of the first track.
  EXPECT_EQ(Lines().size(), 1u);
}

TEST_F(TrackTest, OverlaysKeepOutOfTheStatusAndArrowBoxes) {
  // The boxes are cut out only on a calibrated map with a connection; the target then brings in
  // the status box and the direction arrow its own box.
  g.mapCalibrated = 1;
  g.gpsConnected = 1;
  g.targetSet = 1;
  g.drawDirectionArrow = 1;
  // Row MAP_BOTTOM - 5 crosses both boxes, so a single line tests the two cut-outs and the gap
  // between them.
  SetTrack({{5, MAP_BOTTOM - 5}, {230, MAP_BOTTOM - 5}}, 2, 0);  // along the bottom edge
  DrawTrack();
  for (const DrawCall& c : hui.DrawCalls()) EXPECT_TRUE(c.clip.has_value());
  EXPECT_EQ(hui.Pixel(40, MAP_BOTTOM - 5), WHITE);   // in the status box
  EXPECT_EQ(hui.Pixel(120, MAP_BOTTOM - 5), TRACK_COLOUR);
  EXPECT_EQ(hui.Pixel(220, MAP_BOTTOM - 5), WHITE);  // in the arrow box
}

// The outer colour goes down before the inner one, for the line and again for each dot; swapped,
// the wider pen would hide the narrower. The line comes before the dots, so that they lie on top
// of it. Around (20, 100) the outer radius of 3 gives the box 17 to 23, the inner radius of 2 the
// box 18 to 22.
TEST_F(OverlayTest, WayIsATwoColouredLineWithTwoColouredDots) {
  g.wayVertices = {{20, 100, 0, 0}, {80, 100, 0, 0}};
  g.wayCount = 2;
  DrawWay();
  struct Expected {
    DrawCall::Kind kind;
    Colour colour;
    int width;
    Rect box;  // ellipses only
  } expected[] = {
      {DrawCall::Kind::Polyline, WAY_OUTER_COLOUR, 4, {}},
      {DrawCall::Kind::Polyline, WAY_INNER_COLOUR, 2, {}},
      {DrawCall::Kind::Ellipse, WAY_OUTER_COLOUR, 5, {17, 97, 23, 103}},
      {DrawCall::Kind::Ellipse, WAY_INNER_COLOUR, 2, {18, 98, 22, 102}},
      {DrawCall::Kind::Ellipse, WAY_OUTER_COLOUR, 5, {77, 97, 83, 103}},
      {DrawCall::Kind::Ellipse, WAY_INNER_COLOUR, 2, {78, 98, 82, 102}},
  };
  auto calls = hui.DrawCalls();
  // A fatal check, because the loop below indexes expected by the number of calls.
  ASSERT_EQ(calls.size(), std::size(expected));
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].kind, expected[i].kind) << i;
    EXPECT_EQ(calls[i].colour, expected[i].colour) << i;
    EXPECT_EQ(calls[i].width, expected[i].width) << i;
    if (calls[i].kind == DrawCall::Kind::Ellipse) {
      EXPECT_EQ(calls[i].rect, expected[i].box) << i;
    }
    if (calls[i].kind == DrawCall::Kind::Polyline) {
      EXPECT_EQ((Segment{calls[i].x1, calls[i].y1, calls[i].x2, calls[i].y2}),
                (Segment{20, 100, 80, 100}));
    }
  }
  EXPECT_EQ(hui.Pixel(50, 100), WAY_INNER_COLOUR);
  EXPECT_EQ(hui.Pixel(50, 98), WAY_OUTER_COLOUR);
  EXPECT_EQ(hui.Pixel(50, 102), WAY_OUTER_COLOUR);
}

TEST_F(OverlayTest, WaySkipsLikeTheTrackAndAnEmptyWayDrawsNothing) {
  g.wayVertices = {{10, 10, 0, 0}, {-50, 10, 0, 0}, {-60, 10, 0, 0}, {20, 10, 0, 0}};
  g.wayCount = 4;
  DrawWay();
  // Leaving, then coming back: two steps of two lines each; the one outside is skipped.
  EXPECT_EQ(Calls(DrawCall::Kind::Polyline).size(), 4u);
  hui.ClearDrawCalls();
  // The vertices stay in the array; the count alone makes the way empty.
  g.wayCount = 0;
  DrawWay();
  EXPECT_TRUE(hui.DrawCalls().empty());
}

TEST_F(OverlayTest, TargetCrossIsGreenUnderBlack) {
  // Both wide green lines come before the two black ones. If each arm were finished in turn, the
  // green of the vertical arm would cut across the black of the horizontal one.
  DrawTargetMark(50, 60);
  auto lines = Calls(DrawCall::Kind::Polyline);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ((Segment{lines[0].x1, lines[0].y1, lines[0].x2, lines[0].y2}), (Segment{40, 60, 60, 60}));
  EXPECT_EQ((Segment{lines[1].x1, lines[1].y1, lines[1].x2, lines[1].y2}), (Segment{50, 50, 50, 70}));
  EXPECT_EQ((Segment{lines[2].x1, lines[2].y1, lines[2].x2, lines[2].y2}), (Segment{41, 60, 59, 60}));
  EXPECT_EQ((Segment{lines[3].x1, lines[3].y1, lines[3].x2, lines[3].y2}), (Segment{50, 51, 50, 69}));
  EXPECT_EQ(lines[0].width, 5);
  EXPECT_EQ(lines[3].width, 3);
  EXPECT_EQ(hui.Pixel(50, 60), TARGET_INNER_COLOUR);
  EXPECT_EQ(hui.Pixel(59, 60), TARGET_INNER_COLOUR);
  EXPECT_EQ(hui.Pixel(52, 55), TARGET_OUTER_COLOUR);  // the green border beside the black
  EXPECT_EQ(hui.Pixel(45, 62), TARGET_OUTER_COLOUR);
  EXPECT_EQ(hui.Pixel(61, 60), TARGET_OUTER_COLOUR);  // the green reaches one pixel further
  // The outer pen of width 5 covers columns 48 to 52, so 53 is the first one left untouched.
  EXPECT_EQ(hui.Pixel(53, 55), WHITE);
}

TEST_F(OverlayTest, PlacingTheTargetHidesTargetAndWaypoints) {
  // The two functions are called directly, so the flag has to be tested inside them and not only
  // by their caller.
  g.placingTarget = 1;
  g.waypoints = {Waypoint{30, 30, 0, 0, u"Hut"}};
  g.waypointCount = 1;
  DrawTargetMark(50, 60);
  DrawWaypoints();
  EXPECT_TRUE(hui.DrawCalls().empty());
}

TEST_F(OverlayTest, CalibrationMarkIsTwoCirclesAndItsNumber) {
  // The circles have radii 14 and 3, giving boxes from 86 to 114 and 97 to 103 across. The label's
  // 20 by 20 box starts 10 pixels right of and below the centre, and the number is printed as
  // passed, with a full stop.
  DrawCalibrationMark(100, 120, 2);
  auto ellipses = Calls(DrawCall::Kind::Ellipse);
  ASSERT_EQ(ellipses.size(), 2u);
  EXPECT_EQ(ellipses[0].rect, (Rect{86, 106, 114, 134}));
  EXPECT_EQ(ellipses[0].width, 3);
  EXPECT_EQ(ellipses[1].rect, (Rect{97, 117, 103, 123}));
  EXPECT_EQ(ellipses[1].width, 2);
  for (const DrawCall& e : ellipses) EXPECT_EQ(e.colour, CALIBRATION_MARK_COLOUR);
  auto texts = Calls(DrawCall::Kind::DrawText);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, u"2.");
  EXPECT_EQ(texts[0].rect, (Rect{110, 130, 130, 150}));
  EXPECT_EQ(texts[0].colour, CALIBRATION_MARK_COLOUR);
  EXPECT_EQ(hui.Pixel(86, 120), CALIBRATION_MARK_COLOUR);
  EXPECT_EQ(hui.Pixel(100, 120), WHITE);  // circles only
  EXPECT_EQ(hui.Pixel(97, 120), CALIBRATION_MARK_COLOUR);
}

TEST_F(OverlayTest, WaypointsShowCrossAndLabelAtTheirWindowPositions) {
  // Positions are scrolled and then scaled: (110 - 10) / 2 = 50 and (220 - 20) / 2 = 100 for the
  // first waypoint, (50 - 10) / 2 = 20 and (60 - 20) / 2 = 20 for the second. The cross arms reach
  // 6 pixels from there.
  g.mapView.scale = 2.0f;  // "50%"
  g.mapView.scrollX = 10;
  g.mapView.scrollY = 20;
  g.waypoints = {Waypoint{110, 220, 0, 0, u"Hut"}, Waypoint{50, 60, 0, 0, u""}};
  g.waypointCount = 2;
  DrawWaypoints();
  auto lines = Calls(DrawCall::Kind::Polyline);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ((Segment{lines[0].x1, lines[0].y1, lines[0].x2, lines[0].y2}), (Segment{44, 100, 56, 100}));
  EXPECT_EQ((Segment{lines[1].x1, lines[1].y1, lines[1].x2, lines[1].y2}), (Segment{50, 94, 50, 106}));
  EXPECT_EQ((Segment{lines[2].x1, lines[2].y1, lines[2].x2, lines[2].y2}), (Segment{14, 20, 26, 20}));
  for (const DrawCall& l : lines) {
    EXPECT_EQ(l.colour, WAYPOINT_CROSS_COLOUR);
    EXPECT_EQ(l.width, 3);
  }
  auto texts = Calls(DrawCall::Kind::DrawText);
  ASSERT_EQ(texts.size(), 1u);  // the unnamed waypoint has only its cross
  EXPECT_EQ(texts[0].text, u"Hut");
  // The label box starts 3 pixels right of and below the cross centre and is 400 by 20, so it may
  // run past the window's right edge.
  EXPECT_EQ(texts[0].rect, (Rect{53, 103, 453, 123}));
  EXPECT_EQ(texts[0].colour, WAYPOINT_LABEL_TEXT);
  EXPECT_EQ(texts[0].background, WAYPOINT_LABEL_BACKGROUND);
  EXPECT_EQ(hui.Pixel(50, 100), WAYPOINT_CROSS_COLOUR);
  EXPECT_EQ(hui.Pixel(58, 103), WAYPOINT_LABEL_BACKGROUND);  // the blank column of the first cell
}

}  // namespace
}  // namespace vm
