/*
 * Checks the drawing primitives that overlays build on: the clip to the map area, circles, lines
 * and the clearing of a rectangle. Where a test draws through a device context, it takes one from
 * ui() in a block of its own, so that the context is gone before pixels or recorded calls are
 * read. The clip takes its shape from flags and sizes in the shared state g, which a test must set
 * before calling ClipToMapArea. Pixels are probed on both sides of an edge, which pins down
 * whether the edge itself is included.
 */
#include "overlay/primitives.h"

#include <gtest/gtest.h>

#include "tests/overlay/overlay_fixture.h"

namespace vm {
namespace {

using test::MAP_BOTTOM;
using test::OverlayTest;

// Red is in the low byte and blue in the high one, the reverse of the usual RRGGBB notation.
constexpr Colour RED = 0x0000ff;
constexpr Colour GREEN = 0x00ff00;
constexpr Colour BLUE = 0xff0000;

// Probe points of the map area's corners, with the box each belongs to.
enum class Box { None, Status, Arrow, BelowMap };
// The box says where the point lies, whichever flags are set; whether that box is cut out is
// decided per case.
struct Probe {
  int32_t x, y;
  Box box;
};
// Status box: x 0..80 (status width + 1), y 253..267 (status height 15 above the map bottom).
// Arrow box: x 205..239, y 233..267 (35 by 35 at the bottom right).
constexpr Probe PROBES[] = {
    {120, 100, Box::None},           {0, 0, Box::None},
    {0, MAP_BOTTOM - 1, Box::Status}, {80, MAP_BOTTOM - 1, Box::Status},
    {81, MAP_BOTTOM - 1, Box::None},  {0, MAP_BOTTOM - 15, Box::Status},
    {0, MAP_BOTTOM - 16, Box::None},  {80, MAP_BOTTOM - 15, Box::Status},
    {239, MAP_BOTTOM - 1, Box::Arrow}, {205, MAP_BOTTOM - 35, Box::Arrow},
    {204, MAP_BOTTOM - 1, Box::None}, {239, MAP_BOTTOM - 36, Box::None},
    {120, MAP_BOTTOM - 1, Box::None}, {0, MAP_BOTTOM, Box::BelowMap},
    {239, MAP_BOTTOM + 25, Box::BelowMap},
};

// The four ints are copied into the flags of g; statusOut and arrowOut are the expected result,
// true where the box must stay unpainted.
struct ClipCase {
  const char* legend;
  int calibrated, connected, target, arrow;
  bool statusOut, arrowOut;
};

class ClipToMapAreaTest : public OverlayTest, public ::testing::WithParamInterface<ClipCase> {};

// A box is cut out only if the map is calibrated, the connection is up and the box's own flag is
// set, so either of the first two at 0 gives the whole map area.
TEST_P(ClipToMapAreaTest, PaintsTheMapAreaLessTheBoxesInForce) {
  const ClipCase& c = GetParam();
  g.mapCalibrated = c.calibrated;
  g.gpsConnected = c.connected;
  g.targetSet = c.target;
  g.drawDirectionArrow = c.arrow;
  {
    auto dc = ui().GetDC();
    ClipToMapArea(*dc);
    // The rectangle overshoots the window on every side, so whatever stays white was held back by
    // the clip.
    dc->FillRect(Rect{-10, -10, 400, 400}, RED);
  }
  for (const Probe& p : PROBES) {
    // BelowMap matches none of these terms, so the menu bar's rows are expected white in every
    // case.
    bool painted = p.box == Box::None || (p.box == Box::Status && !c.statusOut) ||
                   (p.box == Box::Arrow && !c.arrowOut);
    EXPECT_EQ(hui.Pixel(p.x, p.y), painted ? RED : WHITE)
        << c.legend << " at (" << p.x << ", " << p.y << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClipToMapAreaTest,
    ::testing::Values(
        ClipCase{"uncalibrated: whole map area", 0, 1, 1, 1, false, false},
        ClipCase{"not connected: whole map area", 1, 0, 1, 1, false, false},
        ClipCase{"neither box on", 1, 1, 0, 0, false, false},
        ClipCase{"target only", 1, 1, 1, 0, true, false},
        ClipCase{"arrow only", 1, 1, 0, 1, false, true},
        ClipCase{"target and arrow", 1, 1, 1, 1, true, true}));

TEST_F(OverlayTest, StatusBoxClipFollowsTheBoxWidth) {
  g.mapCalibrated = 1;
  g.gpsConnected = 1;
  g.targetSet = 1;
  g.drawDirectionArrow = 0;
  g.statusBoxWidth = 120;  // NMEA connection
  {
    auto dc = ui().GetDC();
    ClipToMapArea(*dc);
    dc->FillRect(Rect{0, 0, 240, 294}, RED);
  }
  // The box includes column statusBoxWidth itself: 0 to 120 are cut out and 121 is the first
  // painted.
  EXPECT_EQ(hui.Pixel(120, MAP_BOTTOM - 1), WHITE);
  EXPECT_EQ(hui.Pixel(121, MAP_BOTTOM - 1), RED);
}

TEST_F(OverlayTest, CircleOfRadiusThreeHasItsBoxAndNoFill) {
  {
    auto dc = ui().GetDC();
    DrawCircle(10, 10, 3, *dc, RED, 1);
  }
  auto ellipses = Calls(DrawCall::Kind::Ellipse);
  ASSERT_EQ(ellipses.size(), 1u);
  // The box is centre minus radius to centre plus radius, with right and bottom exclusive, so the
  // last painted column is 12, not 13.
  EXPECT_EQ(ellipses[0].rect, (Rect{7, 7, 13, 13}));
  EXPECT_EQ(ellipses[0].colour, RED);
  EXPECT_EQ(ellipses[0].width, 1);
  int outline = 0;
  for (int32_t y = 0; y < 20; ++y) {
    for (int32_t x = 0; x < 20; ++x) {
      if (hui.Pixel(x, y) != RED) continue;
      ++outline;
      EXPECT_TRUE(x >= 7 && x < 13 && y >= 7 && y < 13) << x << ", " << y;
    }
  }
  // The loop would also pass if nothing had been drawn; the count rules that out.
  EXPECT_GT(outline, 8);
  EXPECT_EQ(hui.Pixel(7, 10), RED);   // left edge of the box
  EXPECT_EQ(hui.Pixel(12, 10), RED);  // right edge: the last column inside the box
  EXPECT_EQ(hui.Pixel(10, 10), WHITE);  // not filled
  EXPECT_EQ(hui.Pixel(9, 9), WHITE);
}

TEST_F(OverlayTest, WideLineUnderANarrowOneGivesALineWithABorder) {
  {
    auto dc = ui().GetDC();
    // The wide line must come first: width 5 covers rows 48 to 52 and width 3 then covers 49 to
    // 51, leaving one blue row on each side.
    DrawLine(20, 50, 60, 50, *dc, BLUE, 5);
    DrawLine(20, 50, 60, 50, *dc, GREEN, 3);
  }
  auto lines = Calls(DrawCall::Kind::Polyline);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].width, 5);
  EXPECT_EQ(lines[1].width, 3);
  EXPECT_EQ(lines[1].x1, 20);
  EXPECT_EQ(lines[1].y2, 50);
  // Both end columns are probed along with the middle, so the border has to hold up to the line's
  // ends, 60 included.
  for (int32_t x : {20, 40, 60}) {
    EXPECT_EQ(hui.Pixel(x, 47), WHITE) << x;
    EXPECT_EQ(hui.Pixel(x, 48), BLUE) << x;
    EXPECT_EQ(hui.Pixel(x, 49), GREEN) << x;
    EXPECT_EQ(hui.Pixel(x, 50), GREEN) << x;
    EXPECT_EQ(hui.Pixel(x, 51), GREEN) << x;
    EXPECT_EQ(hui.Pixel(x, 52), BLUE) << x;
    EXPECT_EQ(hui.Pixel(x, 53), WHITE) << x;
  }
}

TEST_F(OverlayTest, ClearRectFillsWhiteUnclippedOnItsOwnContext) {
  // The window starts white, so it is painted red first to make the cleared area visible.
  hui.Fill(RED);
  // With these flags ClipToMapArea would cut out exactly the rectangle cleared below, so white
  // pixels there show that this clip is not applied.
  g.mapCalibrated = 1;
  g.gpsConnected = 1;
  g.targetSet = 1;
  ClearRect(Rect{0, MAP_BOTTOM - 15, 81, MAP_BOTTOM});  // the status box itself
  auto fills = Calls(DrawCall::Kind::FillRect);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_FALSE(fills[0].clip.has_value());
  EXPECT_EQ(hui.Pixel(0, MAP_BOTTOM - 15), WHITE);
  EXPECT_EQ(hui.Pixel(80, MAP_BOTTOM - 1), WHITE);
  EXPECT_EQ(hui.Pixel(81, MAP_BOTTOM - 1), RED);   // right edge not included
  EXPECT_EQ(hui.Pixel(0, MAP_BOTTOM), RED);        // bottom edge not included
  EXPECT_EQ(hui.Pixel(0, MAP_BOTTOM - 16), RED);
}

}  // namespace
}  // namespace vm
